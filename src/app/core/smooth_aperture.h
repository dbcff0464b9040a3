#pragma once

namespace tam {

// The smoothing window in points for a percentage of the sweep's points: the enhancement panel
// shows it, and a file load shows it there too.
int SmoothAperture(int percent, int numPoints);

} // namespace tam
