#pragma once
// Complex arithmetic and the conversions of a complex value into the numbers shown (phase, magnitude,
// dB, SWR). They run for every point of every sweep, so they are inline and allocation-free.
//
// The arithmetic is written out rather than left to std::complex: the guards (floors on divisors and
// logarithms) and the single-precision roundings are observable in results and files, and the
// library's operators would add their own inf/NaN recovery paths.

#include <cmath>

#include "model/data_model.h"

namespace tam {

inline constexpr double kCDivFloor = 1e-11;

// a / b. The squared magnitude of b is floored at 1e-11 (NaN too), the numerator untouched: a divisor
// of exactly 0 gives 0, a tiny one a large but finite quotient.
inline cdouble CDiv(cdouble a, cdouble b) {
    double d = b.real() * b.real() + b.imag() * b.imag();
    if (!(d >= kCDivFloor)) d = kCDivFloor;
    return {(a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d};
}

inline cdouble CMul(cdouble a, cdouble b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.imag() * b.real() + a.real() * b.imag()};
}

inline double CMag(cdouble z) { return std::sqrt(z.real() * z.real() + z.imag() * z.imag()); }

// Both square roots. The order is fixed: the first never has a negative real part and its imaginary
// part carries the sign of z's (positive for a real z); the second is its negative.
struct CRoots {
    cdouble first, second;
};
CRoots CSqrt(cdouble z);

// Phase in degrees, in (-180, +180], rounded to single precision. A real part within 1e-9 of zero
// counts as +1e-9, so a purely imaginary value gives about +-90 and 0 + j0 gives 0.
inline float PhaseDeg(cdouble z, Profile profile = Profile::Program) {
    const double pi = profile == Profile::Library ? 3.1415927 : 3.14159265;
    const double re = z.real(), im = z.imag();
    double angle;
    if (std::fabs(re) < 1e-9)
        angle = std::atan(im / 1e-9);
    else if (re > 0)
        angle = std::atan(im / re);
    else
        angle = std::atan(im / re) + (im >= 0 ? pi : -pi);
    return static_cast<float>(static_cast<double>(static_cast<float>(angle)) * 180.0 / pi);
}

// magnitude at angle (radians); each part rounded to single precision.
cdouble PolarToRect(double magnitude, double angle);

// Standing-wave ratio of a reflection; the magnitude is capped at 0.99, so at most 199.
inline double CalcSWR(cdouble z) {
    double g = CMag(z);
    if (g > 0.99) g = 0.99;
    return (1 + g) / (1 - g);
}

// Base-10 logarithm with its argument floored (zero and negatives included): at 1e-11 in the
// program, 1e-10 in the library.
inline double Log10(double x, Profile profile = Profile::Program) {
    const double floor = profile == Profile::Library ? 1e-10 : 1e-11;
    if (x < floor) x = floor;
    return std::log(x) / std::log(10.0);
}

// 20 log10 |z|: not below -220 dB in the program, -200 dB in the library.
inline double MagdB(cdouble z, Profile profile = Profile::Program) { return 20 * Log10(CMag(z), profile); }

} // namespace tam
