#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/cspline.h"
#include "services/spline_error_box.h"

using namespace tam;

namespace {

struct Spline : ::testing::Test {
    ScriptedDialogs dialogs;
    CSplineObject sp{SplineDataErrorBox(dialogs)};

    void Fill(const std::vector<std::pair<double, double>>& pts) {
        sp.init();
        for (auto [x, y] : pts) sp.XYAdd(x, y);
        sp.DoCoeffs();
    }
    double At(double x) { return sp.GetY(x).value(); }
};

TEST_F(Spline, NaturalSplineThroughThreePoints) {
    Fill({{0, 0}, {1, 1}, {2, 0}});
    const std::pair<double, double> cases[] = {{0, 0}, {1, 1}, {2, 0}, {0.5, 0.6875}, {1.5, 0.6875}};
    for (auto [x, y] : cases) EXPECT_NEAR(At(x), y, 1e-12) << x;
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Spline, TwoPointsGiveTheStraightLineAndExtrapolate) {
    Fill({{0, 0}, {10, 5}});
    EXPECT_NEAR(At(4), 2, 1e-12);
    EXPECT_NEAR(At(12), 6, 1e-12);
    EXPECT_NEAR(At(-2), -1, 1e-12);
}

TEST_F(Spline, ExactOnPiecewiseCubicDataWithNaturalEnds) {
    // The spline through (0, 0), (1, 1), (2, 0) is 1.5 x - 0.5 x^3 on [0, 1], mirrored about 1. Its
    // samples on a finer grid give the same curve back: a natural spline is unique.
    const auto s = [](double x) {
        const double t = x <= 1 ? x : 2 - x;
        return 1.5 * t - 0.5 * t * t * t;
    };
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= 8; ++i) pts.push_back({i * 0.25, s(i * 0.25)});
    Fill(pts);
    for (double x = 0; x <= 2; x += 0.05) EXPECT_NEAR(At(x), s(x), 1e-7) << x; // ordinates are singles
    // Exact on a line, at any point spacing and outside the data.
    Fill({{0, 1}, {0.3, 1.6}, {1.7, 4.4}, {2, 5}, {5, 11}});
    for (double x : {-1.0, 0.1, 1.0, 3.3, 7.0}) EXPECT_NEAR(At(x), 2 * x + 1, 1e-6) << x;
}

TEST_F(Spline, SecondDerivativeIsZeroAtBothEnds) {
    // Samples of (x - 2)^3, whose second derivative is -12 and +12 at the ends of [0, 4].
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= 40; ++i) pts.push_back({i * 0.1, std::pow(i * 0.1 - 2, 3)});
    Fill(pts);
    const double h = 1e-4;
    EXPECT_NEAR((At(0) - 2 * At(h) + At(2 * h)) / (h * h), 0, 0.05);
    const double e = static_cast<float>(4.0);
    EXPECT_NEAR((At(e) - 2 * At(e - h) + At(e - 2 * h)) / (h * h), 0, 0.05);
    // Away from the ends the spline follows the cubic closely.
    for (double x = 1.05; x < 3; x += 0.1) EXPECT_NEAR(At(x), std::pow(x - 2, 3), 1e-4) << x;
}

TEST_F(Spline, EmptyUntilCoefficientsAreComputed) {
    sp.XYAdd(1, 2);
    sp.DoCoeffs(); // one point: nothing to compute
    EXPECT_FALSE(sp.GetY(1).has_value());
    sp.XYAdd(2, 4);
    EXPECT_FALSE(sp.GetY(1).has_value());
    sp.DoCoeffs();
    EXPECT_NEAR(At(1.5), 3, 1e-12);
    sp.XYAdd(3, 0); // a later point invalidates the coefficients
    EXPECT_FALSE(sp.GetY(1.5).has_value());
    sp.init();
    sp.DoCoeffs();
    EXPECT_FALSE(sp.GetY(1.5).has_value());
    EXPECT_EQ(sp.Count(), 0);
}

TEST_F(Spline, AbscissaeAreHeldInSinglePrecision) {
    EXPECT_EQ(static_cast<float>(6000000000.0), static_cast<float>(6000000100.0));
    // Ordinates too: 0.1 comes back as the single nearest to it.
    Fill({{0, 0.1}, {1, 0.1}});
    EXPECT_EQ(At(0), static_cast<double>(0.1f));
}

// Equal abscissae are told once per object, however many values meet them: one object serves one
// computation, its later curves included; the next computation's object tells again.
TEST_F(Spline, EqualAbscissaeAreReportedOncePerObjectAndGiveFiniteValues) {
    // The last two grid points coincide once rounded to single precision.
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 10; ++i) pts.push_back({5.9e9 + i * 1e7, i});
    pts.push_back({5.99e9 + 100, 9.5});
    Fill(pts);
    for (double x = 5.9e9; x < 5.99e9; x += 1e6) EXPECT_TRUE(std::isfinite(At(x))) << x;
    EXPECT_TRUE(dialogs.shown.empty()); // inside the grid the empty interval is never the bracket
    // From the coinciding points on, every value asked for meets the empty interval.
    EXPECT_NEAR(At(6e9), 9.25, 1e-9); // the mean of the two coinciding points
    for (int i = 0; i < 201; ++i) EXPECT_TRUE(std::isfinite(At(5.99e9 + i * 1e5))) << i;
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Cubic Spline Data Error");
    EXPECT_EQ(dialogs.shown[0].title, "CS Computation");
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Information);
    // The next curve through the same object belongs to the same computation.
    Fill({{1, 1}, {1, 2}});
    EXPECT_NEAR(At(1), 1.5, 1e-12);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    // A later computation's object tells again, once.
    CSplineObject next{SplineDataErrorBox(dialogs)};
    next.XYAdd(1, 1);
    next.XYAdd(1, 2);
    next.DoCoeffs();
    for (double x : {0.0, 1.0, 2.0}) EXPECT_NEAR(next.GetY(x).value(), 1.5, 1e-12);
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

TEST_F(Spline, InteriorDuplicatesKeepTheRestOfTheCurveFinite) {
    Fill({{0, 0}, {1, 1}, {1, 1}, {2, 4}, {3, 9}});
    for (double x = -0.5; x <= 3.5; x += 0.25) EXPECT_TRUE(std::isfinite(At(x))) << x;
    EXPECT_NEAR(At(2), 4, 1e-12);
    EXPECT_NEAR(At(0), 0, 1e-12);
    EXPECT_TRUE(dialogs.shown.empty()); // the empty interval is never the bracket
    // Without anyone to tell the object still works.
    CSplineObject quiet;
    quiet.XYAdd(1, 1);
    quiet.XYAdd(1, 3);
    quiet.DoCoeffs();
    EXPECT_EQ(quiet.GetY(0).value(), 2);
}

TEST_F(Spline, PointsBeyondTheStorageAreDropped) {
    sp.init();
    for (int i = 0; i < kMaxPoints + 5; ++i) sp.XYAdd(i, 2 * i);
    EXPECT_EQ(sp.Count(), kMaxPoints);
    sp.DoCoeffs();
    EXPECT_NEAR(At(kMaxPoints - 1.5), 2 * (kMaxPoints - 1.5), 1e-6);
}

} // namespace
