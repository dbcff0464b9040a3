// Sweep plan and CW mode: checking, storing and uploading a plan, with a calibration in force
// kept, re-gridded or restored.

#include <algorithm>
#include <cmath>
#include <tuple>

#include "automation/core/tambrex.h"
#include "caldialogs/core/sweep_plan_entry.h"
#include "instrument/instrument_settings.h"
#include "instrument/plan_upload.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"
#include "platform/text_file.h"

namespace tam::automation {

namespace {

// IF bandwidths in Hz by index 0 to 10.
constexpr int32_t kBandwidths[11] = {140000, 70000, 35000, 15000, 10000, 5000, 1000, 500, 100, 50, 10};

int BandwidthIndex(int32_t hz) {
    for (int i = 0; i < 11; ++i)
        if (kBandwidths[i] == hz) return i;
    return -1;
}

// Position of a point count in the calibration window's list (the 19th entry, 10001, is never
// selected from here); -1 for a count the list does not hold at those positions.
int PntsComboIndex(int32_t n) {
    static constexpr int32_t kCounts[18] = {51,   101,  201,  401,  512,  801,  1001, 1024, 2001,
                                            2048, 3001, 4001, 4096, 5001, 6001, 7001, 8001, 9001};
    for (int i = 0; i < 18; ++i)
        if (kCounts[i] == n) return i;
    return -1;
}

// One record per upload, for whoever follows the uploads, appended as the log is (AppendTextFile:
// refused whole where the disk or the size limit says so beforehand; a write failing part way
// leaves its start, the next record on a line of its own). One that cannot be written is a file
// error of the upload: com::RunTimeError (Path/File access error) with the reason.
void AppendUploadRecord(const SweepPlan& p) {
    PrintRecord r;
    r.Text("Sweeppoints =").Num(p.NumPoints).Zone().Text("  Start freq=").Num(p.StartFreq).Zone();
    r.Text("  Stepfreq=").Num(p.StepFreq);
    std::string error;
    if (EnsureDocsFolder(&error)) error = AppendTextFile(DocsPath("XYZ.dat"), r.Line()).error;
    if (!error.empty()) throw com::RunTimeError(75, error);
}

} // namespace

void Tambrex::RemoteLoadSweep() { automation::RemoteLoadSweep(st_.s()); }

void RemoteLoadSweep(Session& s) {
    const bool wasSet = s.m().Plan.SweepSet;
    LoadFreqSweep(s);
    // A silent instrument took nothing: it does not hold the plan.
    if (s.m().Inst.NoResponse) s.m().Plan.SweepSet = false;
    if (!s.m().Plan.SweepSet) return;
    try {
        AppendUploadRecord(s.m().Plan);
    } catch (const com::RunTimeError&) {
        // The plan is in the instrument, but the upload did not end: SweepSet as it was before.
        s.m().Plan.SweepSet = wasSet;
        throw;
    }
}

namespace {
// The last point the calibration in force was measured at. Its stop may lie past it: a count given
// with a fraction stops where the count as given ends, and plays the rounded count.
double CalibratedLastPoint(const ErrorTermSet& t) {
    return t.SavedStartFreq + (t.SavedNumPoints - 1) * t.SavedStepFreq;
}
} // namespace

std::string Tambrex::SetFreqPlan(const Var& Fstart, const Var& Fstep, const Var& i, const Var& P, const Var& ub) {
    DataModel& m = st_.m();
    int16_t points;
    double start, step, stop;
    float level;
    int32_t bandwidth;
    try {
        points = com::VarInt(i);
        const double startMHz = com::VarDouble(Fstart);
        const double stepMHz = com::VarDouble(Fstep);
        // The stop takes the count as given, before it is rounded to whole points.
        stop = (startMHz + (com::VarDouble(i) - 1) * stepMHz) * 1e6;
        start = startMHz * 1e6;
        step = stepMHz * 1e6;
        level = com::VarSingle(P);
        bandwidth = com::VarLong(ub);
    } catch (const com::RunTimeError&) {
        return "Error (invalid value)";
    }
    // The instrument plays the rounded count: a count rounded up puts its last point past the stop
    // the count as given makes (1.6 points from 5000 MHz in 1500 MHz steps stop at 5900 MHz but
    // play 6500 MHz). The maximum and the calibration's span judge that point too.
    const double lastPlayed = start + (points - 1) * step;
    const auto& inst = m.Inst;
    const bool ok = stop >= start && start >= inst.MinFreq && stop >= inst.MinFreq && stop <= inst.MaxFreq &&
                    lastPlayed <= inst.MaxFreq && start <= inst.MaxFreq && points >= 2 && points <= 10001 && step >= 10 && level >= -20 &&
                    level <= 6 && inst.SerialNo != 0 && bandwidth >= 10 && bandwidth <= 140000;
    if (!ok) return "Error (invalid value)";
    // Without a calibration the bandwidth is set from the table: a value between its entries was
    // left unset under an "OK" (20000 Hz answered "OK" with 10 kHz in force). Refused as the other
    // invalid values, with nothing changed. A calibration in force sets no bandwidth at all.
    if (!m.Cal.CalOn && BandwidthIndex(bandwidth) < 0) return "Error (invalid value)";

    auto& p = m.Plan;
    const PlanGrid before = GridOf(p);
    p.StartFreq = start;
    p.StopFreq = stop;
    p.StepFreq = step;
    p.NumPoints = points;
    p.TestLevel = level;
    m.Cal.KeepCal = m.Cal.CalOn;
    Session& s = st_.s();
    if (!m.Cal.KeepCal) {
        RemoteSetBandwidth(s, static_cast<int16_t>(BandwidthIndex(bandwidth)));
    } else {
        CalibrationEngine& cal = st_.Calibration();
        const auto& t = m.Terms;
        bool notice = false;
        if (p.StartFreq < t.SavedStartFreq) {
            s.dialogs().MsgBox(
                "Start frequency outside existing calibration span. Calibration values will be restored");
            m.Cal.KeepCal = false;
            cal.RestoreTerms();
            notice = true;
        }
        // The points played are judged against the last point calibrated, not the stop: after a
        // calibration on 10.5 points (stop 195 MHz, last point 190 MHz) a plan playing 195 MHz was
        // corrected there with terms extrapolated past the calibration, under an "OK". A 1 Hz
        // margin keeps the same frequency reached by other arithmetic inside.
        if (p.StopFreq > t.SavedStopFreq || lastPlayed > CalibratedLastPoint(t) + 1) {
            s.dialogs().MsgBox("Stop frequency outside existing calibration span. Calibration values will be restored");
            m.Cal.KeepCal = false;
            cal.RestoreTerms();
            notice = true;
        }
        if (!notice) {
            if (p.NumPoints != t.SavedNumPoints || p.StartFreq != t.SavedStartFreq || p.StopFreq != t.SavedStopFreq) {
                cal.AllNewTerms();
            } else {
                m.Cal.KeepCal = false;
                cal.RestoreTerms();
            }
        } else {
            p.StartFreq = t.SavedStartFreq;
            p.StopFreq = t.SavedStopFreq;
            p.NumPoints = t.SavedNumPoints;
            p.StepFreq = t.SavedStepFreq;
            p.FreqUnit = 1e6;
            s.calWindow().SetPlanFieldsMHz(Format(t.SavedStartFreq / 1e6, "###0.0000"),
                                           Format(t.SavedStopFreq / 1e6, "###0.0000"),
                                           Format(t.SavedStepFreq / 1e6, "###0.0000"), PntsComboIndex(p.NumPoints));
        }
    }
    // The centre and span the calibration window shows follow the plan. Left as the open's, its
    // "Centre/Span format" showed 3000.15 and 5999.7 MHz for a plan of 100 to 600 MHz, and its
    // Apply made another plan than the one shown.
    std::tie(p.FCentre, p.FSpan) = CentreSpanOf(p.NumPoints, p.StartFreq, p.StepFreq);
    if (GridOf(p) != before) s.calWindow().StartStepsAfresh();
    try {
        RemoteLoadSweep();
    } catch (const com::RunTimeError&) {
        return "Error (invalid value)"; // the upload record could not be written
    }
    s.calWindow().SetText6(Format(p.TestLevel, "#0.0"));
    // A plan the instrument did not take is no plan: nothing may measure against it.
    return p.SweepSet ? "OK" : "No Response";
}

com::Variant Tambrex::SetCWmode(const Var& f, const Var& i, const Var& U, const Var& T) {
    // Each range is tested as "inside", so that a number that is no number (NaN) is refused too.
    const double hz = com::VarDouble(f) * 1e6;
    if (!(hz >= 300000 && hz <= 8100000000.0)) return com::Variant::Text("Invalid Frq parameter");
    const int32_t steps = com::VarLong(i);
    if (steps < 2 || steps > 10001) return com::Variant::Text("Invalid steps parameter");
    const double time = com::VarDouble(T);
    if (!(time >= 0.5 && time <= 65)) return com::Variant::Text("Invalid time parameter");
    const double level = com::VarDouble(U);
    if (!(level >= -20 && level <= 6)) return com::Variant::Text("Invalid power parameter");
    // The calibration in force corrects only points inside its span: outside it the CW points
    // would take terms extrapolated from it. Refused with nothing changed.
    const DataModel& m = st_.m();
    const ErrorTermSet& t = m.Terms;
    if (m.Cal.CalOn && !(hz >= t.SavedStartFreq && hz + (steps - 1) * 10.0 <= CalibratedLastPoint(t)))
        return com::Variant::Text("Invalid Frq parameter");
    return com::Variant::Text(RemoteSetCW(hz, steps, static_cast<float>(level), static_cast<float>(time)));
}

std::string Tambrex::RemoteSetCW(double f, int32_t steps, float level, float time) {
    auto& p = st_.m().Plan;
    const SweepPlan before = p;
    p.StartFreq = f;
    p.StepFreq = 10;
    p.NumPoints = steps;
    p.TestLevel = level;
    // CW mode follows only a plan the instrument holds. An upload that failed leaves the plan in
    // force as it was; whatever part of the new one reached the instrument is replaced by the
    // old plan before the next measurement. So also where its record could not be written: the
    // plan was left with the CW points but not CW mode, measured with the terms of the plan before.
    auto keepPlanBefore = [&] {
        p = before;
        p.PlanReloadPending = true;
    };
    try {
        RemoteLoadSweep();
    } catch (const com::RunTimeError&) {
        keepPlanBefore();
        throw;
    }
    if (!p.SweepSet) {
        keepPlanBefore();
        return "No Response";
    }
    SetCWMode(st_.s(), true, time);
    if (GridOf(p) != GridOf(before)) st_.s().calWindow().StartStepsAfresh();
    // The terms in force belong to the plan before: CW point k was corrected with the terms of
    // that plan's point k, at another frequency (a 6 dB pad read 72 degrees), and past its count
    // with none. They are re-gridded onto the CW points, or put back on the calibration's own.
    DataModel& m = st_.m();
    if (m.Cal.CalOn) {
        const ErrorTermSet& t = m.Terms;
        CalibrationEngine& cal = st_.Calibration();
        m.Cal.KeepCal = p.NumPoints != t.SavedNumPoints || p.StartFreq != t.SavedStartFreq || p.StepFreq != t.SavedStepFreq;
        if (m.Cal.KeepCal) cal.AllNewTerms();
        else cal.RestoreTerms();
    }
    return "OK";
}

} // namespace tam::automation
