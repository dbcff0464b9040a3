#include <algorithm>
#include <array>
#include <cmath>

#include "calibration/cal_engine.h"
#include "instrument/instrument_tables.h"
#include "model/cspline.h"
#include "services/spline_error_box.h"

namespace tam {

namespace {

// The terms in the order they are re-gridded; the progress bar moves after each of the first 18.
constexpr std::array<int, kNumTerms> kRegridOrder = {
    kETT,    kEX,    kIsoFwd0, kIsoFwdP1, kIsoFwdP2, kEL,      kED,      kERT,     kES,
    kETTRev, kEXRev, kIsoRev0, kIsoRevP1, kIsoRevP2, kELRev,   kEDRev,   kESRev,   kERTRev,
    kUTFwd1, kUTFwd2, kUTFwd3, kUTFwd4,  kUTRev1,   kUTRev2,  kUTRev3,  kUTRev4,  kUTRoot};
constexpr std::array<float, 18> kRegridProgress = {6,  11, 17, 22, 28, 34, 39, 45, 50,
                                                   56, 62, 67, 73, 78, 84, 90, 95, 100};

// A backup can be put back or re-gridded only when a calibration has filled it: a plan of 2 to
// 10001 points with a positive step.
bool BackupValid(const ErrorTermSet& t) {
    return t.SavedNumPoints >= 2 && t.SavedNumPoints <= kMaxPoints && std::isfinite(t.SavedStartFreq) &&
           std::isfinite(t.SavedStepFreq) && t.SavedStepFreq > 0;
}

// Without a usable backup there is no calibration for the new plan: switch the correction off
// instead of applying terms that belong to another plan (or none).
void DropCalibration(Session& s) {
    CalState& c = s.m().Cal;
    c.CalOn = c.S11CalOn = c.S21CalOn = c.S11S21CalOn = c.FullCalOn = false;
    if (!s.IsLibrary()) s.shell().SetStatusPanel(3, "UNCAL");
}

// One part (real or imaginary) of a backup array onto the plan in force by natural cubic spline.
// The spline runs over the saved point index, not the frequency: it is the same curve, and the
// index stays exact in the spline's single-precision abscissae where close frequencies of a fine
// plan would become equal.
void InterpTerm(CSplineObject& sp, const ErrorTermSet& t, const SweepPlan& plan, const CVec& saved, CVec& live,
                bool imag) {
    sp.init();
    for (int16_t k = 0; k < t.SavedNumPoints; ++k) sp.XYAdd(k, imag ? saved[k].imag() : saved[k].real());
    sp.DoCoeffs();
    for (int i = 0; i < plan.NumPoints; ++i) {
        const double f = plan.StartFreq + i * plan.StepFreq;
        const double y = sp.GetY((f - t.SavedStartFreq) / t.SavedStepFreq).value_or(0);
        if (imag)
            live[i].imag(y);
        else
            live[i].real(y);
    }
}

} // namespace

void CalibrationEngine::CopyTerms() { tam::CopyTerms(s_.m()); }

void CopyTerms(DataModel& m) {
    ErrorTermSet& t = m.Terms;
    t.SavedStartFreq = m.Plan.StartFreq;
    t.SavedStopFreq = m.Plan.StopFreq;
    t.SavedStepFreq = m.Plan.StepFreq;
    t.SavedNumPoints = static_cast<int16_t>(m.Plan.NumPoints);
    for (int term = 0; term < kNumTerms; ++term)
        std::copy_n(t.Term(term).begin(), m.Plan.NumPoints, t.SavedTerms[term].begin());
}

bool CalibrationEngine::RestoreTerms() {
    DataModel& m = s_.m();
    ErrorTermSet& t = m.Terms;
    if (!BackupValid(t)) {
        DropCalibration(s_);
        return false;
    }
    m.Plan.StartFreq = t.SavedStartFreq;
    m.Plan.StopFreq = t.SavedStopFreq;
    m.Plan.NumPoints = t.SavedNumPoints;
    m.Plan.StepFreq = t.SavedStepFreq;
    for (int term = 0; term < kNumTerms; ++term)
        std::copy_n(t.SavedTerms[term].begin(), t.SavedNumPoints, t.Term(term).begin());
    CalcHiBandCorrections(m, m.Plan.StartFreq, m.Plan.StepFreq, static_cast<int16_t>(m.Plan.NumPoints));
    return true;
}

bool CalibrationEngine::AllNewTerms() {
    DataModel& m = s_.m();
    ErrorTermSet& t = m.Terms;
    if (!BackupValid(t)) {
        DropCalibration(s_);
        return false;
    }
    CSplineObject sp(SplineDataErrorBox(s_.dialogs()));
    for (size_t j = 0; j < kRegridOrder.size(); ++j) {
        const int term = kRegridOrder[j];
        InterpTerm(sp, t, m.Plan, t.SavedTerms[term], t.Term(term), false);
        InterpTerm(sp, t, m.Plan, t.SavedTerms[term], t.Term(term), true);
        if (j < kRegridProgress.size()) s_.calWindow().SetProgress(kRegridProgress[j]);
    }
    CalcHiBandCorrections(m, m.Plan.StartFreq, m.Plan.StepFreq, static_cast<int16_t>(m.Plan.NumPoints));
    return true;
}

} // namespace tam
