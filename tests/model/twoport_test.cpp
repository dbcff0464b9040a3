#include <gtest/gtest.h>

#include "model/twoport.h"

using namespace tam;

namespace {

constexpr double kZo = 50;

void ExpectNear(const Mat2& a, const Mat2& b, double tol, const char* what = "") {
    EXPECT_NEAR(std::abs(a.m11 - b.m11), 0, tol) << what << " 11: " << a.m11 << " vs " << b.m11;
    EXPECT_NEAR(std::abs(a.m12 - b.m12), 0, tol) << what << " 12: " << a.m12 << " vs " << b.m12;
    EXPECT_NEAR(std::abs(a.m21 - b.m21), 0, tol) << what << " 21: " << a.m21 << " vs " << b.m21;
    EXPECT_NEAR(std::abs(a.m22 - b.m22), 0, tol) << what << " 22: " << a.m22 << " vs " << b.m22;
}

// Closed forms of elementary networks in a reference impedance zo.
SParams SeriesZ(cdouble z, double zo = kZo) {
    const cdouble d = z + 2 * zo;
    return {z / d, 2 * zo / d, 2 * zo / d, z / d};
}
SParams ShuntY(cdouble y, double zo = kZo) {
    const cdouble d = 2.0 + y * zo;
    return {-y * zo / d, 2.0 / d, 2.0 / d, -y * zo / d};
}

const SParams kSamples[] = {
    {{0.1, -0.2}, {0.7, 0.3}, {0.65, 0.35}, {-0.3, 0.05}},
    {{0.9, 0}, {0.01, 0.002}, {2.5, -1.5}, {0.2, 0.6}}, // an amplifier: S21 large, S12 small
    ShuntY({0.01, -0.02}),
};

TEST(TwoPort, CascadeAndImpedanceFormsRoundTrip) {
    ExpectNear(TToS(SToT(SeriesZ({10, 30}))), SeriesZ({10, 30}), 1e-12, "series S->T->S");
    for (const auto& s : kSamples) {
        ExpectNear(TToS(SToT(s)), s, 1e-12, "S->T->S");
        ExpectNear(ZToS(kZo, SToZ(kZo, s)), s, 1e-12, "S->Z->S");
        ExpectNear(RenormaliseS(50, 50, s), s, 1e-12, "renormalise 50->50");
        ExpectNear(RenormaliseS(75, 50, RenormaliseS(50, 75, s)), s, 1e-12, "50->75->50");
        // Through Z and back, to the last bit.
        ExpectNear(RenormaliseS(50, 75, s), ZToS(75, SToZ(50, s)), 0, "renormalise = through Z");
        ExpectNear(RenormaliseS(75, 20, s), ZToS(20, SToZ(75, s)), 0, "75 -> 20 through Z");
    }
}

TEST(TwoPort, CascadeMatricesMultiplyInChainOrder) {
    // Series impedances in a chain add up; matched attenuators multiply.
    const Mat2 t = Mat2Mul(SToT(SeriesZ({10, 5})), SToT(SeriesZ({20, -40})));
    ExpectNear(TToS(t), SeriesZ({30, -35}), 1e-12, "series chain");
    const Mat2 att = Mat2Mul(SToT({0, 0.5, 0.5, 0}), SToT({0, {0, 0.1}, {0, 0.1}, 0}));
    ExpectNear(TToS(att), {0, {0, 0.05}, {0, 0.05}, 0}, 1e-12, "attenuators");
    // A T network (series 10, shunt 100, series 20 ohm) has Z = [[110, 100], [100, 120]].
    const Mat2 tNet = Mat2Mul(Mat2Mul(SToT(SeriesZ(10)), SToT(ShuntY(1.0 / 100))), SToT(SeriesZ(20)));
    ExpectNear(TToS(tNet), ZToS(kZo, {110, 100, 100, 120}), 1e-12, "T network");
    ExpectNear(SToZ(kZo, TToS(tNet)), {110, 100, 100, 120}, 1e-9, "T network Z");
}

TEST(TwoPort, TheThirdElementIsTheDivisor) {
    // A set given with S21 and S12 exchanged (and S11, S22 too) is the network turned round: its
    // cascade matrix divides by the original S12.
    const SParams s = kSamples[1];
    const TParams reversed = SToT({s.m22, s.m21, s.m12, s.m11});
    EXPECT_NEAR(std::abs(reversed.m22 - 1.0 / s.m12), 0, 1e-9);
    EXPECT_NEAR(std::abs(SToT(s).m22 - 1.0 / s.m21), 0, 1e-12);
    EXPECT_NEAR(std::abs(SToT(s).m21 + s.m22 / s.m21), 0, 1e-12);
}

TEST(TwoPort, RenormalisationOfKnownLoads) {
    // 150 ohm against 50 (reflection 0.5), transmission all but absent: against 75 ohm it is 1/3.
    const SParams s = RenormaliseS(50, 75, {0.5, 0.000001, 0.000001, 0.000001});
    EXPECT_NEAR(s.m11.real(), 1.0 / 3, 1e-5);
    EXPECT_NEAR(s.m11.imag(), 0, 1e-6);
    // A series resistor or a thru (networks without Z parameters) referred to another impedance is
    // their closed form there; a lossless line too, wherever it has no Z parameters.
    ExpectNear(RenormaliseS(50, 75, {0, 1, 1, 0}), {0, 1, 1, 0}, 1e-12, "thru");
    ExpectNear(RenormaliseS(50, 50, {0, 1, 1, 0}), {0, 1, 1, 0}, 0, "thru, same impedance");
    ExpectNear(RenormaliseS(50, 75, SeriesZ(33, 50)), SeriesZ(33, 75), 1e-12, "series 33 ohm");
    ExpectNear(RenormaliseS(50, 75, {0, -1, -1, 0}), {0, -1, -1, 0}, 1e-12, "half-wave line");
    ExpectNear(RenormaliseS(50, 25, ShuntY({0, 0.004}, 50)), ShuntY({0, 0.004}, 25), 1e-12, "shunt C");
    // A one-port open or short (the unmeasured parameters at 0.000001, as the S11 processor passes
    // them) stays an open or short at any impedance; through Z the open's divisor meets the floor
    // and comes back as about -1.3.
    for (double g : {1.0, -1.0})
        for (float zo : {10.0f, 75.0f, 200.0f}) {
            const SParams r = RenormaliseS(50, zo, {g, 0.000001, 0.000001, 0.000001});
            EXPECT_NEAR(std::abs(r.m11 - g), 0, 1e-9) << g << " at " << zo;
        }
    // The reference impedance is a single: 50.1 is not representable exactly.
    const SParams z = ZToS(50.1f, {50.1f, 0, 0, 50.1f});
    EXPECT_NEAR(std::abs(z.m11), 0, 1e-15);
}

TEST(TwoPort, MatrixInverseAndDeterminants) {
    const Mat2 m{{1, 2}, {3, -1}, {0.5, 0}, {-2, 4}};
    const Mat2 unit{1, 0, 0, 1};
    ExpectNear(Mat2Mul(m, Mat2Inverse(m)), unit, 1e-12, "M inv(M)");
    ExpectNear(Mat2Mul(Mat2Inverse(m), m), unit, 1e-12, "inv(M) M");
    EXPECT_EQ(Mat2Det({2, 3, 4, 5}), cdouble(-2, 0));

    EXPECT_EQ(Mat3Det({1, 0, 0, 0, 1, 0, 0, 0, 1}), cdouble(1, 0));
    EXPECT_EQ(Mat3Det({{1, 1}, 2, 3, {1, 1}, 2, 3, 7, 8, {0, 9}}), cdouble(0, 0));
    EXPECT_EQ(Mat3Det({1, 2, 3, 0, 1, 4, 5, 6, 0}), cdouble(1, 0));
    // Scaling one row by j scales the determinant by j.
    const cdouble j(0, 1);
    EXPECT_NEAR(std::abs(Mat3Det({1, 2, 3, 0, 1, 4, 5.0 * j, 6.0 * j, 0}) - j), 0, 1e-12);
}

TEST(TwoPort, SingularInputsGiveFiniteValues) {
    // A divisor of exactly zero gives zero from each division.
    const TParams t = SToT({0.3, 0.2, 0, 0.1});
    for (cdouble v : {t.m11, t.m12, t.m21, t.m22}) EXPECT_EQ(v, cdouble(0, 0));
    const Mat2 inv = Mat2Inverse({1, 2, 2, 4});
    for (cdouble v : {inv.m11, inv.m12, inv.m21, inv.m22}) EXPECT_EQ(v, cdouble(0, 0));
    // A tiny transmission meets the floor: 1/S21 comes back as 1e-11 x conj(S21)/|S21|^2 scaled, finite.
    const TParams tiny = SToT({0, 1e-7, 1e-7, 0});
    EXPECT_NEAR(tiny.m22.real(), 1e-7 / 1e-11, 1e-3);
    // A through line has no Z parameters: SToZ stays finite (floored), as does ZToS of an open.
    const ZParams z = SToZ(50, {0, 1, 1, 0});
    for (cdouble v : {z.m11, z.m12, z.m21, z.m22}) EXPECT_EQ(v, cdouble(0, 0));
    const SParams open = ZToS(50, {-50, 0, 0, -50});
    for (cdouble v : {open.m11, open.m12, open.m21, open.m22}) EXPECT_TRUE(std::isfinite(std::abs(v)));
}

} // namespace
