/*
 * Gives indexed access to the 27 error-term arrays and stores the session defaults. Term maps a
 * TermIndex to the member array it names, so index loops reach the live data. InitGlobalsData
 * writes the defaults group by group; the Library profile differs only in how the sweep step is
 * derived, in EnhIso, and in which window colours are set.
 */
#include "model/data_model.h"

#include <algorithm>

namespace tam {

CVec& ErrorTermSet::Term(int idx) {
    static_assert(kNumTerms == 27);
    // The entries must stay in TermIndex order: Term(kUTRoot) returns UTRoot only because UTRoot
    // is the 27th entry. The static_assert checks just the count, and idx must lie in 0..26.
    CVec* all[kNumTerms] = {&ED,       &ERT,      &ES,       &EX,      &ETT,     &EL,     &EDRev,
                            &ERTRev,   &ESRev,    &EXRev,    &ETTRev,  &ELRev,   &IsoFwd0, &IsoFwdP1,
                            &IsoFwdP2, &IsoRev0,  &IsoRevP1, &IsoRevP2, &UTFwd1, &UTFwd2, &UTFwd3,
                            &UTFwd4,   &UTRev1,   &UTRev2,   &UTRev3,  &UTRev4,  &UTRoot};
    return *all[idx];
}

// Reuses the non-const lookup, which only picks a pointer and writes nothing, so the const object
// is not modified.
const CVec& ErrorTermSet::Term(int idx) const { return const_cast<ErrorTermSet*>(this)->Term(idx); }

static void Fill(CVec& v, cdouble x) { std::fill(v.begin(), v.end(), x); }

void InitGlobalsData(DataModel& m, Profile profile) {
    const bool lib = profile == Profile::Library;
    auto& p = m.Plan;
    // 1
    m.Enh.MiscCorrOff = false;
    m.Emb.SysZo = 50;
    m.Emb.ConvertZo = false;
    // 2
    m.Run.SweepRunning = false;
    m.Run.SweepStopped = true;
    p.SweepSet = false;
    m.Run.ExitRequested = false;
    p.NumPoints = 101;
    m.Inst.SigGenActive = false;
    p.FreqUnit = 1000000;
    // 3
    p.StartFreq = 300000;
    p.StopFreq = 6000000000.0;
    p.FCentre = 3000150000.0;
    // Both profiles give the same step. The library derives it from the stop and start just set,
    // (6e9 - 3e5) / 100 = 59,997,000 Hz; the program divides the literal span by the 100
    // intervals.
    p.StepFreq = lib ? (p.StopFreq - p.StartFreq) / (p.NumPoints - 1) : 5999700000.0 / (p.NumPoints - 1);
    p.CWTime = 2;
    p.CWTimeReq = 2;
    p.FSpan = 5999700000.0;
    p.CWMode = false;
    // 4
    m.Terms.SavedStartFreq = 3000000;
    m.Terms.SavedStopFreq = 3000000000.0;
    m.P1.LoadAvail = m.P2.LoadAvail = false;
    m.P1.LoadRead = m.P2.LoadRead = false;
    m.ThruAvail = false;
    m.Cal.CalOn = m.Cal.S11CalOn = m.Cal.S21CalOn = m.Cal.S11S21CalOn = m.Cal.FullCalOn = false;
    m.Cal.EnhIso = lib ? 1 : 0;
    // Must come after the step's computation, since it copies that value.
    m.Terms.SavedStepFreq = p.StepFreq;
    // 5
    for (auto& row : m.P1.LoadData) row.fill(0.0f);
    for (auto& row : m.P2.LoadData) row.fill(0.0f);
    for (auto& row : m.ThruData) row.fill(0.0f);
    // 6
    m.TD.TDStart = -5;
    m.TD.TDStop = 57.5;
    // The span of 62.5 from -5 to 57.5, split into 1023 intervals, that is 1024 time points.
    m.TD.TDStep = 62.5 / 1023;
    m.TD.TDTermination = "Auto";
    m.TD.TDWindow = "Rect";
    // 7
    p.TestLevel = 0;
    p.EnhReserved = 0;
    // 8
    m.Enh.NumAverages = 1;
    m.Enh.BWIndex = 0;
    m.Enh.BWIndexReq = 0;
    m.Enh.TriggerMode = 0;
    m.Enh.TriggerModeReq = 0;
    p.LevelMode = 1;
    m.Enh.SmoothPercent = 0;
    // 9
    m.Run.Timer1Flag = false;
    m.Run.Timer1Ticks = 0;
    m.Cal.CalType = "both";
    m.Run.RedrawDue = false;
    auto& r = m.Ref;
    r.RefPlaneLen = r.RefLenS11 = r.RefLenS21 = r.RefLenS22 = r.RefLenS12 = 0;
    r.RefDelayS11 = r.RefDelayS21 = r.RefDelayS22 = r.RefDelayS12 = 0;
    r.RefPlaneDelay = 0;
    r.EffEr = 1;
    r.RefPlaneUnits = "mm";
    m.Mark.MarkerPanelOn = false;
    // 10
    for (int k = 1; k <= 8; ++k) {
        auto& mk = m.Mark.MarkerSettings[k];
        mk.Shown = mk.IsRef = mk.IsActive = false;
    }
    for (int c = 1; c <= 4; ++c) m.Mark.ZReadout[c] = false;
    // 11
    for (int c = 1; c <= 4; ++c) {
        auto& ch = m.Disp.GraphSet[c];
        ch.Units = "dB";
        ch.RefValue = 0;
        ch.RefPos = 4;
        ch.ScalePerDiv = 10;
        ch.Parameter = "S11";
        ch.Format = "LogMag";
        ch.Active = ch.MemValid = ch.LimitOn = false;
        for (int pt = 1; pt <= kMaxPoints; ++pt) {
            // Plane 0 holds the upper limit and plane 1 the lower; point 0 is left untouched.
            m.Trace.LimitValues(c, pt, 0) = 1000.0f;
            m.Trace.LimitValues(c, pt, 1) = -1000.0f;
        }
    }
    // 12
    m.Disp.ActiveChannel = 1;
    m.Disp.ShowAxisValues = false;
    m.Disp.DisplayMode = "Data";
    // 13
    m.Cal.KeepCal = false;
    m.Lim.LimitAlarm = m.Lim.LimitsOn = m.Lim.LimitFailAny = false;
    for (int c = 1; c <= 4; ++c) m.Lim.LimitFail[c] = false;
    // 14
    auto& d = m.Meas;
    // With a Defaults origin, TraceOrigin::ReadOn accepts these traces on any plan until a sweep
    // or a file marks them.
    d.Origin = {}; // the defaults below are no measurement
    // Reflections start at 1e-6 rather than zero: 20 log10(1e-6) gives -120 dB, where zero would
    // land on MagdB's -220 dB floor.
    Fill(d.S11, 0.000001);
    Fill(d.S22, 0.000001);
    Fill(d.S21, 0);
    Fill(d.S12, 0);
    // Only the first 18 terms, kED through kIsoRevP2, are zeroed; the unknown-thru terms and the
    // SavedTerms backup keep their contents.
    for (int t = kED; t <= kIsoRevP2; ++t) Fill(m.Terms.Term(t), 0);
    // S21 = S12 = 1 with S11 = S22 = 0 makes each fixture network a lossless thru.
    for (CVec* v : {&m.Emb.Port1NetS21, &m.Emb.Port1NetS12, &m.Emb.Port2NetS21, &m.Emb.Port2NetS12}) Fill(*v, 1);
    for (CVec* v : {&m.Emb.Port1NetS11, &m.Emb.Port1NetS22, &m.Emb.Port2NetS11, &m.Emb.Port2NetS22}) Fill(*v, 0);
    for (CVec* v : {&d.MemConvS11, &d.MemConvS12, &d.MemConvS21, &d.MemConvS22}) Fill(*v, 0.000001);
    for (int c = 1; c <= 4; ++c)
        for (int pt = 1; pt <= kMaxPoints; ++pt) {
            m.Trace.ReflValues(c, pt, 0) = 1;
            m.Trace.ReflValues(c, pt, 1) = 0;
        }
    // 15
    m.Emb.DeEmbedOn = false;
    // 17
    for (auto& s : m.Col.LabelHistory) s = " ";
    // 18
    m.Col.ColGraphBack = 16777215;
    m.Col.ColGrid = 8421504;
    m.Col.ColData = 8388608;
    m.Col.ColMemory = 32896;
    m.Col.ColText = 0;
    m.Col.ColOutline = 0;
    m.Col.ColLimit = 128;
    // The library leaves the button, done and form colours as they were.
    if (!lib) {
        m.Col.ColButton = 14671839;
        m.Col.DoneColour = 11513775;
        m.Col.ColFormBack = kSystemWindowColour;
    }
    m.P1.OpenC = m.P2.OpenC = {2.5e-15, 2.9e-25, -1e-35, 2.4e-46};
    m.Col.PrintDefaultColours = true;
    m.P1.KitName = m.P2.KitName = "Default";
    m.P1.KitMale = true;
    m.P2.KitMale = false;
    for (CalKitPort* k : {&m.P1, &m.P2}) {
        k->OpenOffset = 0;
        k->OpenDelay = 0;
        k->OpenLoss = 0;
        k->ShortOffset = 0;
        k->ShortDelay = 0;
        k->ShortLoss = 0;
    }
    // 19
    p.YAModeByte = 0;
    p.ReturnToStart = 0;
    p.ExtraSettle = 0;
}


} // namespace tam
