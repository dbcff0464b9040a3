/*
 * Checks the kit-standard models against closed-form references: the offset loss factor under its
 * two profiles, the offset line model as a step into a lossy offset impedance cascaded with its
 * termination, and the open, short and load reflections that KitStandardModel builds from a kit
 * port and the sweep plan. The fixture builds a new model on every call, so kit fields and plan
 * fields changed between calls take effect at once. The truth functions from the calibration rig
 * give the reference values.
 */
#include "calibration/standard_models.h"

#include <gtest/gtest.h>

#include <numbers>

#include "calibration/cal_rig.h"
#include "testsupport/fakes.h"

namespace tam {
namespace {

using namespace calrig;

TEST(OffsetModels, LossFactorIsTheTwoWayAttenuationInTheProgramAndOneWayInTheLibrary) {
    struct Case {
        double f, loss, delay;
        Profile profile;
        double expected, tol;
    };
    // The library case is one-way: 0.99940018 is exp(-0.0006), half the program's exponent. Going
    // from 1 GHz to 4 GHz doubles the exponent (0.0012 to 0.0024), so attenuation grows with the
    // square root of frequency. Zero loss or zero delay must give exactly 1.
    for (const Case c : {Case{1e9, 2.0, 30e-12, Profile::Program, std::exp(-0.0012), 1e-15},
                         Case{1e9, 2.0, 30e-12, Profile::Library, 0.99940018, 1e-8},
                         Case{4e9, 2.0, 30e-12, Profile::Program, std::exp(-0.0024), 1e-15},
                         Case{1e9, 0.0, 30e-12, Profile::Program, 1.0, 0},
                         Case{1e9, 2.0, 0.0, Profile::Library, 1.0, 0}}) {
        EXPECT_NEAR(OffsetLossFactor(c.f, c.loss, c.delay, c.profile), c.expected, c.tol) << c.f << " " << c.loss;
    }
}

TEST(OffsetModels, LineWithoutLossPassesTheReflectionUnchanged) {
    // Without loss, the result must equal the input exactly, not just come close.
    EXPECT_EQ(OffsetLineModel(1e9, 0, cdouble(0.3, -0.4)), cdouble(0.3, -0.4));
    // With loss, a matched end shows only the step into the offset's impedance.
    const cdouble step = OffsetLineModel(1e6, 2.0, 0);
    // With a matched end, g = 0, only the step remains. Its impedance 50 + k - jk, with k > 0,
    // makes the real part positive and the imaginary part negative.
    EXPECT_GT(step.real(), 0);
    EXPECT_LT(step.imag(), 0);
}

// The offset's excess impedance k (1 - j) is a step from 50 ohm; a reflection g at the end of the
// offset, referred to the offset's impedance Zc, is the load Zc (1 + g) / (1 - g), which 50 ohm
// sees as (Z - 50) / (Z + 50).
TEST(OffsetModels, LossyLineIsTheStepIntoTheOffsetCascadedWithItsTermination) {
    for (const double f : {300e3, 1e6, 1e8, 1e9, 6e9}) {
        for (const double loss : {0.5, 2.0, 5.0}) {
            // Worked value: at 2 Gohm/s, k is 0.159 ohm at 1 GHz but 530.5 * 0.01732, about 9.19
            // ohm, at 300 kHz. The step therefore grows toward low frequencies.
            const double k = loss * 1e9 / (f * 4 * std::numbers::pi) * std::sqrt(f / 1e9);
            const cdouble zc(50 + k, -k);
            for (const cdouble g : {cdouble(0.3, -0.4), cdouble(-0.9, 0.1), cdouble(0, 0.5), cdouble(0.7, 0.7)}) {
                const cdouble z = zc * (1.0 + g) / (1.0 - g);
                const cdouble expected = (z - 50.0) / (z + 50.0);
                EXPECT_LT(std::abs(OffsetLineModel(f, loss, g) - expected), 1e-9)
                    << f << " Hz, " << loss << " Gohm/s, " << g;
            }
        }
    }
    // A lossless open or short at the end stays one: 1.0031 before the step's transmission was
    // counted (2 Gohm/s at 300 kHz).
    EXPECT_NEAR(std::abs(OffsetLineModel(300e3, 2.0, 1.0)), 1.0, 1e-12);
    // Open and short are the two cases with |g| = 1, where the step's transmission decides whether
    // the magnitude stays at one.
    EXPECT_NEAR(std::abs(OffsetLineModel(300e3, 2.0, -1.0)), 1.0, 1e-12);
}

class KitModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ts.s.InitGlobals();
        KitGridPlan(ts.m().Plan);
    }
    CalKitPort& kit() { return ts.m().P1; }
    // By default the open uses the twelve-term capacitance floor; the one-port floor has to be
    // passed in.
    StandardReflections At(int point, double floor = kOpenCFloorTwelveTerm) {
        const KitStandardModel model(ts.s, kit());
        return model.At(point, SolverFreq(ts.m().Plan, point), floor);
    }
    test::TestSession ts;
};

TEST_F(KitModelTest, LumpedStandardsAreReferredToTheSystemImpedance) {
    kit().ShortL = 20e-12;
    // The same kit is referred to 50 ohm and to 75 ohm. The open and short must keep unit
    // magnitude, and the load must stay exactly zero.
    for (float zo : {50.0f, 75.0f}) {
        ts.m().Emb.SysZo = zo;
        for (int point : {1, 34, 120, 201}) {
            const double f = SolverFreq(ts.m().Plan, point);
            const StandardReflections g = At(point);
            EXPECT_LT(std::abs(g.Open - OpenTruth(kit(), f, zo)), 1e-6) << zo << " " << point;
            EXPECT_LT(std::abs(g.Short - ShortTruth(kit(), f, zo)), 1e-6) << zo << " " << point;
            EXPECT_NEAR(std::abs(g.Open), 1.0, 1e-12);
            EXPECT_NEAR(std::abs(g.Short), 1.0, 1e-12);
            EXPECT_EQ(g.Load, cdouble(0));
        }
    }
}

TEST_F(KitModelTest, IdealKitMeetsTheCapacitanceFloors) {
    kit().OpenC = {0, 0, 0, 0};
    kit().ShortL = 0;
    ts.m().Plan.StartFreq = 1e9;
    // With no inductance the short is exactly -1. The open gets its phase from the floor alone: at
    // 1 GHz the one-port floor gives a phase a thousand times smaller than the twelve-term floor.
    EXPECT_EQ(At(1).Short, cdouble(-1));
    EXPECT_NEAR(std::arg(At(1, kOpenCFloorOnePort).Open), -6.283e-12, 1e-15);
    EXPECT_NEAR(std::arg(At(1, kOpenCFloorTwelveTerm).Open), -6.283e-9, 1e-12);
    EXPECT_NEAR(std::abs(At(1).Open), 1.0, 1e-12);
}

TEST_F(KitModelTest, OffsetDelayAndLossFollowTheLinePhysics) {
    MakeKit(kit(), 1.0);
    double e = 0;
    for (int point = 1; point <= 201; ++point) {
        const double f = SolverFreq(ts.m().Plan, point);
        const StandardReflections g = At(point);
        e = std::max({e, std::abs(g.Open - OpenTruth(kit(), f, 50)), std::abs(g.Short - ShortTruth(kit(), f, 50)),
                      std::abs(g.Load - LoadTruth(f))});
    }
    // This is the same 2e-6 allowance the solver tests use, for kit values held in single
    // precision.
    EXPECT_LT(e, 2e-6);
}

// Ideal open and short behind lossy offsets are passive at every frequency of the band.
TEST_F(KitModelTest, LossyOpenAndShortNeverReflectMoreThanTheyReceive) {
    kit().OpenC = {0, 0, 0, 0};
    kit().ShortL = 0;
    for (const double delay : {10e-12, 30e-12, 100e-12}) {
        for (const double loss : {0.5, 2.0, 5.0}) {
            kit().OpenDelay = kit().ShortDelay = delay;
            kit().OpenLoss = kit().ShortLoss = loss;
            // The kit grid to 6 GHz, then 300 kHz to 30 MHz, where the step is largest.
            for (const double step : {30e6, 148.5e3}) {
                ts.m().Plan.StepFreq = step;
                for (int point = 1; point <= 201; ++point) {
                    const StandardReflections g = At(point);
                    // ASSERT stops at the first active reflection, so one failing band reports
                    // once instead of 201 times.
                    ASSERT_LE(std::abs(g.Open), 1 + 1e-12) << SolverFreq(ts.m().Plan, point) << " " << delay << " " << loss;
                    ASSERT_LE(std::abs(g.Short), 1 + 1e-12) << SolverFreq(ts.m().Plan, point) << " " << delay << " " << loss;
                }
            }
        }
    }
}

TEST_F(KitModelTest, MeasuredDataIsSplinedAndUsedWithoutOffsets) {
    MakeKit(kit(), 1.0);
    kit().ShortOpenOn = true;
    for (int r = 0; r < kKitRows; ++r) {
        const float f = static_cast<float>(KitRowFreq(r));
        // The phase-like imaginary parts rise linearly across the rows. The spline therefore
        // reproduces them exactly between rows, and the offsets MakeKit set must not be applied on
        // top.
        kit().ShortData[r] = {f, -0.99f, static_cast<float>(0.01 * r / 200)};
        kit().OpenData[r] = {f, 0.98f, static_cast<float>(-0.02 * r / 200)};
    }
    // Between the kit's rows: 15 MHz steps from 15.3 MHz.
    ts.m().Plan.StartFreq = 15.3e6;
    ts.m().Plan.StepFreq = 15e6;
    for (int point : {1, 2, 3, 200, 399}) {
        const double f = SolverFreq(ts.m().Plan, point);
        // x is the fractional row position, taking rows as 30 MHz apart from 300 kHz. At 15.3 MHz,
        // x = 0.0025, so the expected short imaginary part is 2.5e-5.
        const double x = (f - 300000) / 30e6 / 200;
        const StandardReflections g = At(point);
        EXPECT_LT(std::abs(g.Short - cdouble(-0.99, 0.01 * x)), 1e-6) << point;
        EXPECT_LT(std::abs(g.Open - cdouble(0.98, -0.02 * x)), 1e-6) << point;
        EXPECT_LT(std::abs(g.Load - LoadTruth(f)), 1e-6) << point;
    }
}

TEST_F(KitModelTest, CWModeModelsEveryPointAtTheStartFrequency) {
    MakeKit(kit(), 1.0);
    ts.m().Plan.StartFreq = 2.4e9;
    ts.m().Plan.CWMode = true;
    const StandardReflections first = At(1);
    for (int point : {2, 100, 201}) {
        const StandardReflections g = At(point);
        // In CW mode every point must equal point 1 exactly, because all points are modelled at
        // the start frequency.
        EXPECT_EQ(g.Open, first.Open);
        EXPECT_EQ(g.Short, first.Short);
        EXPECT_EQ(g.Load, first.Load);
    }
    EXPECT_LT(std::abs(first.Open - OpenTruth(kit(), 2.4e9, 50)), 2e-6);
}

} // namespace
} // namespace tam
