#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "calibration/cal_engine.h"
#include "calibration/unknown_thru.h"
#include "instrument/error_correction.h"
#include "calibration/solver_common.h"
#include "instrument/point_processing.h"
#include "model/complex_math.h"
#include "model/textfmt.h"
#include "model/twoport.h"

namespace tam {

namespace {

constexpr double kLightSpeed = 299792458;
const char* const kUTTitle = "Unknown through calibration";

// The two candidate roots of the thru's scale at a point and the transmission phases they give
// the thru, each folded into (-360, 0].
struct RootPhases {
    cdouble r;
    double p1, p2;
};

RootPhases ThruRootPhases(const Session& s, const ErrorTermSet& t, int k, const Mat2& tm) {
    const Mat2 a = UTErrorBoxA(t, k), b = UTErrorBoxB(t, k);
    const cdouble z = CDiv(CMul(Mat2Det(tm), Mat2Det(b)), Mat2Det(a));
    RootPhases rp;
    rp.r = CSqrt(z).first;
    const Mat2 r = Mat2Mul(Mat2Inverse(a), Mat2Mul(tm, b));
    rp.p1 = PhaseDeg(CDiv(rp.r, r.m22), s.profile());
    rp.p2 = PhaseDeg(CDiv(-rp.r, r.m22), s.profile());
    if (rp.p1 > 0) rp.p1 -= 360;
    if (rp.p2 > 0) rp.p2 -= 360;
    return rp;
}

// Asks for one positive number until the answer is valid; a value failing `low` is refused
// with its message, an empty, zero, non-numeric or cancelled answer is asked again. Where nobody
// can answer (a library thread without a host) there is no value: the length in force instead
// (0 mm unless set) chose the root at random, turning a 60 mm thru's S21 and S12 over.
std::optional<double> AskValue(Session& s, const std::string& prompt, bool (*tooLow)(double),
                               const std::string& refusal) {
    if (!s.dialogs().CanAnswer()) return std::nullopt;
    for (;;) {
        double v = BoxValue(s.dialogs().InputBox(prompt, kUTTitle, ""));
        if (!std::isfinite(v)) v = 0;
        if (tooLow(v)) {
            s.dialogs().MsgBox(refusal, MsgButtons::OK, MsgIcon::None, "");
            v = 0;
        }
        if (v != 0) return v;
    }
}

// False, with nothing changed, where nobody can give the values.
bool AskThruLength(Session& s) {
    DataModel& m = s.m();
    const auto len = AskValue(
        s, "Enter your unknown through appx. length (mm):", [](double v) { return v < 0; },
        "Invalid value. Please re-enter");
    if (!len) return false;
    const auto er = AskValue(
        s, "Enter your unknown through appx. effective dielectric constant:", [](double v) { return v < 1; },
        "Invalud value. Please re-enter");
    if (!er) return false;
    m.Cal.ThruApproxLen = *len;
    m.Cal.ThruApproxEr = *er;
    return true;
}

} // namespace

PointWindow UTEstimateWindow(int numPoints) {
    const int a = numPoints / 4, b = numPoints / 2;
    return {b - a <= 49 ? a : b - 49, b};
}

double UTExpectedPhase(double lengthMm, double er, double f) {
    const double tau = lengthMm * 0.001 / (kLightSpeed / std::sqrt(er));
    double x = -tau * f;
    x -= std::trunc(x);
    return x * 360;
}

bool CalibrationEngine::Calc12TermsUT() {
    DataModel& m = s_.m();
    ErrorTermSet& t = m.Terms;
    const SweepPlan& plan = m.Plan;
    const int n = plan.NumPoints;
    const KitStandardModel kit(s_, m.P1);
    m.Cal.EnhIso = s_.calWindow().Check3Value() == 1 ? 1 : 0;
    m.Cal.NonInsCalOn = true;

    std::vector<Mat2> tm(n);
    for (int i = 1; i <= n; ++i) {
        const int k = i - 1;
        const StandardReflections g = kit.At(i, SolverFreq(plan, i), kOpenCFloorTwelveTerm);
        const OnePortTerms p1 = SolvePort(1, g, k);
        NonInsertableIsolation(i);
        t.ETT[k] -= t.EX[k];
        const OnePortTerms p2 = SolvePort(2, g, k);
        t.ETTRev[k] -= t.EXRev[k];

        // Port 1's box A and the inverse of port 2's box B, each up to a scalar.
        const cdouble q = CMul(p1.ED, p1.ES) - p1.ERT;
        t.UTFwd1[k] = CDiv(-q, p1.ERT);
        t.UTFwd4[k] = CDiv(p1.ED, p1.ERT);
        t.UTFwd2[k] = CDiv(-p1.ES, p1.ERT);
        t.UTFwd3[k] = CDiv(1.0, p1.ERT);
        const cdouble qr = CMul(p2.ED, p2.ES) - p2.ERT;
        t.UTRev1[k] = CDiv(1.0, p2.ERT);
        t.UTRev4[k] = CDiv(-p2.ES, p2.ERT);
        t.UTRev2[k] = CDiv(p2.ED, p2.ERT);
        t.UTRev3[k] = CDiv(-qr, p2.ERT);
        tm[k] = SToT({ThruS11[k], t.ETTRev[k], t.ETT[k], ThruS22[k]});
    }

    // The thru's delay from the tracked transmission phase over at most 50 points ending at the
    // middle of the sweep. Five samples need six tracked points; shorter plans (under 18 points)
    // and CW sweeps go straight to the input boxes.
    const auto [s, b] = UTEstimateWindow(n);
    bool asked = false;
    if (!plan.CWMode && s >= 1 && b - s >= 5 && plan.StepFreq > 0) {
        std::vector<double> track(b - s + 1);
        for (int i = s; i <= b; ++i) {
            const RootPhases rp = ThruRootPhases(s_, t, i - 1, tm[i - 1]);
            if (i == s)
                track[0] = rp.p1;
            else
                track[i - s] = (track[i - s - 1] - rp.p2 < track[i - s - 1] - rp.p1) ? rp.p1 : rp.p2;
        }
        double d[5], mean = 0;
        for (int j = 0; j < 5; ++j) {
            d[j] = track[j] - track[j + 1];
            if (d[j] < -180) d[j] += 360;
            d[j] = d[j] * 3.14159265 / 180;
            d[j] = d[j] / plan.StepFreq;
            d[j] = d[j] / 6.2831853;
            mean += d[j];
        }
        mean /= 5;
        int drop = 0;
        for (int j = 1; j < 5; ++j)
            if (std::abs(d[j] - mean) > std::abs(d[drop] - mean)) drop = j;
        double sum = 0;
        for (int j = 0; j < 5; ++j)
            if (j != drop) sum += d[j];
        const double len = sum / 4 * kLightSpeed;
        const std::string text = "The estimated unknown through equvalent free space length is = " +
                                 Format(len * 1000, "0.#0") + " mm. Is this as expected?";
        if (s_.dialogs().MsgBox(text, MsgButtons::YesNo, MsgIcon::None, kUTTitle) == MsgResult::Yes) {
            m.Cal.ThruApproxEr = 1.0;
            m.Cal.ThruApproxLen = len * 1000;
            asked = true;
        }
    }
    if (!asked && !AskThruLength(s_)) return false;

    // At every point the root that gives the thru the phase nearer to its expected delay.
    for (int i = 1; i <= n; ++i) {
        const int k = i - 1;
        const RootPhases rp = ThruRootPhases(s_, t, k, tm[k]);
        const double q = UTExpectedPhase(m.Cal.ThruApproxLen, m.Cal.ThruApproxEr, SolverFreq(plan, i));
        double e1 = std::abs(rp.p1 - q), e2 = std::abs(rp.p2 - q);
        if (e1 > 180) e1 = 360 - e1;
        if (e2 > 180) e2 = 360 - e2;
        t.UTRoot[k] = e1 > e2 ? -rp.r : rp.r;
    }
    m.Cal.CalOn = true;
    return true;
}

} // namespace tam
