/*
 * Tests the TimeDomain transform from swept reflection data to an impulse and step response, and
 * the spline laid through the step response. The fixture builds a plan of N points on harmonics of
 * one frequency step, writes TDInRe/TDInIm at points 1 to N, runs ComputeTD with a window,
 * termination, order and resistance, and reads TDSpecRe, TDImpulse and TDStepResp back. ComputeTD
 * has to run before TDSplineSetup, and TDSplineSetup before TDSplineValue, because the spline's
 * knots are the step response's samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "graph/time_domain.h"
#include "testsupport/fakes.h"

using namespace tam;

class Transform : public ::testing::Test {
protected:
    Transform() { SetPoints(512); }

    void SetPoints(int32_t n) {
        auto& p = t.m().Plan;
        p.NumPoints = n;
        // StartFreq equal to StepFreq puts point i at i x step: for 512 points that is 11.71875
        // MHz apart, up to exactly 6 GHz.
        p.StartFreq = p.StepFreq = 6e9 / n;
        p.StopFreq = p.StartFreq + (n - 1) * p.StepFreq;
        // Since StopFreq - StartFreq is (n - 1) x step, the span is 1 / step in ns, n / 6: about
        // 85.33 ns for 512 points.
        t.m().TD.TDMaxSpan = float((n - 1) / (p.StopFreq - p.StartFreq) * 1e9);
    }

    // Input a e^(-j 2 pi i k / L) at points 1 to M: a reflection k transform samples late.
    void Delayed(double a, double k) {
        // The transform is twice the point count long, so a delay of k samples turns the phase by
        // 2 pi k / L per point; k need not be whole.
        const int L = 2 * t.m().Plan.NumPoints;
        for (int i = 1; i <= L / 2; ++i) {
            const cdouble z = std::polar(a, -2 * std::numbers::pi * i * k / L);
            td.TDInRe[i] = z.real();
            td.TDInIm[i] = z.imag();
        }
    }

    // The weight the window gave point i, read back from a flat input of 1.
    double Weight(const std::string& window, int order, int i) {
        Delayed(1, 0);
        td.ComputeTD(t.s, window, "Open", order, 0);
        const int M = t.m().Plan.NumPoints;
        // The spectrum holds weight / M at inner points and weight / 2M at points 0 and M, so the
        // factor of 2 at the ends undoes the extra halving.
        return td.TDSpecRe[i] * M * (i == 0 || i == M ? 2 : 1);
    }

    double DcTerm(const std::string& termination, double resistance) {
        td.ComputeTD(t.s, "Rect", termination, 0, resistance);
        // Point 0 carries the dc term at the end scale 1 / 2M, the same as in Weight.
        return td.TDSpecRe[0] * 2 * t.m().Plan.NumPoints;
    }

    test::TestSession t;
    TimeDomain td;
};

TEST_F(Transform, FlatSpectrumIsAnImpulseAtZeroAndAUnitStep) {
    Delayed(1, 0);
    td.ComputeTD(t.s, "Rect", "Open", 0, 0);
    EXPECT_NEAR(td.TDImpulse[0], 1, 1e-12);
    for (int j = 1; j < 1024; ++j) ASSERT_NEAR(td.TDImpulse[j], 0, 1e-12) << j;
    // TDStepResp[k] sums the impulse up to sample k - 1, so a lone impulse at 0 makes every step
    // sample from 1 on equal 1.
    for (int k = 1; k <= 1024; ++k) ASSERT_NEAR(td.TDStepResp[k], 1, 1e-12) << k;
}

TEST_F(Transform, DelayedReflectionStepsAtItsSample) {
    for (int32_t n : {512, 4096}) {
        SCOPED_TRACE(n);
        SetPoints(n);
        Delayed(0.5, 37); // impulse 0.5 at sample 37; the dc term of the line is 0.5 too
        // With a 50 ohm reference, 150 ohm gives (150 - 50) / (150 + 50) = 0.5, the same as the
        // line's dc value.
        td.ComputeTD(t.s, "Rect", "Res", 0, 150);
        for (int j = 0; j < 2 * n; ++j) ASSERT_NEAR(td.TDImpulse[j], j == 37 ? 0.5 : 0, 1e-9) << j;
        EXPECT_NEAR(td.TDStepResp[37], 0, 1e-9);
        // The impulse at sample 37 first shows in step sample 38.
        EXPECT_NEAR(td.TDStepResp[38], 0.5, 1e-9);
        EXPECT_NEAR(td.TDStepResp[2 * n], 0.5, 1e-9);
    }
}

TEST_F(Transform, FastTransformGivesTheDirectSums) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 1; i <= 512; ++i) td.TDInRe[i] = u(rng), td.TDInIm[i] = u(rng);
    td.ComputeTD(t.s, "RaisedCos", "Auto", 0, 0);
    const int L = 1024, M = 512;
    // Every 37th sample is checked against the direct cosine and sine sum over points 0 to M of
    // the windowed spectrum.
    for (int j = 0; j < L; j += 37) {
        double sum = 0;
        for (int i = 0; i <= M; ++i) {
            const double a = 2 * std::numbers::pi * i * j / L;
            sum += std::cos(a) * td.TDSpecRe[i] + std::sin(a) * td.TDSpecIm[i];
        }
        ASSERT_NEAR(td.TDImpulse[j], sum, 1e-12) << j;
    }
}

TEST_F(Transform, StepOfADcOnlySpectrum) {
    // Everything at dc: a constant impulse response over the whole length, a ramp as the step.
    for (int i = 1; i <= 512; ++i) td.TDInRe[i] = td.TDInIm[i] = 0;
    td.ComputeTD(t.s, "Rect", "Open", 0, 0);
    for (int j = 0; j < 1024; ++j) ASSERT_NEAR(td.TDImpulse[j], 1.0 / 1024, 1e-15);
    EXPECT_NEAR(td.TDStepResp[1024], 1, 1e-12);
    // A dc of 1 spread evenly over 1024 samples makes the step reach half after 512 of them.
    EXPECT_NEAR(td.TDStepResp[512], 0.5, 1e-12);
}

TEST_F(Transform, DcTermPerTermination) {
    Delayed(0, 0);
    EXPECT_EQ(DcTerm("Open", 0), 1);
    EXPECT_EQ(DcTerm("Short", 0), -1);
    EXPECT_EQ(DcTerm("Res", 50), 0);
    EXPECT_EQ(DcTerm("Res", 0), -1);
    EXPECT_NEAR(DcTerm("Res", 1e12), 1, 1e-9);
    td.TDInRe[1] = 0.9, td.TDInRe[2] = 0.8, td.TDInRe[3] = 0.7;
    // Auto fits a parabola through points 1 to 3 and extrapolates to dc as 3y1 - 3y2 + y3: 2.7 -
    // 2.4 + 0.7 = 1.0.
    EXPECT_NEAR(DcTerm("Auto", 0), 1.0, 1e-12);
    td.TDInRe[1] = 0.9, td.TDInRe[2] = 0.5, td.TDInRe[3] = 0.1;
    EXPECT_EQ(DcTerm("Auto", 0), 1) << "the parabola's 1.3 is held to 1";
    td.TDInRe[1] = -0.9, td.TDInRe[2] = -0.5, td.TDInRe[3] = -0.1;
    // Here 3y1 - 3y2 + y3 gives -1.3, which is held to -1.
    EXPECT_EQ(DcTerm("Auto", 0), -1);
    td.TDSpecRe[0] = 0.25;
    EXPECT_EQ(DcTerm("Other", 0), 0.25) << "an unknown termination leaves the work copy";
}

TEST_F(Transform, ResistiveTerminationOfMinus50OhmKeepsTheResponseFinite) {
    Delayed(0.5, 37);
    td.TDInRe[1] = 0.9, td.TDInRe[2] = 0.8, td.TDInRe[3] = 0.7;
    // At -50 ohm, (R - 50) / (R + 50) has a zero denominator, and the expected 1.0 is the parabola
    // through 0.9, 0.8 and 0.7.
    EXPECT_NEAR(DcTerm("Res", -50), 1.0, 1e-12) << "the dc term follows the data";
    for (int k = 1; k <= 1024; ++k) ASSERT_TRUE(std::isfinite(td.TDStepResp[k])) << k;
}

TEST_F(Transform, WindowWeights) {
    EXPECT_EQ(Weight("Rect", 0, 512), 1);
    EXPECT_EQ(Weight("RaisedCos", 0, 0), 1);
    EXPECT_NEAR(Weight("RaisedCos", 0, 512), 0.5 + 0.5 * std::cos(3.14159265 / 4), 1e-12);
    EXPECT_NEAR(Weight("RaisedCos", 0, 512), 0.8536, 1e-4);
    EXPECT_NEAR(Weight("KaiserB", 1, 0), 1, 1e-12);
    // At the last point the order 1 weight is BesselI0(0) / BesselI0(1), with BesselI0(0) being 2
    // as asserted below.
    EXPECT_NEAR(Weight("KaiserB", 1, 512), 2 / 2.2661, 1e-4);
    EXPECT_NEAR(Weight("KaiserB", 10, 512), 0.00071, 1e-5);
    EXPECT_EQ(TimeDomain::BesselI0(0), 2);
    EXPECT_NEAR(TimeDomain::BesselI0(1), 2.2660658, 1e-7);
    EXPECT_EQ(TimeDomain::Factorial(0), 1);
    EXPECT_EQ(TimeDomain::Factorial(20), 2432902008176640000.0);
}

TEST_F(Transform, SplinePassesThroughTheKnots) {
    Delayed(0.5, 100);
    td.ComputeTD(t.s, "KaiserB", "Auto", 5, 0);
    td.TDSplineSetup(t.s);
    // D is the knot spacing in seconds: 85.33 ns / 1023, about 83.4 ps; knot j lies at (j - 1) x D
    // - 5 ns.
    const double D = double(t.m().TD.TDMaxSpan) * 1e-9 / (2 * 512 - 1);
    for (int j : {1, 2, 50, 101, 102, 700, 1024})
        EXPECT_NEAR(td.TDSplineValue(t.s, (j - 1) * D - 5e-9), td.TDStepResp[j], 1e-12) << j;
    // Between two knots a value between their neighbours; beyond the ends the end cubics.
    const double mid = td.TDSplineValue(t.s, 600.5 * D - 5e-9);
    EXPECT_NEAR(mid, (td.TDStepResp[601] + td.TDStepResp[602]) / 2, 1e-3);
    EXPECT_TRUE(std::isfinite(td.TDSplineValue(t.s, -1e-6)));
    EXPECT_TRUE(std::isfinite(td.TDSplineValue(t.s, 1e-6)));
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST_F(Transform, ZeroSpanTakenAsTenNanoseconds) {
    t.m().TD.TDMaxSpan = 0;
    Delayed(1, 3);
    td.ComputeTD(t.s, "Rect", "Open", 0, 0);
    td.TDSplineSetup(t.s);
    EXPECT_EQ(t.m().TD.TDMaxSpan, 10.0f);
    // With the span taken as 10 ns, knot 4 lies at 3 x 10 / 1023 ns - 5 ns.
    EXPECT_NEAR(td.TDSplineValue(t.s, 10e-9 / 1023 * 3 - 5e-9), td.TDStepResp[4], 1e-12);
}

TEST_F(Transform, PlanWithoutTimeDomainPointCountHasNoSpline) {
    Delayed(1, 3);
    td.ComputeTD(t.s, "Rect", "Open", 0, 0);
    td.TDSplineSetup(t.s);
    t.m().Plan.NumPoints = 1000; // changed after the transform
    td.TDSplineSetup(t.s);
    // With 1000 points the spline is not built, so any time reads 0.
    EXPECT_EQ(td.TDSplineValue(t.s, 1e-9), 0);
    EXPECT_TRUE(t.dialogs.shown.empty());
    // The transform itself falls back to 2048 samples.
    td.ComputeTD(t.s, "Rect", "Open", 0, 0);
    EXPECT_NEAR(td.TDStepResp[2048], 1, 1e-9);
}

// The library's knots lie 1 / (2048 x StepFreq) apart from -5 ns, the times of the transform's
// samples, whatever the point count.
TEST(TransformLibrary, FirstThousandPointsAndKnotsFromTheStep) {
    // With the library profile, knots are spaced 1 / (2048 x 5 MHz), about 97.7 ps, whatever
    // NumPoints says.
    test::TestSession t(Profile::Library);
    t.m().Plan.NumPoints = 101;
    t.m().Plan.StepFreq = 5e6;
    TimeDomain td;
    // The input is written at 1024 points, not 101, and the 2048-sample step below depends on
    // that.
    for (int i = 1; i <= 1024; ++i) td.TDInRe[i] = 1, td.TDInIm[i] = 0;
    td.ComputeTD(t.s, "Rect", "Open", 0, 0);
    EXPECT_NEAR(td.TDImpulse[0], 1, 1e-12);
    EXPECT_NEAR(td.TDStepResp[2048], 1, 1e-12);
    td.TDSplineSetup(t.s);
    for (int j : {1, 100, 2048})
        EXPECT_NEAR(td.TDSplineValue(t.s, (j - 1) / (2048 * 5e6) - 5e-9), td.TDStepResp[j], 1e-12) << j;
}
