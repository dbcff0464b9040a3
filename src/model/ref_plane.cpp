/*
 * Rotates the phase of a complex value by the delay at a sweep point's frequency. It wraps the
 * phase into -180..180 degrees and rebuilds the value from its magnitude: the imaginary part comes
 * from the sine, the real part from the remainder, with the quadrant choosing the signs.
 */
#include "model/ref_plane.h"

#include <algorithm>
#include <cmath>

#include "model/complex_math.h"

namespace tam {

cdouble ApplyRefPlane(const SweepPlan& plan, cdouble value, double delay, int point, Profile profile) {
    constexpr double kDegToRad = 0.01745329;
    // In CW mode every point has the frequency of point 1.
    const int used = plan.CWMode ? 1 : point;
    const double f = plan.StartFreq + (used - 1) * plan.StepFreq;
    const double a = CMag(value);
    double p = PhaseDeg(value, profile);
    p -= 360 * f * delay;
    // trunc removes whole turns, for example -725 becomes -5. The next two steps then move the
    // phase into -180..180, so 270 becomes -90.
    if (p < -360 || p > 360)
        p -= 360 * std::trunc(p / 360);
    if (p < -180)
        p += 360;
    if (p > 180)
        p -= 360;
    // The real part is rebuilt as the root of a^2 - im^2; rounding can push that a hair below zero.
    auto rest = [a](double im) { return std::sqrt(std::max(0.0, a * a - im * im)); };
    double im;
    if (p > 0 && p < 90) {
        im = a * std::sin(p * kDegToRad);
        return {rest(im), im};
    }
    // Second quadrant, for example p = 120: the imaginary part is a·sin 60 and the real part is
    // negative.
    if (p >= 90) {
        im = a * std::sin((180 - p) * kDegToRad);
        return {-rest(im), im};
    }
    if (p >= -90) {
        im = -a * std::sin(-p * kDegToRad);
        return {rest(im), im};
    }
    im = -a * std::sin((p + 180) * kDegToRad);
    return {-rest(im), im};
}

} // namespace tam
