/*
 * Tests RegressionObject, a least-squares polynomial fit of degree 0 to 4 over points added with
 * XYAdd. Coeff reads its coefficients and RegVal its fitted value. Writing Degree clears the
 * stored points, so each test sets the degree before adding data. The tests cover exact recovery
 * of polynomials, a scatter fit, fewer points than the degree needs, rejected degree values and
 * singular systems where the x values coincide.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "model/regression.h"

using namespace tam;

namespace {

double Poly(const std::array<double, 5>& c, double x) {
    // Evaluates c0 + c1·x + … + c4·x⁴ in nested form.
    return c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * c[4])));
}

TEST(Regression, RecoversExactPolynomialsOfEachDegree) {
    const std::array<double, 5> c{1.5, -2, 0.75, 0.3, -0.05};
    for (int degree = 0; degree <= 4; ++degree) {
        std::array<double, 5> truth{};
        // Coefficients above the degree stay 0, so the fit must also give 0 for them.
        for (int i = 0; i <= degree; ++i) truth[i] = c[i];
        RegressionObject r;
        r.Degree(degree);
        // Twelve x values run from -3 to 2.5 in steps of 0.5.
        for (int k = 0; k < 12; ++k) {
            const double x = -3 + 0.5 * k;
            r.XYAdd(x, Poly(truth, x));
        }
        EXPECT_EQ(r.XYCount(), 12);
        for (int i = 0; i <= 4; ++i) EXPECT_NEAR(r.Coeff(i), truth[i], 1e-9) << "degree " << degree << " C" << i;
        // 5.0 lies outside the data, so this also checks extrapolation.
        for (double x : {-4.0, 0.0, 2.2, 5.0}) EXPECT_NEAR(r.RegVal(x), Poly(truth, x), 1e-8) << degree << " at " << x;
    }
}

TEST(Regression, LeastSquaresLineThroughScatter) {
    RegressionObject r;
    r.Degree(1);
    // Symmetric scatter about y = 2x + 1: the fit is the line.
    for (double x : {0.0, 1.0, 2.0, 3.0}) {
        // The ±0.5 offsets at each x cancel, so the residuals of the true line sum to zero.
        r.XYAdd(x, 2 * x + 1 + 0.5);
        r.XYAdd(x, 2 * x + 1 - 0.5);
    }
    EXPECT_NEAR(r.Coeff(0), 1, 1e-12);
    EXPECT_NEAR(r.Coeff(1), 2, 1e-12);
}

TEST(Regression, FewPointsLowerTheDegree) {
    RegressionObject r; // degree 2 from construction
    EXPECT_EQ(r.Degree(), 2);
    EXPECT_EQ(r.XYCount(), 0);
    // With no points every value and coefficient is 0.
    EXPECT_EQ(r.RegVal(3), 0);
    for (int i = -4; i <= 4; ++i) EXPECT_EQ(r.Coeff(i), 0);

    r.XYAdd(4, 9);
    // One point gives the constant 9 at any x.
    EXPECT_NEAR(r.RegVal(-7), 9, 1e-12);
    EXPECT_NEAR(r.RegVal(0), 9, 1e-12);

    r.init();
    r.XYAdd(0, 1);
    r.XYAdd(2, 5);
    // Two points fit the line through them, y = 1 + 2x, even at degree 2, so RegVal(1) is 3.
    EXPECT_EQ(r.Coeff(2), 0);
    EXPECT_NEAR(r.RegVal(1), 3, 1e-12);

    r.XYAdd(1, 3);
    EXPECT_NEAR(r.Coeff(0), 1, 1e-12);
    EXPECT_NEAR(r.Coeff(1), 2, 1e-12);
    EXPECT_NEAR(r.Coeff(-1), 2, 1e-12); // the sign of the exponent is ignored
    EXPECT_NEAR(r.Coeff(2), 0, 1e-12);
    EXPECT_NEAR(r.RegVal(3), 7, 1e-12);
    EXPECT_EQ(r.Coeff(5), 0);
    // The most negative int32, whose magnitude has no int32 value, also gives 0.
    EXPECT_EQ(r.Coeff(std::numeric_limits<int32_t>::min()), 0);
}

TEST(Regression, DegreeWriteDropsPointsAndRejectsBadValues) {
    RegressionObject r;
    r.XYAdd(1, 1);
    r.XYAdd(2, 2);
    // Writing the degree drops the two points already added.
    r.Degree(3);
    EXPECT_EQ(r.XYCount(), 0);
    EXPECT_EQ(r.Degree(), 3);

    r.XYAdd(1, 1);
    for (int bad : {5, -1}) {
        try {
            r.Degree(bad);
            ADD_FAILURE() << bad;
        } catch (const ObjectError& e) {
            EXPECT_EQ(e.Number, 6000);
            EXPECT_EQ(e.Source, "RegressionObject");
            EXPECT_EQ(std::string(e.what()),
                      std::to_string(bad) + " is an invalid property value! Use 0<= Degree <= 4");
        }
    }
    // A rejected write keeps both the old degree and the stored point.
    EXPECT_EQ(r.Degree(), 3); // unchanged, point kept
    EXPECT_EQ(r.XYCount(), 1);
}

TEST(Regression, SingularSystemsFallBackToALowerDegree) {
    // All x equal: no line or parabola is defined; the fit is the mean of y.
    for (double x : {0.0, 3.0, -2.0}) {
        for (int degree : {1, 2, 4}) {
            RegressionObject r;
            r.Degree(degree);
            for (double y : {1.0, 3.0, 5.0, 7.0, 9.0}) r.XYAdd(x, y);
            // With all x equal the fit is the mean of y: (1+3+5+7+9)/5 = 5.
            EXPECT_NEAR(r.RegVal(x), 5, 1e-9) << "x " << x << " degree " << degree;
            EXPECT_TRUE(std::isfinite(r.RegVal(x + 1))) << "x " << x << " degree " << degree;
        }
    }
    // Two distinct x with degree 2 and more points: the best line.
    RegressionObject r;
    for (double y : {1.0, 3.0}) r.XYAdd(0, y);
    for (double y : {5.0, 7.0}) r.XYAdd(2, y);
    // The mean of y is 2 at x = 0 and 6 at x = 2, so the best line is 2 + 2x, which gives 4 at x =
    // 1.
    EXPECT_NEAR(r.RegVal(1), 4, 1e-9);
    EXPECT_NEAR(r.Coeff(1), 2, 1e-9);
    EXPECT_NEAR(r.Coeff(2), 0, 1e-9);
}

} // namespace
