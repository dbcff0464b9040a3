// The enhanced isolation model: leakage that depends linearly on the raw reflections at the two
// ports is recovered exactly by the closed-form fits, the refinement above 100 MHz only improves
// an inconsistent fit, and the vertex search keeps its divisions finite.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration/cal_engine.h"
#include "calibration/isolation_model.h"
#include "testsupport/fakes.h"

namespace tam {
namespace {

// Coefficients of a leakage model at one point.
struct Leak {
    cdouble c0, p1, p2;
    cdouble At(cdouble g1, cdouble g2) const { return c0 + p1 * g1 + p2 * g2; }
};

class IsoModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ts.s.InitGlobals();
        m().Plan.NumPoints = 3;
        m().Plan.StartFreq = 50e6;
        m().Plan.StepFreq = 50e6; // points at 50, 100 and 150 MHz
        m().Cal.EnhIso = 1;
    }
    DataModel& m() { return ts.m(); }

    // Raw reflections of the standards at point index k: distinct, as an error box leaves them;
    // shape picks another set (by default the point's own).
    void SetReflections(int k, int shape = -1) {
        const double x = 0.1 * ((shape < 0 ? k : shape) + 1);
        e.LoadP1[k] = {0.05 + x, 0.02};
        e.LoadP2[k] = {-0.03, 0.04 - x};
        e.ShortP1[k] = {-0.9, 0.2 + x};
        e.ShortP2[k] = {-0.85 + x, -0.25};
        e.OpenP1[k] = {0.8, -0.3 + x};
        e.OpenP2[k] = {0.75 - x, 0.35};
    }

    // Every leakage reading of every state as the two models predict, with the load-step leakage
    // where the load steps leave it.
    void SetLeakage(int k, const Leak& fwd, const Leak& rev) {
        auto both = [&](CVec& f, CVec& r, cdouble g1, cdouble g2) {
            f[k] = fwd.At(g1, g2);
            r[k] = rev.At(g1, g2);
        };
        both(e.LeakFwdShort, e.LeakRevShort, e.ShortP1[k], e.ShortP2[k]);
        both(e.LeakFwdOpen, e.LeakRevOpen, e.OpenP1[k], e.OpenP2[k]);
        both(e.LeakFwdSO, e.LeakRevSO, e.ShortP1[k], e.OpenP2[k]);
        both(e.LeakFwdOS, e.LeakRevOS, e.OpenP1[k], e.ShortP2[k]);
        both(e.LeakFwdLS, e.LeakRevLS, e.LoadP1[k], e.ShortP2[k]);
        both(e.LeakFwdSL, e.LeakRevSL, e.ShortP1[k], e.LoadP2[k]);
        both(m().Terms.IsoFwd0, m().Terms.IsoRev0, e.LoadP1[k], e.LoadP2[k]);
    }

    void SetModel(int k, const Leak& fwd, const Leak& rev) {
        ErrorTermSet& t = m().Terms;
        t.IsoFwd0[k] = fwd.c0;
        t.IsoFwdP1[k] = fwd.p1;
        t.IsoFwdP2[k] = fwd.p2;
        t.IsoRev0[k] = rev.c0;
        t.IsoRevP1[k] = rev.p1;
        t.IsoRevP2[k] = rev.p2;
        e.LeakFwdLoad[k] = fwd.At(e.LoadP1[k], e.LoadP2[k]);
        e.LeakRevLoad[k] = rev.At(e.LoadP1[k], e.LoadP2[k]);
    }

    static Leak FwdAt(int k) { return {{1e-4 * (k + 1), -2e-4}, {3e-5, 1e-5 * k}, {-2e-5, 4e-5}}; }
    static Leak RevAt(int k) { return {{-5e-5, 7e-5}, {1.5e-5, -1e-5}, {2e-5 * (k + 1), 6e-6}}; }

    void ExpectModel(int k, const Leak& fwd, const Leak& rev, double tol) {
        const ErrorTermSet& t = m().Terms;
        EXPECT_LE(std::abs(t.IsoFwd0[k] - fwd.c0), tol) << "point index " << k;
        EXPECT_LE(std::abs(t.IsoFwdP1[k] - fwd.p1), tol) << "point index " << k;
        EXPECT_LE(std::abs(t.IsoFwdP2[k] - fwd.p2), tol) << "point index " << k;
        EXPECT_LE(std::abs(t.IsoRev0[k] - rev.c0), tol) << "point index " << k;
        EXPECT_LE(std::abs(t.IsoRevP1[k] - rev.p1), tol) << "point index " << k;
        EXPECT_LE(std::abs(t.IsoRevP2[k] - rev.p2), tol) << "point index " << k;
    }

    test::TestSession ts;
    CalibrationEngine e{ts.s};
};

TEST_F(IsoModelTest, TwelveTermFitsRecoverLinearLeakageExactlyBelowAndAboveTheRefinementLimit) {
    for (const bool insertable : {true, false}) {
        SCOPED_TRACE(insertable ? "insertable" : "non-insertable");
        for (int k = 0; k < 3; ++k) {
            SetReflections(k);
            SetLeakage(k, FwdAt(k), RevAt(k));
            const cdouble loadFwd = m().Terms.IsoFwd0[k], loadRev = m().Terms.IsoRev0[k];
            if (insertable) {
                e.IsoModelIns(k + 1);
                // The insertable fit keeps the loads reading for its residual.
                EXPECT_EQ(e.LeakFwdLoad[k], loadFwd);
                EXPECT_EQ(e.LeakRevLoad[k], loadRev);
            } else {
                e.IsoModelNonIns(k + 1);
            }
            ExpectModel(k, FwdAt(k), RevAt(k), 1e-15);
        }
    }
}

TEST_F(IsoModelTest, S11S21FitRecoversForwardLeakageAndKeepsTheLoadReading) {
    for (int k = 0; k < 3; ++k) {
        SetReflections(k);
        const Leak fwd{FwdAt(k).c0, FwdAt(k).p1, {}};
        SetLeakage(k, fwd, RevAt(k));
        const cdouble loadFwd = m().Terms.IsoFwd0[k];
        const cdouble revBefore = m().Terms.IsoRev0[k];
        e.IsoModelS11S21(k + 1);
        EXPECT_LT(std::abs(m().Terms.IsoFwd0[k] - fwd.c0), 1e-15);
        EXPECT_LT(std::abs(m().Terms.IsoFwdP1[k] - fwd.p1), 1e-15);
        EXPECT_EQ(m().Terms.IsoFwdP2[k], loadFwd);
        EXPECT_EQ(m().Terms.IsoRev0[k], revBefore); // no reverse model
    }
}

TEST_F(IsoModelTest, ZeroLeakageGivesAZeroModel) {
    for (int k = 0; k < 3; ++k) {
        SetReflections(k);
        SetLeakage(k, {}, {});
        e.IsoModelIns(k + 1);
        ExpectModel(k, {}, {}, 0.0);
        e.IsoModelNonIns(k + 1);
        ExpectModel(k, {}, {}, 0.0);
    }
}

TEST_F(IsoModelTest, UnmeasuredStandardsGiveZeroSlopesNotFailures) {
    // Nothing measured: every reflection equal, every leakage zero but the loads.
    m().Terms.IsoFwd0[0] = {1e-4, 0};
    m().Terms.IsoRev0[0] = {0, -1e-4};
    e.IsoModelIns(1);
    EXPECT_EQ(m().Terms.IsoFwdP1[0], cdouble{});
    EXPECT_EQ(m().Terms.IsoFwdP2[0], cdouble{});
    EXPECT_EQ(m().Terms.IsoFwd0[0], cdouble(1e-4, 0));
    EXPECT_EQ(m().Terms.IsoRev0[0], cdouble(0, -1e-4));
}

// Readings no linear model fits. The closed form puts the model through one state; the
// refinement (strictly above 100 MHz) spreads the mismatch and never makes it worse.
TEST_F(IsoModelTest, RefinementRunsOnlyAbove100MHzAndOnlyLowersTheResidual) {
    for (const char* kind : {kIsoInsertable, kIsoNonInsertable}) {
        SCOPED_TRACE(kind);
        const bool ins = std::string(kind) == kIsoInsertable;
        for (int k = 0; k < 3; ++k) {
            SetReflections(k, 1);
            SetLeakage(k, FwdAt(1), RevAt(1)); // the same readings at every point
            e.LeakFwdSO[k] += cdouble(3e-5, -2e-5);
            e.LeakRevOpen[k] += cdouble(-1e-5, 2.5e-5);
            e.LeakFwdOS[k] += cdouble(2e-5, 1e-5);
            e.LeakRevSL[k] += cdouble(1e-5, -3e-5);
        }
        // Point 1 (50 MHz) and point 2 (exactly 100 MHz) keep the closed form: identical models.
        // Point 3 (150 MHz) is refined from the same closed form.
        std::array<double, 3> residual{};
        for (int k = 0; k < 3; ++k) {
            ins ? e.IsoModelIns(k + 1) : e.IsoModelNonIns(k + 1);
            residual[k] = e.IsoResidual(k + 1, kind);
        }
        const ErrorTermSet& t = m().Terms;
        EXPECT_EQ(t.IsoFwdP1[0], t.IsoFwdP1[1]);
        EXPECT_EQ(t.IsoRev0[0], t.IsoRev0[1]);
        EXPECT_EQ(residual[0], residual[1]);
        EXPECT_GT(residual[0], 5e-6);
        EXPECT_LT(residual[2], residual[1]);
        EXPECT_NE(t.IsoFwdP1[2], t.IsoFwdP1[1]);
    }
}

TEST_F(IsoModelTest, RefinementNeverMovesAnExactlyZeroCell) {
    // Real readings: every closed-form coefficient is real, so the imaginary cells start at 0 and
    // their three trial values are all 0; the floored vertex is 0 again.
    for (int k = 0; k < 3; ++k) {
        e.LoadP1[k] = 0.05;
        e.LoadP2[k] = -0.03;
        e.ShortP1[k] = -0.9;
        e.ShortP2[k] = -0.85;
        e.OpenP1[k] = 0.8;
        e.OpenP2[k] = 0.75;
        SetLeakage(k, {1e-4, 3e-5, -2e-5}, {-5e-5, 1.5e-5, 2e-5});
        e.LeakFwdSO[k] += 4e-5; // inconsistent, so the refinement runs
        e.LeakRevOS[k] -= 3e-5;
    }
    e.IsoModelNonIns(3);
    const ErrorTermSet& t = m().Terms;
    for (const CVec* v : {&t.IsoFwd0, &t.IsoFwdP1, &t.IsoFwdP2, &t.IsoRev0, &t.IsoRevP1, &t.IsoRevP2}) {
        EXPECT_EQ((*v)[2].imag(), 0.0);
        EXPECT_TRUE(std::isfinite((*v)[2].real()));
    }
}

TEST_F(IsoModelTest, ResidualKindIsCaseSensitive) {
    SetReflections(0);
    SetLeakage(0, FwdAt(0), RevAt(0));
    SetModel(0, FwdAt(0), RevAt(0));
    e.LeakFwdShort[0] += 1e-4; // only the insertable states see this
    e.LeakFwdSL[0] += 3e-4;    // only the non-insertable states see this
    const double ins = e.IsoResidual(1, "insertable");
    const double other = e.IsoResidual(1, "Insertable");
    EXPECT_NEAR(ins, 1e-4 / 8, 1e-12);
    EXPECT_NEAR(other, 3e-4 / 8, 1e-12);
    EXPECT_EQ(other, e.IsoResidual(1, kIsoNonInsertable));
}

TEST(ParabolaVertex, SimpleCasesAndFlooredDivisions) {
    struct Case {
        double x1, x2, x3, y1, y2, y3, xv, yv;
    };
    const Case cases[] = {
        {0, 1, 2, 1, 0, 1, 1, 0},            // y = (x - 1)^2
        {1, 2, 4, 13, 7, 7, 3, 5},           // y = 2 (x - 3)^2 + 5
        {-1, 0, 1, 0, 1, 0, 0, 1},           // y = 1 - x^2, a maximum
        {0, 0, 0, 0, 0, 0, 0, 0},            // a zero cell's trials: d and a floored, vertex 0
    };
    for (const Case& c : cases) {
        double xv = -1, yv = -1;
        ParabolaVertex(c.x1, c.x2, c.x3, c.y1, c.y2, c.y3, xv, yv);
        EXPECT_NEAR(xv, c.xv, 1e-12) << c.x1 << " " << c.x2 << " " << c.x3;
        EXPECT_NEAR(yv, c.yv, 1e-12) << c.x1 << " " << c.x2 << " " << c.x3;
    }
    // Three points on y = x: a is 0, floored to -1e-21, and b = 1 puts the vertex at 5e20.
    double xv = 0, yv = 0;
    ParabolaVertex(0, 1, 2, 0, 1, 2, xv, yv);
    EXPECT_DOUBLE_EQ(xv, 5e20);
}

} // namespace
} // namespace tam
