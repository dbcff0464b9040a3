#include "calibration/isolation_model.h"

#include <cmath>

#include "calibration/cal_engine.h"
#include "instrument/point_processing.h"
#include "model/complex_math.h"

namespace tam {

namespace {

// Above this frequency the closed-form 12-term fits are refined against every leakage reading.
constexpr double kRefineAboveHz = 1e8;
constexpr double kResidualGoal = 5e-6;
constexpr int kRefinePasses = 5;
constexpr double kVertexFloor = 1e-21;

double FloorSigned(double v) {
    if (std::fabs(v) < kVertexFloor) return v > 0 ? kVertexFloor : -kVertexFloor;
    return v;
}

// The refinement runs strictly above 100 MHz, by the plan's formula (CW mode included).
bool IsoRefinedAt(const SweepPlan& plan, int point) {
    return plan.StartFreq + (point - 1) * plan.StepFreq > kRefineAboveHz;
}

// The real and imaginary cells of a complex element, which the refinement moves one at a time.
double& Re(cdouble& z) { return reinterpret_cast<double(&)[2]>(z)[0]; }
double& Im(cdouble& z) { return reinterpret_cast<double(&)[2]>(z)[1]; }

} // namespace

void ParabolaVertex(double x1, double x2, double x3, double y1, double y2, double y3, double& xv, double& yv) {
    const double d = FloorSigned((x1 - x2) * (x1 - x3) * (x2 - x3));
    double a = (x3 * (y2 - y1) + x2 * (y1 - y3) + x1 * (y3 - y2)) / d;
    const double b = (x2 * x2 * (y3 - y1) + x3 * x3 * (y1 - y2) + x1 * x1 * (y2 - y3)) / d;
    const double c = (x1 * x3 * (x3 - x1) * y2 + x2 * x3 * (x2 - x3) * y1 + x1 * x2 * (x1 - x2) * y3) / d;
    a = FloorSigned(a);
    xv = -b / (2 * a);
    yv = c - b * b / (4 * a);
}

// Insertable type: loads, shorts and opens on both ports, plus short/open from the enhanced
// isolation step. Each slope comes from two states that differ at one port only; the intercept
// puts the model through the loads reading.
void CalibrationEngine::IsoModelIns(int point) {
    ErrorTermSet& t = s_.m().Terms;
    const int k = point - 1;
    t.IsoFwdP1[k] = CDiv(LeakFwdOpen[k] - LeakFwdSO[k], OpenP1[k] - ShortP1[k]);
    t.IsoFwdP2[k] = CDiv(LeakFwdShort[k] - LeakFwdSO[k], ShortP2[k] - OpenP2[k]);
    LeakFwdLoad[k] = t.IsoFwd0[k];
    t.IsoFwd0[k] = t.IsoFwd0[k] - CMul(LoadP1[k], t.IsoFwdP1[k]) - CMul(LoadP2[k], t.IsoFwdP2[k]);
    t.IsoRevP2[k] = CDiv(LeakRevShort[k] - LeakRevSO[k], ShortP2[k] - OpenP2[k]);
    t.IsoRevP1[k] = CDiv(LeakRevOpen[k] - LeakRevSO[k], OpenP1[k] - ShortP1[k]);
    LeakRevLoad[k] = t.IsoRev0[k];
    t.IsoRev0[k] = t.IsoRev0[k] - CMul(LoadP1[k], t.IsoRevP1[k]) - CMul(LoadP2[k], t.IsoRevP2[k]);
    if (IsoRefinedAt(s_.m().Plan, point)) RefineIsoModel(point, kIsoInsertable);
}

// Non-insertable types: the four mixed terminations SO, OS, LS and SL; the intercept puts the
// model through the LS reading.
void CalibrationEngine::IsoModelNonIns(int point) {
    ErrorTermSet& t = s_.m().Terms;
    const int k = point - 1;
    t.IsoFwdP2[k] = CDiv(LeakFwdSO[k] - LeakFwdSL[k], OpenP2[k] - LoadP2[k]);
    t.IsoFwdP1[k] = CDiv(LeakFwdOS[k] - LeakFwdLS[k], OpenP1[k] - LoadP1[k]);
    t.IsoFwd0[k] = LeakFwdLS[k] - CMul(ShortP2[k], t.IsoFwdP2[k]) - CMul(LoadP1[k], t.IsoFwdP1[k]);
    t.IsoRevP2[k] = CDiv(LeakRevSO[k] - LeakRevSL[k], OpenP2[k] - LoadP2[k]);
    t.IsoRevP1[k] = CDiv(LeakRevOS[k] - LeakRevLS[k], OpenP1[k] - LoadP1[k]);
    t.IsoRev0[k] = LeakRevLS[k] - CMul(ShortP2[k], t.IsoRevP2[k]) - CMul(LoadP1[k], t.IsoRevP1[k]);
    if (IsoRefinedAt(s_.m().Plan, point)) RefineIsoModel(point, kIsoNonInsertable);
}

// S11+S21 type: forward only, port 1 slope from the open and short; IsoFwdP2 keeps the load-step
// leakage for reference.
void CalibrationEngine::IsoModelS11S21(int point) {
    ErrorTermSet& t = s_.m().Terms;
    const int k = point - 1;
    t.IsoFwdP1[k] = CDiv(LeakFwdOpen[k] - LeakFwdShort[k], OpenP1[k] - ShortP1[k]);
    t.IsoFwdP2[k] = t.IsoFwd0[k];
    t.IsoFwd0[k] = t.IsoFwd0[k] - CMul(LoadP1[k], t.IsoFwdP1[k]);
}

void CalibrationEngine::RefineIsoModel(int point, const std::string& kind) {
    ErrorTermSet& t = s_.m().Terms;
    const int k = point - 1;
    double* const cells[] = {&Re(t.IsoFwdP1[k]), &Im(t.IsoFwdP1[k]), &Re(t.IsoRevP2[k]), &Im(t.IsoRevP2[k]),
                             &Re(t.IsoRevP1[k]), &Im(t.IsoRevP1[k]), &Re(t.IsoFwdP2[k]), &Im(t.IsoFwdP2[k]),
                             &Re(t.IsoRev0[k]),  &Im(t.IsoRev0[k]),  &Re(t.IsoFwd0[k]),  &Im(t.IsoFwd0[k])};
    for (int pass = 0; pass < kRefinePasses; ++pass) {
        if (IsoResidual(point, kind) <= kResidualGoal) return;
        for (double* cell : cells) OptimiseIsoParam(*cell, point, kind);
    }
}

// A line search on one real cell: a parabola through the residuals at half, once and one and a
// half times the value; the vertex is kept unless it makes the residual worse.
void CalibrationEngine::OptimiseIsoParam(double& value, int point, const std::string& kind) {
    const double x0 = value;
    double x[3], y[3];
    for (int j = 1; j <= 3; ++j) {
        value = x0 + (j - 2) * x0 * 0.5;
        x[j - 1] = value;
        y[j - 1] = IsoResidual(point, kind);
    }
    double xv = 0, yv = 0;
    ParabolaVertex(x[0], x[1], x[2], y[0], y[1], y[2], xv, yv);
    value = xv;
    if (IsoResidual(point, kind) > y[1]) value = x0;
}

// Mean magnitude of the model's mismatch against the eight leakage readings of the kind's four
// states. Leaves EX and EX' at the model's values for the last state.
double CalibrationEngine::IsoResidual(int point, const std::string& kind) {
    const ErrorTermSet& t = s_.m().Terms;
    const int k = point - 1;
    struct State {
        const CVec &g1, &g2, &fwd, &rev;
    };
    const bool ins = kind == kIsoInsertable;
    const State states[4] = {
        ins ? State{ShortP1, ShortP2, LeakFwdShort, LeakRevShort} : State{ShortP1, OpenP2, LeakFwdSO, LeakRevSO},
        ins ? State{OpenP1, OpenP2, LeakFwdOpen, LeakRevOpen} : State{OpenP1, ShortP2, LeakFwdOS, LeakRevOS},
        ins ? State{LoadP1, LoadP2, LeakFwdLoad, LeakRevLoad} : State{LoadP1, ShortP2, LeakFwdLS, LeakRevLS},
        ins ? State{ShortP1, OpenP2, LeakFwdSO, LeakRevSO} : State{ShortP1, LoadP2, LeakFwdSL, LeakRevSL},
    };
    double sum = 0;
    for (const State& st : states) {
        UpdateIsolation2(s_, st.g1[k], st.g2[k], point);
        sum += CMag(t.EX[k] - st.fwd[k]) + CMag(t.EXRev[k] - st.rev[k]);
    }
    return sum / 8;
}

} // namespace tam
