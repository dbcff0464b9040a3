// The amplifier tests of the library on the hidden test windows' engines: gain compression and
// AM-to-PM, calibrated and measured by automation. A test that loses the instrument says so and
// leaves no calibration in force that it did not finish.

#include <algorithm>
#include <cmath>

#include "automation/core/tambrex.h"
#include "model/byte_pack.h"
#include "model/textfmt.h"
#include "service/core/amp_common.h"
#include "service/core/ampm.h"
#include "service/core/p1db.h"

namespace tam::automation {

namespace {

bool Connected(LibraryState& st) { return st.m().Inst.SerialNo != 0; }

void Info(Session& s, const std::string& text, const std::string& title) {
    s.dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Information, title);
}

// Attenuations that are no numbers (or endless) would make every result one.
bool FiniteLosses(float loss1, float loss2) { return std::isfinite(loss1) && std::isfinite(loss2); }

void NoResponse(Session& s, const std::string& title) {
    s.dialogs().MsgBox("No Response", MsgButtons::OK, MsgIcon::Critical, title);
}

} // namespace

void Tambrex::SelectP1dB() {
    if (!Connected(st_)) return;
    st_.P1dB();
    st_.host().ShowWindow("P1dBForm");
}

void Tambrex::SelectAMPM() {
    if (!Connected(st_)) return;
    st_.AmPm();
    st_.host().ShowWindow("AMtoPM");
}

std::string Tambrex::DoP1dBCal(const Var& Loss1, const Var& Loss2, const Var& Ftest) {
    st_.P1dB();
    const double f = com::VarDouble(Ftest);
    const float l2 = com::VarSingle(Loss2);
    return RemP1dBCal(com::VarSingle(Loss1), l2, f);
}

std::string Tambrex::DoP1dBMeas() {
    st_.P1dB();
    return RemP1dBMeas();
}

// A point whose through cannot be measured does not stop the others, but the calibration ends
// with "Error", and the one in force stays so.
std::string Tambrex::RemP1dBCal(float Loss1, float Loss2, double Ftest) {
    Session& s = st_.s();
    DataModel& m = s.m();
    P1dBTest& t = st_.P1dB();
    if (m.Cal.UTCalOn) {
        s.dialogs().MsgBox("This utility cannot run with the current calibration (Unknown-Thru). Please carry out a "
                           "valid S21 or full calibration (not Unknown Thru). Aborting.");
        return "Error";
    }
    if (!m.Cal.S21CalOn && !m.Cal.FullCalOn) {
        s.dialogs().MsgBox("This utility requires valid S21 or full calibration (not Unknown-Thru). Aborting.");
        return "Error";
    }
    const auto& p = m.Plan;
    // A refused call changes nothing: the single-point mode and test point of a refused frequency
    // would make the next measurement one of a point beyond the plan (its through kept from a
    // longer plan), after an every-point calibration.
    int32_t testPoint = t.TestPoint;
    if (Ftest > 0) {
        if (Ftest > m.Inst.MaxFreq / 1e6 || Ftest < m.Inst.MinFreq / 1e6) return "Error (invalid freq)";
        testPoint = NearestPlanPoint(s, Ftest);
        if (!PlanPointInRange(s, testPoint)) return "Error (freq outside current cal span)";
    } else if (!(Ftest == 0)) {
        return "Error (invalid freq)"; // a negative frequency (or none) is refused
    }
    if (!FiniteLosses(Loss1, Loss2)) return "Error";
    Info(s, "Connect through (exclude DUT and IN/OUT attenuators)", "P1dB Calibration");
    if (!InstrumentAnswers(s)) {
        NoResponse(s, "P1dB Calibrate");
        return "Error";
    }
    // Taken only once every through is: a calibration that did not complete ("Error") changes
    // nothing, or the one in force would be lost ("No cal") or measured at another point or with
    // other attenuations.
    const int32_t first = Ftest == 0 ? 1 : testPoint + 1;
    const int32_t count = Ftest == 0 ? p.NumPoints : 1;
    if (!t.CalibrateThroughs(first, count, [&s](int32_t) { s.calWindow().ProcessEvents(); })) return "Error";
    st_.SinglePointMode = Ftest > 0;
    t.TestPoint = Ftest == 0 ? count : testPoint;
    t.CalPoint = t.TestPoint;
    t.InputAtten = RoundHalfEven(static_cast<double>(Loss1), 2);
    t.OutputAtten = RoundHalfEven(static_cast<double>(Loss2), 2);
    t.CableLoss = 0;
    return "OK";
}

std::string Tambrex::RemP1dBMeas() {
    Session& s = st_.s();
    const auto& p = s.m().Plan;
    P1dBTest& t = st_.P1dB();
    if (!t.CalDone) return "No cal";
    // The throughs were taken corrected by the S21 terms; without them every corrected reading is
    // zero, and the answer a number made of it.
    if (!s.m().Cal.TransmissionCorrection()) return "No valid cal";
    const bool single = st_.SinglePointMode;
    if (single && t.CalPoint != t.TestPoint) return "No valid cal";
    // Points the calibration does not hold (a longer plan since, say) would be divided by a zero
    // through, every gain at the floor, and points whose through was taken on another plan by the
    // through of another frequency: a wrong result answered as a measurement.
    if (!t.ThruStored(single ? t.TestPoint + 1 : 1, single ? 1 : p.NumPoints)) return "No valid cal";
    Info(s, "Connect DUT", "P1dB Test");
    if (!InstrumentAnswers(s)) return "No Response (P1dB Test)";
    int32_t count = 1;
    if (single) {
        t.c.Check1 = false;
        t.c.Text1 = Format((p.StartFreq + t.TestPoint * p.StepFreq) / 1e6, "#0.000");
    } else {
        t.TestPoint = 0;
        count = p.NumPoints;
        t.c.Check1 = true;
    }
    std::string result;
    t.PlanValid = false; // the lists are written from here on, on this plan
    t.ListsPlan = GridOf(p);
    for (int32_t i = 1; i <= count; ++i) {
        SendPointYN(s, t.TestPoint + 1);
        t.ResetPointResult();
        // A point without a result ends the measurement: the 100 it was given before is no
        // measurement, and answering it would report a failure as a result.
        if (!t.MeasureP1dBPoint(t.TestPoint + 1, t.InputAtten, t.OutputAtten, t.CableLoss, t.PointGain,
                                t.PointP1dB)) {
            if (!single) t.TestPoint = std::max(0, t.TestPoint - 1);
            return "No Response (P1dB Test)";
        }
        if (single)
            result = Format(t.PointP1dB, "#0.00") + (t.ResultDoubtful ? " ?" : "");
        else
            result += Format((p.StartFreq + t.TestPoint * p.StepFreq) / 1e6, "###0.000") + ", " +
                      Format(t.PointP1dB, "#0.00") + ", ";
        ++t.TestPoint;
        s.calWindow().ProcessEvents();
        t.RecordListPoint(i, false);
    }
    t.CalDone = true;
    --t.TestPoint;
    (single ? t.PointValid : t.PlanValid) = true;
    return result;
}

std::string Tambrex::DoAMPMCal(const Var& Loss1, const Var& Loss2, const Var& Ftest) {
    st_.AmPm();
    const double f = com::VarDouble(Ftest);
    const float l2 = com::VarSingle(Loss2);
    return RemAMPMCal(com::VarSingle(Loss1), l2, f);
}

std::string Tambrex::DoAMPMMeas(const Var& Ptest) {
    st_.AmPm();
    return RemAMPMMeas(com::VarSingle(Ptest));
}

std::string Tambrex::RemAMPMCal(float Loss1, float Loss2, double Ftest) {
    Session& s = st_.s();
    const DataModel& m = s.m();
    AmPmTest& t = st_.AmPm();
    // Without S21 terms every corrected reading is zero: a calibration of nothing.
    if (!m.Cal.TransmissionCorrection()) return "Error";
    if (!(Ftest <= m.Inst.MaxFreq / 1e6 && Ftest >= 0.3)) return "Error";
    // A refused call changes nothing: a test point beyond the plan that met the calibrated point
    // of a longer plan would be measured.
    const int32_t testPoint = NearestPlanPoint(s, Ftest);
    if (!PlanPointInRange(s, testPoint) || !FiniteLosses(Loss1, Loss2)) return "Error";
    Info(s, "Connect through (exclude DUT and IN/OUT attenuators)", "AM to PM Test");
    if (!InstrumentAnswers(s)) {
        NoResponse(s, "AM-PM Cal");
        return "Error";
    }
    // Put in force, with its point and attenuations, only once its sweep completes: a calibration
    // that did not ("Error") leaves the one in force as it was, or the next measurement would be
    // refused ("No calibration"), read it with these (a wrong result) or with phases partly
    // overwritten.
    if (!t.CalibrateThrough(testPoint, RoundHalfEven(static_cast<double>(Loss1), 2),
                            RoundHalfEven(static_cast<double>(Loss2), 2)))
        return "Error";
    return "OK";
}

std::string Tambrex::RemAMPMMeas(float Ptest) {
    Session& s = st_.s();
    AmPmTest& t = st_.AmPm();
    if (!(Ptest >= -60 && Ptest <= 30)) return "Invalid level (AM to PM)";
    if (!t.CalDone) return "No calibration (AM to PM)";
    // Without S21 terms every corrected reading, and so the answer, would be zero; a calibration
    // taken on another plan is one of another frequency, or of a point beyond the plan.
    if (!s.m().Cal.TransmissionCorrection() || !t.CalAtTestPoint()) return "No valid cal (AM to PM)";
    Info(s, "Connect DUT", "AM to PM Test");
    if (!InstrumentAnswers(s)) {
        NoResponse(s, "AM-PM Test");
        return "";
    }
    SendPointYN(s, t.TestPoint + 1);
    t.ResetResult();
    // A sweep that did not complete (the instrument lost, a reading cut short): no value.
    if (!t.MeasureAMPMLevels(t.TestPoint + 1, false)) return "";
    if (!t.ConvertLevels()) return ""; // "I/O File Error" shown
    t.AmPmResult = t.ReadOut(Ptest);
    t.ResultValid = true;
    return NumText(t.AmPmResult);
}

} // namespace tam::automation
