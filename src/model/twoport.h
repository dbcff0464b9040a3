#pragma once
// Two-port network algebra: 2x2 and 3x3 complex matrices and the conversions between scattering (S),
// cascade (T) and impedance (Z) parameters. Every division goes through CDiv, so a singular input
// gives large finite values (a divisor of exactly 0 gives 0) instead of a failure.

#include "model/complex_math.h"

namespace tam {

// A 2x2 complex matrix by rows. A set of two-port parameters has the same shape: X11, X12, X21, X22.
struct Mat2 {
    cdouble m11, m12, m21, m22;
};
using SParams = Mat2;
using TParams = Mat2;
using ZParams = Mat2;

struct Mat3 {
    cdouble m11, m12, m13, m21, m22, m23, m31, m32, m33;
};

inline Mat2 Mat2Mul(const Mat2& a, const Mat2& b) {
    return {CMul(a.m11, b.m11) + CMul(a.m12, b.m21), CMul(a.m11, b.m12) + CMul(a.m12, b.m22),
            CMul(a.m21, b.m11) + CMul(a.m22, b.m21), CMul(a.m21, b.m12) + CMul(a.m22, b.m22)};
}

inline cdouble Mat2Det(const Mat2& m) { return CMul(m.m11, m.m22) - CMul(m.m12, m.m21); }

inline Mat2 Mat2Inverse(const Mat2& m) {
    const cdouble r = CDiv(1, Mat2Det(m));
    return {CMul(r, m.m22), CMul(-r, m.m12), CMul(-r, m.m21), CMul(r, m.m11)};
}

cdouble Mat3Det(const Mat3& m);

// Cascade parameters T = (1 / S21) [[-dS, S11], [-S22, 1]], dS = S11 S22 - S12 S21: networks in a
// chain multiply in chain order, port 1 side first. The divisor is always the m21 element, so a set
// given with S21 and S12 exchanged yields the cascade matrix of the reversed network.
TParams SToT(const SParams& s);
SParams TToS(const TParams& t);

// Impedances in ohm; the reference impedance is a single, as the system holds it.
ZParams SToZ(float zo, const SParams& s);
SParams ZToS(float zo, const ZParams& z);

// S-parameters measured against oldZo referred to newZo (the same reference at both ports). A
// parameter a calibration does not measure is passed as 0.000001 + j0 by the callers.
SParams RenormaliseS(float oldZo, float newZo, const SParams& s);

} // namespace tam
