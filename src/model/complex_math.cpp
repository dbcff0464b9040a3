#include "model/complex_math.h"

#include <algorithm>

namespace tam {

CRoots CSqrt(cdouble z) {
    const double m = CMag(z);
    // The max() only matters when re^2 underflows: m can then fall below |re| and the root would be NaN.
    const double r = std::sqrt(std::max(0.0, (z.real() + m) / 2));
    double i = std::sqrt(std::max(0.0, (m - z.real()) / 2));
    if (z.imag() < 0) i = -i; // a real argument takes the positive sign
    return {{r, i}, {-r, -i}};
}

cdouble PolarToRect(double magnitude, double angle) {
    const double re = static_cast<float>(magnitude * std::cos(angle));
    const double im = static_cast<float>(magnitude * std::sin(angle));
    return {re, im};
}

} // namespace tam
