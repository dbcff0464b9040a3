#include "graph/time_domain.h"

#include <array>
#include <cmath>
#include <numbers>

#include "services/session.h"

namespace tam {

namespace {
// Knots start 5 ns before the reference plane, where the 5 ns rotation of the input put time 0.
constexpr double kKnotStart = -5e-9;
// The library's knot spacing where the plan has no step to give one, 125/2048 ns.
constexpr double kLibraryKnotSpacing = 6.103516e-11;
constexpr int kLibraryLength = 2048;
} // namespace

bool TimeDomain::IsTDPointCount(int32_t n) { return n == 512 || n == 1024 || n == 2048 || n == 4096; }

TimeDomain::TimeDomain()
    : TDInRe(kMaxInput + 1, 0.0), TDInIm(kMaxInput + 1, 0.0), TDSpecRe(kMaxInput + 1, 0.0),
      TDSpecIm(kMaxInput + 1, 0.0), TDImpulse(kMaxLength, 0.0), TDStepResp(kMaxLength + 1, 0.0),
      TDSplineY2(kMaxLength + 1, 0.0) {}

int TimeDomain::TransformLength(const Session& s) {
    const int32_t n = s.m().Plan.NumPoints;
    if (s.IsLibrary() || !IsTDPointCount(n)) return kLibraryLength;
    return 2 * n;
}

int TimeDomain::SplineKnots(Session& s, double& spacing) {
    if (s.IsLibrary()) {
        // The transform of N = 2048 samples from points at StepFreq spans 1 / StepFreq: the knots
        // lie 1 / (2048 x StepFreq) apart. A fixed 125/2048 ns would read every value at a wrong
        // time: it fits only an 8 MHz step, which no plan of 1024 points up to 6 GHz has (a step
        // of 5.859375 MHz showed a reflection at 10 ns rising at 6 ns).
        const double step = s.m().Plan.StepFreq;
        spacing = step > 0 ? 1.0 / (kLibraryLength * step) : kLibraryKnotSpacing;
        return kLibraryLength;
    }
    auto& m = s.m();
    if (m.TD.TDMaxSpan == 0) m.TD.TDMaxSpan = 10;
    const int32_t n = m.Plan.NumPoints;
    // No knots for a plan the transform is not made for: the step response has no grid then.
    if (!IsTDPointCount(n)) return 0;
    // L knots spanning exactly TDMaxSpan: the spacing is the span over L - 1.
    spacing = double(m.TD.TDMaxSpan) * 1e-9 / (2.0 * n - 1);
    return 2 * n;
}

namespace {
// (k!)^2 for k = 0..20, made at compile time.
constexpr std::array<double, 21> kFactorialSquares = [] {
    std::array<double, 21> a{};
    for (int k = 0; k <= 20; ++k) a[k] = TimeDomain::Factorial(k) * TimeDomain::Factorial(k);
    return a;
}();
} // namespace

double TimeDomain::BesselI0(double x) {
    const auto& factSq = kFactorialSquares;
    const double h2 = (x / 2) * (x / 2);
    double sum = 1, power = 1;
    for (int k = 0; k <= 20; ++k) {
        sum += power / factSq[k];
        power *= h2;
    }
    return sum;
}

void TimeDomain::ExtrapolateDC() {
    double dc = 3 * TDSpecRe[1] - 3 * TDSpecRe[2] + TDSpecRe[3];
    if (dc < -1) dc = -1;
    if (dc > 1) dc = 1;
    TDSpecRe[0] = dc;
}

void TimeDomain::ComputeTD(Session& s, const std::string& window, const std::string& termination, int order,
                           double resistance) {
    const int L = TransformLength(s);
    const int M = L / 2;
    for (int i = 1; i <= M; ++i) {
        TDSpecRe[i] = TDInRe[i];
        TDSpecIm[i] = TDInIm[i];
    }
    TDSpecIm[0] = 0;

    if (termination == "Auto")
        ExtrapolateDC();
    else if (termination == "Short")
        TDSpecRe[0] = -1;
    else if (termination == "Open")
        TDSpecRe[0] = 1;
    else if (termination == "Res" && resistance + 50 != 0)
        TDSpecRe[0] = (resistance - 50) / (resistance + 50);
    else if (termination == "Res")
        // A termination of -50 ohm typed in would divide by zero: an endless dc term makes every
        // value of the step response endless or NaN, so the trace shows nothing and its markers
        // read NaN. The dc term follows the data instead, as with "Auto".
        ExtrapolateDC();

    if (window == "RaisedCos") {
        for (int i = 0; i <= M; ++i) {
            const double w = 0.5 + 0.5 * std::cos(i * 3.14159265 / L / 2);
            TDSpecRe[i] *= w;
            TDSpecIm[i] *= w;
        }
    } else if (window == "KaiserB") {
        const double norm = BesselI0(order);
        for (int i = 0; i <= M; ++i) {
            const double r = double(i) / M;
            const double w = BesselI0(order * std::sqrt(1 - r * r)) / norm;
            TDSpecRe[i] *= w;
            TDSpecIm[i] *= w;
        }
    }

    for (int i = 0; i <= M; ++i) {
        TDSpecRe[i] = TDSpecRe[i] / M;
        TDSpecIm[i] = -TDSpecIm[i] / M;
    }
    TDSpecRe[0] /= 2;
    TDSpecRe[M] /= 2;

    InverseTransform(L);

    TDStepResp[1] = TDImpulse[0];
    for (int k = 2; k <= L; ++k) TDStepResp[k] = TDStepResp[k - 1] + TDImpulse[k - 1];
}

// TDImpulse(j) = sum over i = 0..M of cos(2 pi i j / L) TDSpecRe(i) + sin(2 pi i j / L) TDSpecIm(i):
// the real part of the inverse DFT of length L of (TDSpecRe - j TDSpecIm), zero above M. Computed
// by an in-place radix-2 FFT, since L is a power of two.
void TimeDomain::InverseTransform(int L) {
    const int M = L / 2;
    fftRe_.assign(L, 0.0);
    fftIm_.assign(L, 0.0);
    for (int i = 0; i <= M; ++i) {
        fftRe_[i] = TDSpecRe[i];
        fftIm_[i] = -TDSpecIm[i];
    }
    for (int i = 1, j = 0; i < L; ++i) {
        int bit = L >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(fftRe_[i], fftRe_[j]);
            std::swap(fftIm_[i], fftIm_[j]);
        }
    }
    for (int len = 2; len <= L; len <<= 1) {
        const double ang = 2 * std::numbers::pi / len;
        const int half = len / 2;
        for (int k = 0; k < half; ++k) {
            const double wr = std::cos(ang * k), wi = std::sin(ang * k);
            for (int i = k; i < L; i += len) {
                const int j = i + half;
                const double tr = fftRe_[j] * wr - fftIm_[j] * wi;
                const double ti = fftRe_[j] * wi + fftIm_[j] * wr;
                fftRe_[j] = fftRe_[i] - tr;
                fftIm_[j] = fftIm_[i] - ti;
                fftRe_[i] += tr;
                fftIm_[i] += ti;
            }
        }
    }
    for (int j = 0; j < L; ++j) TDImpulse[j] = fftRe_[j];
}

void TimeDomain::TDSplineSetup(Session& s) {
    double D = 0;
    const int L = SplineKnots(s, D);
    if (L < 3) return;
    auto t = [&](int j) { return (j - 1) * D + kKnotStart; };
    const auto& y = TDStepResp;
    auto& y2 = TDSplineY2;
    splineU_.assign(L + 1, 0.0);
    auto& u = splineU_;
    y2[1] = 0;
    u[1] = 0;
    for (int j = 2; j <= L - 1; ++j) {
        const double sig = (t(j) - t(j - 1)) / (t(j + 1) - t(j - 1));
        const double p = sig * y2[j - 1] + 2;
        y2[j] = (sig - 1) / p;
        u[j] = (6 * ((y[j + 1] - y[j]) / (t(j + 1) - t(j)) - (y[j] - y[j - 1]) / (t(j) - t(j - 1))) /
                    (t(j + 1) - t(j - 1)) -
                sig * u[j - 1]) /
               p;
    }
    y2[L] = 0;
    for (int j = L - 1; j >= 1; --j) y2[j] = y2[j] * y2[j + 1] + u[j];
}

double TimeDomain::TDSplineValue(Session& s, double t) {
    double D = 0;
    const int L = SplineKnots(s, D);
    if (L < 2) return 0;
    auto knot = [&](int j) { return (j - 1) * D + kKnotStart; };
    int lo = 1, hi = L;
    while (hi - lo > 1) {
        const int k = int(std::nearbyint((hi + lo) / 2.0));
        if (t < knot(k))
            hi = k;
        else
            lo = k;
    }
    const double h = knot(hi) - knot(lo);
    if (h == 0) {
        s.dialogs().MsgBox("Cubic Spline Data Error", MsgButtons::OK, MsgIcon::Information, "TD Computation");
        return 0;
    }
    const double a = (knot(hi) - t) / h, b = (t - knot(lo)) / h;
    return a * TDStepResp[lo] + b * TDStepResp[hi] +
           ((a * a * a - a) * TDSplineY2[lo] + (b * b * b - b) * TDSplineY2[hi]) * h * h / 6;
}

} // namespace tam
