#include <gtest/gtest.h>

#include "model/embed_network.h"
#include "model/spline2.h"

using namespace tam;

namespace {

TEST(Spline2, NaturalSplineThroughThreePointsAndItsRefusals) {
    // (0,0), (1,1), (2,0): the middle second derivative is -3, so the value at 0.5 is
    // 0.5 + (0.125 - 0.5) x (-3) / 6 = 0.6875, and the ends are straight.
    Spline2 sp{{0, 1, 2}, {0, 1, 0}, {}};
    spline2(sp);
    ASSERT_EQ(sp.y2.size(), 3u);
    EXPECT_DOUBLE_EQ(sp.y2[0], 0);
    EXPECT_DOUBLE_EQ(sp.y2[1], -3);
    EXPECT_DOUBLE_EQ(sp.y2[2], 0);
    EXPECT_DOUBLE_EQ(*splint2(sp, 0.5), 0.6875);
    EXPECT_DOUBLE_EQ(*splint2(sp, 1.5), 0.6875);
    EXPECT_DOUBLE_EQ(*splint2(sp, 1), 1);

    Spline2 twin{{1, 1}, {0, 2}, {}};
    spline2(twin);
    EXPECT_FALSE(splint2(twin, 1).has_value()) << "two points at one abscissa";
    Spline2 one{{1}, {3}, {}};
    spline2(one);
    EXPECT_FALSE(splint2(one, 1).has_value());
}

TEST(Spline2, ReproducesAStraightLineOverManyPoints) {
    Spline2 sp;
    for (int i = 0; i < 1001; ++i) {
        sp.x.push_back(1e6 + i * 3e6);
        sp.y.push_back(0.25 - 1e-10 * sp.x.back());
    }
    spline2(sp);
    for (double x : {1e6, 1.2345e9, 2.5e9, 3.001e9})
        EXPECT_NEAR(*splint2(sp, x), 0.25 - 1e-10 * x, 1e-12);
}

class NetworkGrid : public ::testing::Test {
  protected:
    NetworkGrid() {
        InitGlobalsData(m, Profile::Program);
        // Port 1: S11 = 0.1 f/GHz, S21 = 1 - 0.1j f/GHz from 1 to 3 GHz; S12, S22 not in the file.
        EmbedNetworkTable& t = m.Emb.NetTables[0];
        for (int i = 0; i <= 20; ++i) {
            const double f = 1e9 + i * 1e8;
            t.Freq.push_back(f);
            t.S[0].push_back({0.1 * f / 1e9, 0});
            t.S[1].push_back({1, -0.1 * f / 1e9});
        }
        t.Has = {true, true, false, false};
        m.Emb.Port1NetOn = m.Emb.DeEmbedOn = true;
        Plan(11, 1.5e9, 1e8);
    }
    void Plan(int n, double start, double step) {
        m.Plan.NumPoints = n, m.Plan.StartFreq = start, m.Plan.StepFreq = step;
    }
    DataModel m;
};

TEST_F(NetworkGrid, ResamplesOnlyTheCarriedParametersOntoThePlan) {
    m.Emb.Port1NetS12[0] = {0.5, 0.5};
    ASSERT_TRUE(ResampleNetwork(m.Emb, 0, m.Plan));
    for (int p = 1; p <= 11; ++p) {
        const double g = (1.5e9 + (p - 1) * 1e8) / 1e9;
        EXPECT_NEAR(m.Emb.Port1NetS11[p - 1].real(), 0.1 * g, 1e-12);
        EXPECT_NEAR(m.Emb.Port1NetS21[p - 1].imag(), -0.1 * g, 1e-12);
    }
    EXPECT_EQ(m.Emb.Port1NetS12[0], cdouble(0.5, 0.5));
    EXPECT_EQ(m.Emb.Port1NetS22[0], cdouble(0, 0)) << "the start-up thru stays";
    EXPECT_EQ(m.Emb.NetTables[0].GridPoints, 11);
}

TEST_F(NetworkGrid, ASweepOnAnotherPlanResamplesAlsoBeyondTheFile) {
    ASSERT_TRUE(ResampleNetwork(m.Emb, 0, m.Plan));
    // Same plan: nothing to do.
    m.Emb.Port1NetS11[0] = 7;
    EXPECT_EQ(RegridNetworks(m.Emb, m.Plan), (std::array<bool, 2>{false, false}));
    EXPECT_EQ(m.Emb.Port1NetS11[0], cdouble(7));
    // Another plan inside the file: resampled there.
    Plan(3, 1e9, 1e9);
    EXPECT_EQ(RegridNetworks(m.Emb, m.Plan), (std::array<bool, 2>{false, false}));
    EXPECT_NEAR(m.Emb.Port1NetS11[2].real(), 0.3, 1e-12);
    EXPECT_TRUE(m.Emb.Port1NetOn);
    // A plan reaching beyond the file, below and above it: the end intervals carry on (a straight
    // line here), the port stays in use and the plan is reported as beyond the file.
    Plan(3, 0.3e9, 1.5e9);
    EXPECT_EQ(RegridNetworks(m.Emb, m.Plan), (std::array<bool, 2>{true, false}));
    EXPECT_TRUE(m.Emb.Port1NetOn);
    EXPECT_TRUE(m.Emb.DeEmbedOn);
    EXPECT_NEAR(m.Emb.Port1NetS11[0].real(), 0.03, 1e-12);
    EXPECT_NEAR(m.Emb.Port1NetS11[2].real(), 0.33, 1e-12);
    EXPECT_NEAR(m.Emb.Port1NetS21[2].imag(), -0.33, 1e-12);
    EXPECT_EQ(m.Emb.NetTables[0].GridStep, 1.5e9);
    // A table without two rows cannot be resampled: that port leaves the de-embedding.
    m.Emb.NetTables[0].Freq.resize(1);
    Plan(3, 1e9, 1e9);
    EXPECT_EQ(RegridNetworks(m.Emb, m.Plan), (std::array<bool, 2>{false, false}));
    EXPECT_FALSE(m.Emb.Port1NetOn);
    EXPECT_FALSE(m.Emb.DeEmbedOn);
}

TEST_F(NetworkGrid, ArraysFilledWithoutATableAreLeftAlone) {
    m.Emb.Port2NetOn = true;
    m.Emb.Port2NetS11[0] = 0.25; // as the library's own reader fills them
    Plan(5, 1e6, 1e6);
    const auto beyond = RegridNetworks(m.Emb, m.Plan);
    EXPECT_TRUE(beyond[0]);
    EXPECT_FALSE(beyond[1]);
    EXPECT_TRUE(m.Emb.Port2NetOn);
    EXPECT_TRUE(m.Emb.DeEmbedOn);
    EXPECT_EQ(m.Emb.Port2NetS11[0], cdouble(0.25));
}

TEST_F(NetworkGrid, CoverageIsJudgedAtTheTablesSinglePrecisionEnds) {
    EXPECT_TRUE(NetworkCoversPlan(m.Emb.NetTables[0], m.Plan));
    Plan(21, 1e9, 1e8); // exactly the file's range
    EXPECT_TRUE(NetworkCoversPlan(m.Emb.NetTables[0], m.Plan));
    Plan(21, 0.999e9, 1e8);
    EXPECT_FALSE(NetworkCoversPlan(m.Emb.NetTables[0], m.Plan));
    Plan(22, 1e9, 1e8);
    EXPECT_FALSE(NetworkCoversPlan(m.Emb.NetTables[0], m.Plan));
}

} // namespace
