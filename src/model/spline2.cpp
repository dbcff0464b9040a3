/*
 * Builds a natural cubic spline. spline2 solves the tridiagonal system for the second derivatives
 * with a forward sweep and back substitution. splint2 finds the interval holding x by bisection
 * and evaluates that interval's cubic. spline2 must run again whenever y changes, and splint2
 * returns nothing unless y2 has the table's size.
 */
#include "model/spline2.h"

#include <cstddef>

namespace tam {

void spline2(Spline2& sp) {
    const size_t n = sp.x.size();
    sp.y2.assign(n, 0.0);
    // With two points or fewer, every second derivative stays 0 and the spline is the straight
    // line through them.
    if (n < 3)
        return;
    std::vector<double> u(n, 0.0);
    const auto& x = sp.x;
    const auto& y = sp.y;
    auto& y2 = sp.y2;
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2;
        y2[i] = (sig - 1) / p;
        u[i] = (6 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                    (x[i + 1] - x[i - 1]) -
                sig * u[i - 1]) /
               p;
    }
    y2[n - 1] = 0;
    // Back substitution. y2[0] ends as 0 because y2[0] and u[0] were never changed from 0, which
    // keeps the natural end condition.
    for (size_t k = n - 1; k-- > 0;)
        y2[k] = y2[k] * y2[k + 1] + u[k];
}

std::optional<double> splint2(const Spline2& sp, double x) {
    const size_t n = sp.x.size();
    if (n < 2 || sp.y.size() != n || sp.y2.size() != n)
        return std::nullopt;
    // Bisection on 1-based positions; the midpoint of an odd sum goes to the even neighbour.
    size_t lo = 1, hi = n;
    // An x beyond either end leaves lo = 1 or hi = n, so the end interval's cubic is used to
    // extrapolate.
    while (hi - lo > 1) {
        const size_t sum = hi + lo;
        size_t k = sum / 2;
        if (sum % 2 != 0 && k % 2 != 0)
            ++k;
        if (sp.x[k - 1] > x)
            hi = k;
        else
            lo = k;
    }
    const double xl = sp.x[lo - 1], xh = sp.x[hi - 1];
    const double h = xh - xl;
    if (h == 0)
        return std::nullopt;
    // a and b are the weights of the interval's two ends: b is 0 at xl and 1 at xh.
    const double a = (xh - x) / h, b = (x - xl) / h;
    return a * sp.y[lo - 1] + b * sp.y[hi - 1] +
           ((a * a * a - a) * sp.y2[lo - 1] + (b * b * b - b) * sp.y2[hi - 1]) * h * h / 6;
}

} // namespace tam
