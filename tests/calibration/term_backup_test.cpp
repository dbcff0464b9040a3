#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "calibration/cal_engine.h"
#include "testsupport/fakes.h"

namespace tam {
namespace {

class TermBackupTest : public ::testing::Test {
protected:
    void SetUp() override { ts.s.InitGlobals(); }
    DataModel& m() { return ts.m(); }
    void SetPlan(int points, double start, double stop) {
        m().Plan.NumPoints = points;
        m().Plan.StartFreq = start;
        m().Plan.StopFreq = stop;
        m().Plan.StepFreq = (stop - start) / (points - 1);
    }
    // Every term of the plan in force from a function of (term, frequency).
    void FillTerms(const std::function<cdouble(int, double)>& fn) {
        for (int term = 0; term < kNumTerms; ++term)
            for (int k = 0; k < m().Plan.NumPoints; ++k)
                m().Terms.Term(term)[k] = fn(term, m().Plan.StartFreq + k * m().Plan.StepFreq);
    }
    // Largest relative distance between the live terms and the function on the plan in force.
    double MaxError(const std::function<cdouble(int, double)>& fn) {
        double e = 0;
        for (int term = 0; term < kNumTerms; ++term)
            for (int k = 0; k < m().Plan.NumPoints; ++k) {
                const cdouble want = fn(term, m().Plan.StartFreq + k * m().Plan.StepFreq);
                const double d = std::abs(m().Terms.Term(term)[k] - want) / std::max(1.0, std::abs(want));
                if (!(d <= e)) e = d; // NaN counts as the largest error
            }
        return e;
    }
    test::TestSession ts;
    CalibrationEngine eng{ts.s};
};

// Terms linear in frequency: a natural cubic spline reproduces them exactly.
cdouble Linear(int term, double f) { return {0.1 * term - 0.3 + 1e-10 * f * (term % 5 + 1), 0.5 - 2e-11 * f * term}; }
// Smooth terms, as real error terms are.
cdouble Smooth(int term, double f) { return std::polar(0.2 + 0.01 * term, -2 * M_PI * f * (1e-9 + term * 1e-11)); }

TEST_F(TermBackupTest, CopyThenRestoreIsTheIdentity) {
    SetPlan(1001, 1e6, 3e9);
    FillTerms(Smooth);
    const ErrorTermSet before = m().Terms;
    eng.CopyTerms();
    EXPECT_EQ(m().Terms.SavedNumPoints, 1001);
    EXPECT_EQ(m().Terms.SavedStartFreq, 1e6);
    EXPECT_EQ(m().Terms.SavedStopFreq, 3e9);
    SetPlan(51, 2e9, 2.5e9);
    FillTerms(Linear);
    EXPECT_TRUE(eng.RestoreTerms());
    EXPECT_EQ(m().Plan.NumPoints, 1001);
    EXPECT_EQ(m().Plan.StartFreq, 1e6);
    EXPECT_EQ(m().Plan.StopFreq, 3e9);
    EXPECT_EQ(m().Plan.StepFreq, (3e9 - 1e6) / 1000);
    for (int term = 0; term < kNumTerms; ++term)
        for (int k = 0; k < 1001; ++k) ASSERT_EQ(m().Terms.Term(term)[k], before.Term(term)[k]) << term << " " << k;
    // The high-band factors follow the restored plan: 1 below 2 GHz, the stored tables above.
    EXPECT_EQ(m().Terms.HiBandCorrFwd[0], cdouble(1));
    EXPECT_EQ(m().Terms.HiBandCorrRev[666], cdouble(1));
    EXPECT_EQ(m().Terms.HiBandCorrFwd[667], cdouble(0));
}

// Nothing to restore or re-grid: a calibration loaded without a backup, or none at all. The terms
// and the plan stay, and the correction is switched off rather than applied to another plan.
TEST_F(TermBackupTest, WithoutABackupNothingIsTouchedAndTheCalibrationIsDropped) {
    for (bool regrid : {false, true}) {
        SCOPED_TRACE(regrid);
        ts.s.InitGlobals();
        ASSERT_EQ(m().Terms.SavedNumPoints, 0);
        SetPlan(201, 1e6, 2e9);
        FillTerms(Smooth);
        m().Cal.CalOn = m().Cal.FullCalOn = m().Cal.S11CalOn = true;
        const ErrorTermSet before = m().Terms;
        EXPECT_FALSE(regrid ? eng.AllNewTerms() : eng.RestoreTerms());
        EXPECT_EQ(m().Plan.NumPoints, 201);
        EXPECT_EQ(m().Plan.StartFreq, 1e6);
        EXPECT_EQ(MaxError(Smooth), 0);
        EXPECT_FALSE(m().Cal.CalOn || m().Cal.FullCalOn || m().Cal.S11CalOn);
        EXPECT_EQ(ts.shell.StatusPanel(3), "UNCAL");
    }
}

TEST_F(TermBackupTest, RegridOntoTheSamePlanReproducesTheTerms) {
    SetPlan(401, 300000, 6e9);
    FillTerms(Smooth);
    eng.CopyTerms();
    FillTerms([](int, double) { return cdouble(9, 9); });
    EXPECT_TRUE(eng.AllNewTerms());
    EXPECT_LT(MaxError(Smooth), 3e-7); // the spline keeps its ordinates in single precision
}

TEST_F(TermBackupTest, RegridIsExactForLinearTermsAndCloseForSmoothOnes) {
    for (auto* fn : {Linear, Smooth}) {
        SetPlan(10001, 300000, 6e9);
        FillTerms(fn);
        eng.CopyTerms();
        SetPlan(4001, 1e9, 5e9);
        EXPECT_TRUE(eng.AllNewTerms());
        EXPECT_LT(MaxError(fn), fn == Linear ? 3e-7 : 1e-6);
    }
}

TEST_F(TermBackupTest, RegridFollowsOnlyTheBackupAndFillsEveryNewPoint) {
    SetPlan(101, 1e8, 2e9);
    FillTerms(Linear);
    eng.CopyTerms();
    const auto saved = m().Terms.SavedTerms;
    SetPlan(51, 5e8, 1e9);
    eng.AllNewTerms();
    // A second re-grid onto a larger plan starts again from the backup.
    SetPlan(1001, 1e8, 2e9);
    ts.calWindow.progress.clear();
    EXPECT_TRUE(eng.AllNewTerms());
    EXPECT_LT(MaxError(Linear), 3e-7);
    EXPECT_EQ(m().Terms.SavedTerms, saved);
    EXPECT_EQ(m().Terms.SavedNumPoints, 101);
    EXPECT_EQ(ts.calWindow.progress, (std::vector<double>{6, 11, 17, 22, 28, 34, 39, 45, 50, 56, 62, 67, 73, 78,
                                                          84, 90, 95, 100}));
    EXPECT_EQ(m().Terms.HiBandCorrFwd[999], cdouble(1)); // the new plan's, below 2 GHz
}

// A fine plan near 6 GHz: neighbouring frequencies 20 Hz apart are one and the same single.
TEST_F(TermBackupTest, RegridOnAFinePlanStaysFiniteAndSilent) {
    SetPlan(2001, 5.99996e9, 5.99996e9 + 2000 * 20.0);
    FillTerms(Linear);
    eng.CopyTerms();
    SetPlan(1001, 5.99996e9 + 5000, 5.99996e9 + 35000);
    EXPECT_TRUE(eng.AllNewTerms());
    EXPECT_LT(MaxError(Linear), 3e-7);
    EXPECT_TRUE(ts.dialogs.shown.empty());
}

} // namespace
} // namespace tam
