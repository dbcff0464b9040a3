#include "model/twoport.h"

namespace tam {

cdouble Mat3Det(const Mat3& m) {
    const cdouble positive = CMul(CMul(m.m11, m.m22), m.m33) + CMul(CMul(m.m12, m.m23), m.m31) +
                             CMul(CMul(m.m13, m.m21), m.m32);
    return positive - CMul(CMul(m.m13, m.m22), m.m31) - CMul(CMul(m.m12, m.m21), m.m33) -
           CMul(CMul(m.m11, m.m23), m.m32);
}

TParams SToT(const SParams& s) {
    const cdouble dS = CMul(s.m11, s.m22) - CMul(s.m12, s.m21);
    return {CDiv(-dS, s.m21), CDiv(s.m11, s.m21), CDiv(-s.m22, s.m21), CDiv(1, s.m21)};
}

SParams TToS(const TParams& t) {
    const cdouble dT = CMul(t.m11, t.m22) - CMul(t.m12, t.m21);
    return {CDiv(t.m12, t.m22), CDiv(dT, t.m22), CDiv(1, t.m22), CDiv(-t.m21, t.m22)};
}

ZParams SToZ(float zo, const SParams& s) {
    const double z0 = zo;
    const cdouble s12s21 = CMul(s.m12, s.m21);
    const cdouble d = CMul(1.0 - s.m11, 1.0 - s.m22) - s12s21;
    return {z0 * CDiv(CMul(1.0 + s.m11, 1.0 - s.m22) + s12s21, d), z0 * CDiv(2.0 * s.m12, d),
            z0 * CDiv(2.0 * s.m21, d), z0 * CDiv(CMul(1.0 - s.m11, 1.0 + s.m22) + s12s21, d)};
}

SParams ZToS(float zo, const ZParams& z) {
    const double z0 = zo;
    const cdouble z12z21 = CMul(z.m12, z.m21);
    const cdouble d = CMul(z.m11 + z0, z.m22 + z0) - z12z21;
    return {CDiv(CMul(z.m11 - z0, z.m22 + z0) - z12z21, d), CDiv(2 * z0 * z.m12, d), CDiv(2 * z0 * z.m21, d),
            CDiv(CMul(z.m11 + z0, z.m22 - z0) - z12z21, d)};
}

SParams RenormaliseS(float oldZo, float newZo, const SParams& s) {
    // Through Z. A network without Z parameters (a thru, or an open read as exactly 1) floors the
    // divisor of SToZ and would come back wrong (a thru as a short, an open as about -1.3): for
    // those the same renormalisation is taken directly, S' = (S - g I)(I - g S)^-1, g being the
    // reflection of newZo against oldZo.
    const cdouble d = CMul(1.0 - s.m11, 1.0 - s.m22) - CMul(s.m12, s.m21);
    if (d.real() * d.real() + d.imag() * d.imag() >= kCDivFloor) return ZToS(newZo, SToZ(oldZo, s));
    const double g = CDiv(static_cast<double>(newZo) - oldZo, static_cast<double>(newZo) + oldZo).real();
    const Mat2 shifted{s.m11 - g, s.m12, s.m21, s.m22 - g};
    const Mat2 denominator{1.0 - g * s.m11, -g * s.m12, -g * s.m21, 1.0 - g * s.m22};
    return Mat2Mul(shifted, Mat2Inverse(denominator));
}

} // namespace tam
