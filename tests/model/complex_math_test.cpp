#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/complex_math.h"

using namespace tam;

namespace {

struct DivCase {
    cdouble a, b, expected;
};

TEST(ComplexMath, DivisionFloorsTheDivisorButNotTheNumerator) {
    const DivCase cases[] = {
        {{1, 2}, {3, 4}, {0.44, 0.08}},
        {{1, 0}, {0, 0}, {0, 0}},              // exactly zero divisor gives zero
        {{1, 0}, {0.000001, 0}, {100000, 0}},  // 1e-12 replaced by 1e-11, so not 1e6
        {{0, 1}, {0, 0.001}, {1000, 0}},       // 1e-6 is above the floor: true quotient
        {{1, 0}, {std::nan(""), 0}, {std::nan(""), 0}},
    };
    for (const auto& c : cases) {
        const cdouble q = CDiv(c.a, c.b);
        if (std::isnan(c.expected.real())) {
            // A NaN divisor is floored like a tiny one; the NaN still reaches the result through the numerator.
            EXPECT_TRUE(std::isnan(q.real()));
            continue;
        }
        EXPECT_NEAR(q.real(), c.expected.real(), 1e-12 * std::abs(c.expected)) << c.a << "/" << c.b;
        EXPECT_NEAR(q.imag(), c.expected.imag(), 1e-12 * std::abs(c.expected) + 1e-15) << c.a << "/" << c.b;
    }
    // Just above the floor's reach the true quotient comes back.
    const cdouble b(3.2e-6, 0);
    EXPECT_NEAR(CDiv(1, b).real(), 1 / 3.2e-6, 1e-3);
}

TEST(ComplexMath, ProductAndMagnitude) {
    EXPECT_EQ(CMul({1, 2}, {3, 4}), cdouble(-5, 10));
    EXPECT_EQ(CMul({0, 1}, {0, 1}), cdouble(-1, 0));
    EXPECT_EQ(CMag({3, -4}), 5.0);
    EXPECT_EQ(CMag({0, 0}), 0.0);
}

TEST(ComplexMath, SquareRootOrderIsFixed) {
    struct Case {
        cdouble z, first;
    };
    const Case cases[] = {
        {{3, 4}, {2, 1}},   {{3, -4}, {2, -1}}, {{-3, 4}, {1, 2}}, {{-3, -4}, {1, -2}},
        {{4, 0}, {2, 0}},   {{-4, 0}, {0, 2}},  {{0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        const CRoots r = CSqrt(c.z);
        EXPECT_NEAR(r.first.real(), c.first.real(), 1e-12) << c.z;
        EXPECT_NEAR(r.first.imag(), c.first.imag(), 1e-12) << c.z;
        EXPECT_EQ(r.second, -r.first) << c.z;
        const cdouble sq = CMul(r.first, r.first);
        EXPECT_NEAR(std::abs(sq - c.z), 0, 1e-12) << c.z;
    }
    // Tiny real parts whose squares underflow still give finite roots.
    const CRoots tiny = CSqrt({-1e-170, 1e-170});
    EXPECT_TRUE(std::isfinite(tiny.first.real()) && std::isfinite(tiny.first.imag()));
}

TEST(ComplexMath, PhaseInDegrees) {
    struct Case {
        cdouble z;
        float deg;
    };
    const Case cases[] = {
        {{1, 1}, 45},     {{-1, 1}, 135}, {{-1, -1}, -135}, {{-1, 0}, 180}, {{0, 0}, 0},
        {{1, -1}, -45},   {{-2, -0.0}, 180},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(PhaseDeg(c.z), c.deg) << c.z;
        EXPECT_FLOAT_EQ(PhaseDeg(c.z, Profile::Library), c.deg) << c.z;
    }
    // A real part within 1e-9 of zero counts as +1e-9, whatever its sign.
    EXPECT_NEAR(PhaseDeg({-0.0000000005, 1}), 90, 1e-4);
    EXPECT_NEAR(PhaseDeg({-0.0000000005, -1}), -90, 1e-4);
    EXPECT_LT(PhaseDeg({0, 1}), 90.0001f);
    // Lies in (-180, +180]: just below the negative real axis.
    EXPECT_NEAR(PhaseDeg({-1, -1e-6}), -180, 1e-3);
    EXPECT_GT(PhaseDeg({-1, -1e-6}), -180);
}

TEST(ComplexMath, PhaseIsRoundedToSinglePrecisionWithTheProfilesPi) {
    // The angle is rounded to single, scaled by 180 / pi, rounded again; the two profiles' pi differ
    // in the eighth digit, which shows in some single-precision results.
    int differing = 0;
    for (int k = -3140; k <= 3140; k += 7) {
        const double angle = k / 1000.0;
        const cdouble z(std::cos(angle), std::sin(angle));
        const double at = std::atan(z.imag() / z.real());
        const double a = static_cast<float>(z.real() > 0 ? at : at + (z.imag() >= 0 ? 3.14159265 : -3.14159265));
        const double aLib = static_cast<float>(z.real() > 0 ? at : at + (z.imag() >= 0 ? 3.1415927 : -3.1415927));
        const float program = PhaseDeg(z), library = PhaseDeg(z, Profile::Library);
        EXPECT_EQ(program, static_cast<float>(a * 180 / 3.14159265)) << angle;
        EXPECT_EQ(library, static_cast<float>(aLib * 180 / 3.1415927)) << angle;
        differing += program != library;
    }
    EXPECT_GT(differing, 0);
}

TEST(ComplexMath, PolarToRectRoundsEachPartToSingle) {
    const cdouble z = PolarToRect(2, 0.3);
    EXPECT_EQ(z.real(), static_cast<double>(static_cast<float>(2 * std::cos(0.3))));
    EXPECT_EQ(z.imag(), static_cast<double>(static_cast<float>(2 * std::sin(0.3))));
    EXPECT_NE(z.real(), 2 * std::cos(0.3)); // the rounding is really there
    const cdouble j = PolarToRect(1, 3.14159265 / 2);
    EXPECT_NEAR(j.real(), 0, 1e-8);
    EXPECT_EQ(j.imag(), 1.0);
}

TEST(ComplexMath, SwrCapsTheReflectionAt099) {
    struct Case {
        cdouble z;
        double swr;
    };
    const Case cases[] = {
        {{0, 0}, 1}, {{1, 0}, 199}, {{0, -1}, 199}, {{0.99, 0}, 199}, {{5, 5}, 199}, {{0.5, 0}, 3}, {{0, 1.0 / 3}, 2},
    };
    for (const auto& c : cases) EXPECT_NEAR(CalcSWR(c.z), c.swr, 1e-9) << c.z;
}

TEST(ComplexMath, LogarithmsHaveTheProfilesFloor) {
    struct Case {
        double x, program, library;
    };
    const Case cases[] = {
        {-5, -11, -10}, {0, -11, -10}, {1e-12, -11, -10}, {1e-11, -11, -10}, {1e-10, -10, -10},
        {1, 0, 0},      {1000, 3, 3},  {0.5, std::log10(0.5), std::log10(0.5)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Log10(c.x), c.program, 1e-12) << c.x;
        EXPECT_NEAR(Log10(c.x, Profile::Library), c.library, 1e-12) << c.x;
    }
    EXPECT_NEAR(MagdB({0, 0}), -220, 1e-9);
    EXPECT_NEAR(MagdB({0, 0}, Profile::Library), -200, 1e-9);
    EXPECT_NEAR(MagdB({1, 0}), 0, 1e-12);
    EXPECT_NEAR(MagdB({0, -0.1}), -20, 1e-12);
    EXPECT_NEAR(MagdB({3, 4}), 20 * std::log10(5.0), 1e-12);
}

} // namespace
