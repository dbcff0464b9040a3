#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/complex_math.h"
#include "model/ref_plane.h"

using namespace tam;

namespace {

class RefPlane : public ::testing::Test {
  protected:
    SweepPlan plan;
    void SetUp() override {
        plan.StartFreq = 1e6;
        plan.StepFreq = 1e6;
        plan.NumPoints = 101;
    }
    // The value at the given phase (degrees) and magnitude.
    static cdouble At(double mag, double deg) { return std::polar(mag, deg * M_PI / 180); }
};

TEST_F(RefPlane, ZeroDelayReturnsTheInputInEveryQuadrant) {
    for (double deg : {0.0, 30.0, 90.0, 135.0, 179.0, -30.0, -90.0, -135.0, -179.0}) {
        const cdouble v = At(0.7, deg);
        EXPECT_NEAR(std::abs(ApplyRefPlane(plan, v, 0, 5) - v), 0, 1e-6) << deg;
    }
}

TEST_F(RefPlane, RotatesByMinus360FTimesDelay) {
    // Point 11 lies at 11 MHz; a delay of -10 ns turns the phase by +39.6 degrees.
    const double f = 11e6, delay = -10e-9;
    const cdouble v = At(0.5, 20);
    const cdouble expect = v * std::polar(1.0, -2 * M_PI * f * delay);
    EXPECT_NEAR(std::abs(ApplyRefPlane(plan, v, delay, 11) - expect), 0, 1e-6);
    EXPECT_NEAR(CMag(ApplyRefPlane(plan, v, delay, 11)), 0.5, 1e-12);
}

TEST_F(RefPlane, PhaseIsFoldedIntoPlusMinus180) {
    // At 1 MHz (point 1) a delay of -1 us adds 360 degrees: 360 + 0 folds back to 0.
    EXPECT_NEAR(std::abs(ApplyRefPlane(plan, At(1, 0), -2e-6, 1) - At(1, 0)), 0, 1e-6); // 720
    // 10 + 180 = 190 becomes -170.
    const cdouble r = ApplyRefPlane(plan, At(1, 10), -0.5e-6, 1);
    EXPECT_NEAR(PhaseDeg(r), -170, 1e-4);
    // Large turns in both directions keep the magnitude and land on the same phase mod 360.
    for (double delay : {-123.4567e-6, 98.7654e-6}) {
        const cdouble v = At(0.3, -60);
        const cdouble expect = v * std::polar(1.0, -2 * M_PI * 1e6 * delay);
        EXPECT_NEAR(std::abs(ApplyRefPlane(plan, v, delay, 1) - expect), 0, 1e-5) << delay;
    }
}

TEST_F(RefPlane, CwModeUsesTheStartFrequencyAtEveryPoint) {
    plan.CWMode = true;
    const cdouble v = At(0.4, 45);
    EXPECT_EQ(ApplyRefPlane(plan, v, -20e-9, 77), ApplyRefPlane(plan, v, -20e-9, 1));
    plan.CWMode = false;
    EXPECT_NE(ApplyRefPlane(plan, v, -20e-9, 77), ApplyRefPlane(plan, v, -20e-9, 1));
}

TEST_F(RefPlane, ZeroValueStaysZero) {
    EXPECT_EQ(ApplyRefPlane(plan, 0, -3e-9, 9), cdouble(0, 0));
}

} // namespace
