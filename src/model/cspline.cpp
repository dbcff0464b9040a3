#include "model/cspline.h"

#include <algorithm>

namespace tam {

namespace {

// Equal abscissae make interval widths 0: such a quotient counts as 0 so the other intervals keep
// finite coefficients.
double Quot(double a, double b) { return b == 0 ? 0 : a / b; }

} // namespace

CSplineObject::CSplineObject(std::function<void()> onDataError)
    : onDataError_(std::move(onDataError)), xa_(kMaxPoints), ya_(kMaxPoints), y2_(kMaxPoints) {}

void CSplineObject::init() {
    count_ = 0;
    coeffsValid_ = false;
    std::fill(xa_.begin(), xa_.end(), 0.0f);
    std::fill(ya_.begin(), ya_.end(), 0.0f);
}

void CSplineObject::XYAdd(double x, double y) {
    if (count_ >= kMaxPoints) return;
    xa_[count_] = static_cast<float>(x);
    ya_[count_] = static_cast<float>(y);
    ++count_;
    coeffsValid_ = false;
}

void CSplineObject::DoCoeffs() {
    if (coeffsValid_ || count_ < 2) return;
    SplineDerivs();
    coeffsValid_ = true;
}

std::optional<double> CSplineObject::GetY(double x) {
    if (!coeffsValid_) return std::nullopt;
    return SplineInterp(x);
}

void CSplineObject::SplineDerivs() {
    const int n = count_;
    const auto X = [&](int i) { return static_cast<double>(xa_[i]); };
    const auto Y = [&](int i) { return static_cast<double>(ya_[i]); };
    std::vector<double> u(n, 0.0);
    y2_[0] = 0;
    for (int i = 1; i < n - 1; ++i) {
        const double sig = Quot(X(i) - X(i - 1), X(i + 1) - X(i - 1));
        const double p = sig * y2_[i - 1] + 2;
        y2_[i] = Quot(sig - 1, p);
        const double slopes = Quot(Y(i + 1) - Y(i), X(i + 1) - X(i)) - Quot(Y(i) - Y(i - 1), X(i) - X(i - 1));
        u[i] = Quot(6 * Quot(slopes, X(i + 1) - X(i - 1)) - sig * u[i - 1], p);
    }
    y2_[n - 1] = 0;
    for (int k = n - 2; k >= 0; --k) y2_[k] = y2_[k + 1] * y2_[k] + u[k];
}

double CSplineObject::SplineInterp(double x) {
    // Bisection on positions 1..n; the midpoint rounds halves to the even neighbour.
    int klo = 1, khi = count_;
    while (khi - klo > 1) {
        const int sum = khi + klo;
        int k = sum / 2;
        if (sum % 2 != 0 && k % 2 != 0) ++k;
        if (x < xa_[k - 1])
            khi = k;
        else
            klo = k;
    }
    const double xlo = xa_[klo - 1], xhi = xa_[khi - 1];
    const double ylo = ya_[klo - 1], yhi = ya_[khi - 1];
    const double h = xhi - xlo;
    if (h == 0) {
        // Equal abscissae (often only once rounded to single): the mean of the two ordinates stands
        // in for a division by zero, and the user is told once. Told at every value asked for, a
        // solve would stack a modal box per point and curve (20002 at 10001 points) before the
        // program answered again.
        if (!dataErrorTold_ && onDataError_) onDataError_();
        dataErrorTold_ = true;
        return (ylo + yhi) / 2;
    }
    const double a = (xhi - x) / h;
    const double b = (x - xlo) / h;
    return a * ylo + b * yhi + ((a * a * a - a) * y2_[klo - 1] + (b * b * b - b) * y2_[khi - 1]) * (h * h) / 6;
}

} // namespace tam
