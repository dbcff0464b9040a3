/*
 * Fits a least-squares polynomial from running power sums instead of stored points. XYAdd
 * accumulates the sums of x^k and of y·x^i. The first Coeff or RegVal after a change builds the
 * normal equations from those sums and solves them by Gaussian elimination with partial pivoting.
 * solved_ caches the coefficients until the next XYAdd, init or Degree call. Setting the degree
 * drops the points because the sums kept depend on it: higher powers than 2·degree are never
 * accumulated.
 */
#include "model/regression.h"

#include <cmath>
#include <utility>

namespace tam {

RegressionObject::RegressionObject() { init(); }

void RegressionObject::init() {
    s_.fill(0);
    t_.fill(0);
    c_.fill(0);
    solved_ = false;
}

void RegressionObject::Degree(int32_t value) {
    if (value < 0 || value > kMaxDegree)
        throw ObjectError(6000, "RegressionObject",
                          std::to_string(value) + " is an invalid property value! Use 0<= Degree <= " +
                              std::to_string(kMaxDegree));
    init();
    degree_ = value;
}

void RegressionObject::XYAdd(double x, double y) {
    // s_[0] counts the points; XYCount reads it back.
    s_[0] += 1;
    t_[0] += y;
    double p = 1;
    for (int i = 1; i <= degree_; ++i) {
        p *= x;
        s_[i] += p;
        t_[i] += y * p;
    }
    // Powers up to 2·degree go into s_ only, because the normal matrix needs s_[i + j] with i and
    // j up to the degree.
    for (int j = degree_ + 1; j <= 2 * degree_; ++j) {
        p *= x;
        s_[j] += p;
    }
    solved_ = false;
}

int32_t RegressionObject::EffectiveDegree() const {
    // Two points at degree 2 give degree 1. No points give -1, so RegVal sums nothing and returns
    // 0, and Coeff returns 0 for every exponent.
    return degree_ >= XYCount() ? XYCount() - 1 : degree_;
}

double RegressionObject::Coeff(int32_t exponent) {
    // The solve happens lazily here and in RegVal, which is why neither method is const.
    if (!solved_) CalcCoeffs();
    // Widened before abs, so the most negative int32 has a magnitude that fits.
    const int64_t a = std::abs(static_cast<int64_t>(exponent));
    return a <= EffectiveDegree() ? c_[a] : 0;
}

double RegressionObject::RegVal(double x) {
    if (!solved_) CalcCoeffs();
    double sum = 0, p = 1;
    for (int i = 0; i <= EffectiveDegree(); ++i, p *= x) sum += c_[i] * p;
    return sum;
}

void RegressionObject::CalcCoeffs() {
    // A singular system (all x equal, say) has no fit of that degree: fall back to the highest lower
    // degree that solves, so the result is always a usable least-squares polynomial. Degree 0 always
    // solves once there is a point.
    for (int32_t d = EffectiveDegree(); d >= 0; --d) {
        BuildNormalEq(d);
        if (GaussSolve(d)) {
            // Coefficients above the degree that solved are zeroed, so Coeff and RegVal see a
            // polynomial of that degree.
            for (int i = d + 1; i <= kMaxDegree; ++i) c_[i] = 0;
            solved_ = true;
            return;
        }
    }
}

void RegressionObject::BuildNormalEq(int32_t d) {
    for (int i = 0; i <= d; ++i) {
        // Row i of the normal equations: entry (i, j) is the sum of x^(i+j), and the last column
        // is the sum of y·x^i.
        for (int j = 0; j <= d; ++j) a_[i][j] = s_[i + j];
        a_[i][d + 1] = t_[i];
    }
}

bool RegressionObject::GaussSolve(int32_t d) {
    for (int i = 0; i <= d; ++i) {
        int r = i;
        for (int j = i + 1; j <= d; ++j)
            if (std::fabs(a_[j][i]) > std::fabs(a_[r][i])) r = j;
        if (r != i)
            for (int k = i; k <= d + 1; ++k) std::swap(a_[i][k], a_[r][k]);
        // After pivoting, a zero pivot means the whole column below is zero, so the system is
        // singular for this degree.
        if (a_[i][i] == 0) return false;
        for (int j = i + 1; j <= d; ++j) {
            const double m = a_[j][i] / a_[i][i];
            a_[j][i] = 0;
            for (int k = i + 1; k <= d + 1; ++k) a_[j][k] -= m * a_[i][k];
        }
    }
    // A local result means a failed back substitution leaves the previous c_ untouched.
    std::array<double, kMaxDegree + 1> c{};
    for (int r = d; r >= 0; --r) {
        double sum = 0;
        for (int k = r + 1; k <= d; ++k) sum += a_[r][k] * c[k];
        c[r] = (a_[r][d + 1] - sum) / a_[r][r];
        // A non-finite coefficient from a nearly singular system counts as a failure, so
        // CalcCoeffs tries a lower degree.
        if (!std::isfinite(c[r])) return false;
    }
    for (int i = 0; i <= d; ++i) c_[i] = c[i];
    return true;
}

} // namespace tam
