#pragma once
// The sections of calibration and status files, written once for both directions: each
// section walks its items in file order through an `Io`, which either writes them (CalWriter)
// or reads them back (CalReader). What only one direction does (window controls, checks,
// derived values) sits under `if constexpr (Io::kReading)`.
//
// Io provides: kReading; StatusFile(); Text, Flag, I16, I32, Single, Double, Pair (direct
// items, also through Item and Record); I16/I32 with a range; WholeI16 (whole-number text);
// RealSingle (real-number text); LeadingSingle (a leading number limited to a range), Tick
// (leading number); KitFrequency (MHz in the file, Hz in the model); KitDelay (a double the
// library holds in single precision);
// Check (a range the reader enforces); End (record end); ShortOpenBlocks (the end of
// "[calkit]"). The reader also: NextItem, LeadingColour, EnterLatePhase, RefusePlan, and Control
// (a window control set from the file, held back until the whole file has been read).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/data_model.h"
#include "model/measured_plan.h"
#include "model/textfmt.h"
#include "services/session.h"

namespace tam::calfile {

// One item of a direct kind, chosen by the field's type.
template <class Io, class T>
void Item(Io& io, T& v) {
    if constexpr (std::is_same_v<T, std::string>)
        io.Text(v);
    else if constexpr (std::is_same_v<T, bool>)
        io.Flag(v);
    else if constexpr (std::is_same_v<T, int16_t>)
        io.I16(v);
    else if constexpr (std::is_same_v<T, int32_t>)
        io.I32(v);
    else if constexpr (std::is_same_v<T, float>)
        io.Single(v);
    else if constexpr (std::is_same_v<T, double>)
        io.Double(v);
    else
        io.Pair(v);
}

// One record of direct items.
template <class Io, class... T>
void Record(Io& io, T&... items) {
    (Item(io, items), ...);
    io.End();
}

// The extension of S11 or S22: the library holds it in double precision, the program in single.
template <class Io>
void ReflectionRefRecord(Io& io, Session& s, double& len, double& delay) {
    if (s.IsLibrary()) {
        Record(io, len, delay);
        return;
    }
    float l = static_cast<float>(len), d = static_cast<float>(delay);
    Record(io, l, d);
    if constexpr (Io::kReading) {
        len = l;
        delay = d;
    }
}

// Per-point loops run over the plan's points (none for a count below 1); a count beyond the
// tables is refused on reading and cut to the tables on writing.
template <class Io>
int PointCount(Io& io, int n) {
    if constexpr (Io::kReading) io.Check(n <= kMaxPoints, "point count");
    return n < 0 ? 0 : (n > kMaxPoints ? kMaxPoints : n);
}

// The plan as the file holds it. The reader stores it only once it has been accepted.
struct PlanRecord {
    int32_t NumPoints = 0;
    double FreqUnit = 0;
    int16_t NumAverages = 0;
    double StartFreq = 0, StopFreq = 0, StepFreq = 0;
    bool SweepSet = false;
};

template <class Io>
void PlanRecordItems(Io& io, PlanRecord& p) {
    // A plan of more points than the tables hold would run every later per-point loop past
    // them, also where the file itself holds no per-point section.
    io.I32(p.NumPoints, INT32_MIN, kMaxPoints, "NumPoints");
    io.Double(p.FreqUnit);
    io.I16(p.NumAverages);
    Record(io, p.StartFreq, p.StopFreq, p.StepFreq);
    Record(io, p.SweepSet);
}

template <class Io>
void SweepPlanSection(Io& io, Session& s) {
    DataModel& m = s.m();
    SweepPlan& plan = m.Plan;
    PlanRecord r{plan.NumPoints, plan.FreqUnit,  m.Enh.NumAverages, plan.StartFreq,
                 plan.StopFreq,  plan.StepFreq, plan.SweepSet};
    PlanRecordItems(io, r);
    if constexpr (Io::kReading) {
        // A plan this instrument cannot sweep is refused before anything of it is stored.
        // The library takes any plan: its caller uploads what the instrument can sweep.
        if (!s.IsLibrary() && (r.StopFreq > m.Inst.MaxFreq || r.StartFreq > m.Inst.MaxFreq)) io.RefusePlan();
        plan.NumPoints = r.NumPoints;
        plan.FreqUnit = r.FreqUnit;
        m.Enh.NumAverages = r.NumAverages;
        plan.StartFreq = r.StartFreq;
        plan.StopFreq = r.StopFreq;
        plan.StepFreq = r.StepFreq;
        plan.SweepSet = r.SweepSet;
    }
}

template <class Io>
void CalibrationSection(Io& io, Session& s) {
    auto& c = s.m().Cal;
    for (bool* f : {&c.CalOn, &c.S11CalOn, &c.S21CalOn, &c.S11S21CalOn, &c.FullCalOn, &c.UTCalOn}) Record(io, *f);
}

template <class Io>
void EnhancementSection(Io& io, Session& s) {
    DataModel& m = s.m();
    auto& e = m.Enh;
    auto& p = m.Plan;
    auto& r = m.Ref;
    io.WholeI16(e.BWIndex, INT16_MIN, INT16_MAX, "BWIndex");
    io.End();
    Record(io, e.AveragingOn);
    if (s.IsLibrary()) {
        io.Flag(e.SmoothingOn);
    } else {
        bool smooth = Io::kReading ? false : s.shell().SmoothOnSelected();
        io.Flag(smooth);
        if constexpr (Io::kReading) io.Control([&s, smooth] { s.shell().SetSmoothOnOption(smooth); });
    }
    io.End();
    for (int16_t* mode : {&e.TriggerMode, &e.TriggerModeReq})
        io.WholeI16(*mode, INT16_MIN, INT16_MAX, "TriggerMode");
    io.End();
    io.Flag(p.CWMode);
    io.RealSingle(p.CWTime);
    io.End();
    Record(io, m.Cal.CalType);
    Record(io, m.Disp.ReplotPass);
    Record(io, m.Run.SweepStatusText);
    Record(io, m.Disp.MemLoaded);
    Record(io, m.Disp.DisplayMode);
    Record(io, m.Disp.MemMathOp);
    Item(io, p.TestLevel);
    Item(io, p.EnhReserved);
    Item(io, p.CalLevel);
    Item(io, p.CalAverages);
    Item(io, e.SmoothPercent);
    io.End();
    Record(io, r.RefPlaneUnits);
    Record(io, r.RefPlaneLen, r.RefPlaneDelay);
    ReflectionRefRecord(io, s, r.RefLenS11, r.RefDelayS11);
    Record(io, r.RefLenS21, r.RefDelayS21);
    ReflectionRefRecord(io, s, r.RefLenS22, r.RefDelayS22);
    Record(io, r.RefLenS12, r.RefDelayS12);
    Record(io, m.Disp.DisplayLayout);
    io.LeadingSingle(r.EffEr, 1.0f, s.IsLibrary() ? 50.0f : 625.0f);
    io.End();
}

template <class Io>
void ExtraSettlingSection(Io& io, Session& s) {
    int16_t v = s.m().Plan.ExtraSettle;
    io.WholeI16(v, INT16_MIN, INT16_MAX, "ExtraSettle");
    if constexpr (Io::kReading) s.m().Plan.ExtraSettle = v < 0 ? 0 : (v > 255 ? 255 : v);
    io.End();
}

template <class Io>
void SystemImpedanceSection(Io& io, Session& s) {
    DataModel& m = s.m();
    Record(io, m.Emb.SysZo);
    Record(io, m.Emb.ExtZoMatch);
    const int n = PointCount(io, m.Plan.NumPoints);
    auto& d = m.Meas;
    for (int k = 0; k < n; ++k)
        for (CVec* v : {&d.MemConvS11, &d.MemConvS12, &d.MemConvS21, &d.MemConvS22}) Record(io, (*v)[k]);
}

template <class Io>
void TDRSection(Io& io, Session& s) {
    auto& td = s.m().TD;
    Record(io, td.TDWindow);
    Record(io, td.TDTermRes);
    Record(io, td.TDTermination);
    Record(io, td.KaiserOrder);
    Record(io, td.TDStart);
    Record(io, td.TDStop);
}

// The unknown-thru terms of one point: forward terms 1, 4, 2, 3 on one line, reverse on the next.
template <class Io>
void UnknownThruLines(Io& io, std::array<CVec*, 8> t, int k) {
    for (int half = 0; half < 2; ++half) {
        for (int j = 0; j < 4; ++j) io.Pair((*t[half * 4 + j])[k]);
        io.End();
    }
}

template <class Terms>
std::array<CVec*, 8> UnknownThruOrder(Terms&& at) {
    return {&at(kUTFwd1), &at(kUTFwd4), &at(kUTFwd2), &at(kUTFwd3),
            &at(kUTRev1), &at(kUTRev4), &at(kUTRev2), &at(kUTRev3)};
}

template <class Io>
void ErrorTermsSection(Io& io, Session& s) {
    DataModel& m = s.m();
    auto& t = m.Terms;
    auto& d = m.Meas;
    const int n = PointCount(io, m.Plan.NumPoints);
    std::array<CVec*, 9> blockA = {&t.ED, &t.ERT, &t.ES, &t.EX, &t.ETT, &d.S11, &d.S22, &d.S21, &d.S12};
    // A trace of another plan (one applied since the sweep that measured it) written here would
    // come back as this plan's: the file carries no measurement in its place, the defaults' values.
    using namespace sparam;
    const std::array<int, 4> traceAt = {kS11, kS22, kS21, kS12}; // blockA[5] to blockA[8]
    CVec noReflection, noTransmission;
    if constexpr (!Io::kReading) {
        noReflection.assign(static_cast<size_t>(std::max(n, 0)), cdouble(0.000001, 0));
        noTransmission.assign(static_cast<size_t>(std::max(n, 0)), cdouble(0, 0));
        for (int i = 0; i < 4; ++i)
            if (!TraceOnPlanInForce(m, traceAt[i])) blockA[5 + i] = i < 2 ? &noReflection : &noTransmission;
    }
    // Read, a trace the file replaces is of the file's plan, now in force; one the file leaves as it
    // was (the defaults' values over the defaults) keeps its origin.
    std::array<CVec, 4> was;
    if constexpr (Io::kReading)
        for (int p = kS11; p <= kS22; ++p) was[p] = Trace(m, p);
    const std::array<CVec*, 13> blockB = {&t.EDRev,   &t.ERTRev,   &t.ESRev,    &t.EXRev,   &t.ETTRev,
                                          &t.EL,      &t.ELRev,    &t.IsoFwd0,  &t.IsoRev0, &t.IsoFwdP1,
                                          &t.IsoRevP1, &t.IsoFwdP2, &t.IsoRevP2};
    for (int k = 0; k < n; ++k)
        for (CVec* v : blockA) Record(io, (*v)[k]);
    if constexpr (Io::kReading)
        for (int p = kS11; p <= kS22; ++p)
            if (Trace(m, p) != was[p]) d.Origin[p] = TraceOrigin::Of(m.Plan);
    for (int k = 0; k < n; ++k)
        for (CVec* v : blockB) Record(io, (*v)[k]);
    // The intercepts read are the file's calibration's own isolation, which sweeps must not clear.
    if constexpr (Io::kReading) m.Cal.NonInsCalOn = false;
    if (!m.Cal.UTCalOn) return;
    const auto ut = UnknownThruOrder([&](int i) -> CVec& { return t.Term(i); });
    for (int k = 0; k < n; ++k) UnknownThruLines(io, ut, k);
    for (int k = 0; k < n; ++k) Record(io, t.UTRoot[k]);
}

template <class Io>
void DisplayDataSection(Io& io, Session& s) {
    DataModel& m = s.m();
    auto& tr = m.Trace;
    const bool full = !io.StatusFile();
    const int n = PointCount(io, m.Plan.NumPoints);
    for (int c = 1; c <= 4; ++c) {
        DisplayChannel& ch = m.Disp.GraphSet[c];
        Record(io, ch.Units);
        const double scale = ch.ScalePerDiv;
        Record(io, ch.RefValue, ch.RefPos, ch.ScalePerDiv);
        Record(io, ch.Parameter);
        Record(io, ch.Format);
        // A graph with a scale of 0 can place no value: every point would be drawn at the height
        // of the one before it. The scale in force stays (the default where that is 0 too); a
        // Smith chart draws no scale and keeps the 0 the display window lets it have.
        if constexpr (Io::kReading)
            if (ch.ScalePerDiv == 0 && ch.Format != "Smith") ch.ScalePerDiv = scale != 0 ? scale : 10;
        Record(io, ch.Active);
        if (full) {
            Record(io, ch.MemValid);
            Record(io, ch.MemParameter);
        }
        Record(io, ch.LimitOn);
        for (int p = 1; p <= n; ++p) {
            if (full) {
                Record(io, tr.DispValues(c, p, 0), tr.DispValues(c, p, 1));
                Record(io, tr.MemData(c, p, 0), tr.MemData(c, p, 1));
            }
            Record(io, tr.LimitValues(c, p, 0), tr.LimitValues(c, p, 1));
            if (full) {
                Record(io, tr.DispValuesSmooth(c, p, 0), tr.DispValuesSmooth(c, p, 1));
                Record(io, tr.DispReserved(c, p));
            }
        }
    }
}

template <class Io>
void MarkersSection(Io& io, Session& s) {
    auto& mk = s.m().Mark;
    if constexpr (!Io::kReading) s.graph().SyncMarkerPoints();
    for (int k = 1; k <= 8; ++k) {
        MarkerSetting& ms = mk.MarkerSettings[k];
        for (bool* f : {&ms.Shown, &ms.IsRef, &ms.IsActive}) Record(io, *f);
        Record(io, ms.Point);
    }
    Record(io, mk.MarkerPanelOn);
}

// Check boxes of the limit windows, in file order: "Show Limits" of channels 1 to 4, "Alarm"
// and "Enable Limits" of NewLimitsSet; then the segment/channel boxes of LimitsSet.
inline constexpr std::array<int, 6> kNewLimitsChecks = {1, 3, 11, 28, 38, 37};
inline constexpr std::array<int, 11> kLimitsSetChecks = {7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19};

template <class Io>
void LimitsSection(Io& io, Session& s) {
    SettingsServices& w = s.settings();
    Record(io, s.m().Lim.LimitsOn);
    for (int t = 3; t <= 16; ++t) {
        if constexpr (Io::kReading) {
            float v = 0;
            io.Single(v);
            io.Control([&w, t, text = Format(v, "###0.0000")] { w.SetLimitsSetText(t, text); });
        } else {
            double v = BoxValue(w.LimitsSetText(t));
            io.Double(v);
        }
        io.End();
    }
    for (int n : kNewLimitsChecks) {
        int tick = Io::kReading ? 0 : w.NewLimitsSetCheck(n);
        io.Tick(tick);
        if constexpr (Io::kReading) io.Control([&w, n, tick] { w.SetNewLimitsSetCheck(n, tick); });
        io.End();
    }
    for (int n : kLimitsSetChecks) {
        int tick = Io::kReading ? 0 : w.LimitsSetCheck(n);
        io.Tick(tick);
        if constexpr (Io::kReading) io.Control([&w, n, tick] { w.SetLimitsSetCheck(n, tick); });
        io.End();
    }
}

template <class Io>
void DisplaySection(Io& io, Session& s) {
    DataModel& m = s.m();
    auto& col = m.Col;
    ShellServices& shell = s.shell();
    Record(io, m.Disp.ActiveChannel);
    for (int32_t* c : {&col.ColGraphBack, &col.ColGrid, &col.ColData, &col.ColMemory, &col.ColText,
                       &col.ColOutline, &col.ColLimit})
        Record(io, *c);
    if constexpr (Io::kReading) {
        if (s.IsLibrary()) {
            // The library keeps the label history only; the label window's text and switches, the
            // "Display values on graph" flag and the trailing colours are passed over.
            io.NextItem();
            for (int n = 1; n <= 3; ++n) {
                int16_t dropped = 0;
                io.I16(dropped);
            }
            for (std::string& h : col.LabelHistory) io.Text(h);
            io.NextItem();
            return;
        }
        io.EnterLatePhase();
        io.Control([&shell] { shell.ClearLabelList(); });
    }
    std::string label = Io::kReading ? std::string() : shell.LabelText();
    io.Text(label);
    if constexpr (Io::kReading) io.Control([&shell, label] { shell.SetLabelText(label); });
    io.End();
    for (int n = 1; n <= 3; ++n) {
        int16_t tick = Io::kReading ? 0 : static_cast<int16_t>(shell.LabelCheck(n));
        io.I16(tick, 0, 1, "label tick");
        if constexpr (Io::kReading) io.Control([&shell, n, tick] { shell.SetLabelCheck(n, tick); });
        io.End();
    }
    for (std::string& h : col.LabelHistory) {
        io.Text(h);
        if constexpr (Io::kReading) io.Control([&shell, h] { shell.AddLabelListEntry(h); });
        io.End();
    }
    if constexpr (Io::kReading) io.Control([&shell] { shell.SelectLabelListEntry(0); });
    io.Flag(m.Disp.ShowAxisValues);
    // The box is ticked by a set flag; a clear one leaves the box as it is.
    if constexpr (Io::kReading)
        if (m.Disp.ShowAxisValues) io.Control([&s] { s.settings().SetDisplayValuesCheck(1); });
    io.End();
    // Older files end the section here; the reader then takes the next keyword as its end.
    if constexpr (Io::kReading) {
        std::string item = io.NextItem();
        if (item == "[interpolation]") return;
        col.ColFormBack = io.LeadingColour(item);
        io.I32(col.ColButton);
        item = io.NextItem();
        if (item == "[interpolation]") return;
        col.DoneColour = io.LeadingColour(item);
    } else {
        for (int32_t* c : {&col.ColFormBack, &col.ColButton, &col.DoneColour}) Record(io, *c);
    }
}

// The backed-up terms in file order (each a complex per-point array).
inline constexpr std::array<int, 18> kSavedTermOrder = {
    kED,    kERT,    kES,      kEX,      kETT,    kEDRev,   kERTRev,  kESRev,   kEXRev,
    kETTRev, kEL,    kELRev,   kIsoFwd0, kIsoRev0, kIsoFwdP1, kIsoRevP1, kIsoFwdP2, kIsoRevP2};

template <class Io>
void InterpolationSection(Io& io, Session& s) {
    DataModel& m = s.m();
    auto& t = m.Terms;
    Record(io, m.Cal.KeepCal);
    io.Double(t.SavedStartFreq);
    io.Double(t.SavedStopFreq);
    io.I16(t.SavedNumPoints, INT16_MIN, kMaxPoints, "SavedNumPoints");
    io.Double(t.SavedStepFreq);
    io.End();
    const int n = std::max<int>(t.SavedNumPoints, 0);
    for (int k = 0; k < n; ++k)
        for (int idx : kSavedTermOrder) Record(io, t.SavedTerms[idx][k]);
    if (!m.Cal.UTCalOn) return;
    const auto ut = UnknownThruOrder([&](int i) -> CVec& { return t.SavedTerms[i]; });
    for (int k = 0; k < n; ++k) UnknownThruLines(io, ut, k);
    for (int k = 0; k < n; ++k) Record(io, t.SavedTerms[kUTRoot][k]);
}

// Kit data rows: frequency (MHz in the file), then the table's other columns.
template <class Io, size_t Cols>
void KitRows(Io& io, std::array<std::array<float, Cols>, kKitRows>& table) {
    for (auto& row : table) {
        io.KitFrequency(row[0]);
        for (size_t j = 1; j < Cols; ++j) io.Single(row[j]);
        io.End();
    }
}

template <class Io>
void KitPort(Io& io, CalKitPort& k) {
    Record(io, k.KitName);
    Record(io, k.KitMale);
    io.Single(k.ShortOffset);
    io.KitDelay(k.ShortDelay);
    io.Single(k.OpenOffset);
    io.KitDelay(k.OpenDelay);
    for (double& c : k.OpenC) io.Double(c);
    io.End();
    Record(io, k.ShortL);
    io.KitDelay(k.ShortLoss);
    io.KitDelay(k.OpenLoss);
    io.End();
    Record(io, k.LoadRead);
    Record(io, k.LoadAvail);
    KitRows(io, k.LoadData);
}

template <class Io>
void CalKitSection(Io& io, Session& s) {
    DataModel& m = s.m();
    KitPort(io, m.P1);
    KitPort(io, m.P2);
    io.Flag(m.ThruAvail);
    if constexpr (Io::kReading)
        io.Control([&s, tick = m.ThruAvail ? 1 : 0] { s.calWindow().SetCalKitCheck(3, tick); });
    io.End();
    KitRows(io, m.ThruData);
    Record(io, m.Cal.EnhIso);
    io.ShortOpenBlocks(s);
}

template <class Io>
struct Section {
    std::string_view keyword;
    void (*body)(Io&, Session&);
    bool inStatusFile;
    bool inLibraryFile; // the library's calibration files leave the display sections out
};

// Every section in the order the writers write them.
template <class Io>
inline constexpr Section<Io> kSections[] = {
    {"[sweepplan]", SweepPlanSection<Io>, false, true},
    {"[calibration]", CalibrationSection<Io>, false, true},
    {"[enhancement]", EnhancementSection<Io>, true, true},
    {"[extrasynthsettling]", ExtraSettlingSection<Io>, true, true},
    {"[systemimpedance]", SystemImpedanceSection<Io>, false, true},
    {"[TDR]", TDRSection<Io>, true, true},
    {"[errorterms]", ErrorTermsSection<Io>, false, true},
    {"[displaydata]", DisplayDataSection<Io>, true, false},
    {"[markers]", MarkersSection<Io>, true, false},
    {"[limits]", LimitsSection<Io>, true, false},
    {"[display]", DisplaySection<Io>, true, false},
    {"[interpolation]", InterpolationSection<Io>, false, true},
    {"[calkit]", CalKitSection<Io>, false, true},
};

inline constexpr std::string_view kCalHeader = "calfile04";
inline constexpr std::string_view kStatusHeader = "statusfile04";

} // namespace tam::calfile
