/*
 * Computes what calibration standards reflect and transmit at a frequency. A standard with
 * measured table data is interpolated by LocalCubic. Otherwise a lumped model is used: a
 * fringing-capacitance polynomial for the open, an inductance for the short, and a perfect match
 * for the load. BehindOffset places the lumped value behind a lossy offset. The DutModel factories
 * wrap these models as callables from frequency to SParams.
 */
#include "sim/standards.h"

#include <algorithm>
#include <cmath>

namespace tam::sim {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kC0 = 299792458;

// Lagrange cubic through the four points around f (fewer when the table is short); beyond the
// ends the end polynomial goes on.
template <typename Get>
cdouble LocalCubic(const std::vector<double>& x, double f, Get y) {
    const size_t n = x.size();
    if (n == 0) return 0;
    if (n == 1) return y(0);
    const size_t upper = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), f) - x.begin());
    const size_t k = std::min(n, size_t{4});
    // The window starts two points below the first point above f, then is clamped to n - k, so
    // past either end the end window extrapolates. For example, x = {1,2,3,4,5} and f = 2.5 give
    // upper 2, first 0, and x values 1 to 4.
    size_t first = upper >= 2 ? upper - 2 : 0;
    first = std::min(first, n - k);
    // Equal neighbours would put a zero in a weight's denominator, so a window that is not
    // strictly rising is not interpolated.
    for (size_t i = first + 1; i < first + k; ++i)
        if (!(x[i] > x[i - 1])) return y(std::min(upper, n - 1)); // not rising: the nearest value above
    cdouble sum = 0;
    for (size_t i = first; i < first + k; ++i) {
        double w = 1;
        for (size_t j = first; j < first + k; ++j)
            if (j != i) w *= (f - x[j]) / (x[i] - x[j]);
        sum += w * y(i);
    }
    return sum;
}

// A termination g0 (against zo) behind the offset.
cdouble BehindOffset(double f, cdouble g0, double delay, double loss) {
    // The offset turns g0 by twice the delay and attenuates it by exp(-loss x 1e9 x delay / 50 x
    // sqrt(f / 1 GHz)).
    const cdouble g2 = g0 * std::polar(std::exp(-(loss * 1e9 * delay / 50) * std::sqrt(f / 1e9)), -kTwoPi * f * 2 * delay);
    // The lossy line's impedance is 50 + k - jk, with k falling as 1 / sqrt(f). gz is the
    // reflection of the step from 50 ohm into that impedance.
    const double k = loss * 1e9 / (f * 2 * kTwoPi) * std::sqrt(f / 1e9);
    const cdouble zc(50 + k, -k);
    const cdouble gz = (zc - 50.0) / (zc + 50.0);
    return (g2 + gz) / (1.0 + gz * g2); // the cascade of the step and the termination behind it
}

} // namespace

cdouble OffsetStandard(double f, double x, double zo, double delay, double loss) {
    return BehindOffset(f, (cdouble(0, x) - zo) / (cdouble(0, x) + zo), delay, loss);
}

cdouble OpenReflection(const KitStandards& kit, double f, double zo) {
    if (kit.Open) return Interpolate(*kit.Open, f);
    const auto& c = kit.OpenC;
    const double cap = c[0] + c[1] * f + c[2] * f * f + c[3] * f * f * f;
    // Without fringing capacitance the open reflects fully.
    if (!(cap > 0)) return BehindOffset(f, 1.0, kit.OpenDelay, kit.OpenLoss);
    // The reactance is -1 / (2 pi f C). For example, 50 fF at 1 GHz gives about -3183 ohm.
    return OffsetStandard(f, -1 / (kTwoPi * f * cap), zo, kit.OpenDelay, kit.OpenLoss);
}

cdouble ShortReflection(const KitStandards& kit, double f, double zo) {
    if (kit.Short) return Interpolate(*kit.Short, f);
    return OffsetStandard(f, kTwoPi * f * kit.ShortL, zo, kit.ShortDelay, kit.ShortLoss);
}

cdouble LoadReflection(const KitStandards& kit, double f) { return kit.Load ? Interpolate(*kit.Load, f) : 0.0; }

cdouble Reflection(const KitStandards& kit, Standard s, double f, double zo) {
    switch (s) {
    case Standard::Open: return OpenReflection(kit, f, zo);
    case Standard::Short: return ShortReflection(kit, f, zo);
    default: return LoadReflection(kit, f);
    }
}

cdouble Interpolate(const ReflectionTable& t, double f) {
    return LocalCubic(t.Freq, f, [&](size_t i) { return t.Gamma[i]; });
}

SParams Interpolate(const ThruTable& t, double f) {
    return {LocalCubic(t.Freq, f, [&](size_t i) { return t.S[i].S11; }),
            LocalCubic(t.Freq, f, [&](size_t i) { return t.S[i].S21; }),
            LocalCubic(t.Freq, f, [&](size_t i) { return t.S[i].S12; }),
            LocalCubic(t.Freq, f, [&](size_t i) { return t.S[i].S22; })};
}

SParams AirLine(double f, double lengthMm) {
    // The magnitude falls by 0.005 per 6 GHz from 0.995, and the phase is the delay at light
    // speed. For example, 100 mm gives about 0.334 ns.
    const cdouble t = std::polar(0.995 - 0.005 * f / 6e9, -kTwoPi * f * lengthMm * 1e-3 / kC0);
    return {std::polar(0.02, 0.3 + f * 1e-10), t, t, std::polar(0.025, -0.4 + f * 1e-10)};
}

DutModel Standards(const KitStandards& port1, Standard s1, const KitStandards& port2, Standard s2, double zo) {
    // Capturing by value copies both kits, so the model does not depend on the caller's objects.
    return [=](double f) { return SParams{Reflection(port1, s1, f, zo), 0.0, 0.0, Reflection(port2, s2, f, zo)}; };
}

DutModel TableThru(ThruTable t) {
    return [t = std::move(t)](double f) { return Interpolate(t, f); };
}

DutModel AirLineThru(double lengthMm) {
    return [lengthMm](double f) { return AirLine(f, lengthMm); };
}

} // namespace tam::sim
