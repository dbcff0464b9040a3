#pragma once

#include <cmath>

namespace tam {

// The smoothing window in points for a percentage of the sweep's points: the enhancement panel
// shows it, and a file load shows it there too.
inline int SmoothAperture(int percent, int numPoints) {
    int n = static_cast<int>(std::floor(static_cast<double>(percent) * numPoints / 100));
    if (n < 1) n = 1;
    if (n > 3 && n % 2 == 0) --n;
    return n;
}

} // namespace tam
