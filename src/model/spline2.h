#pragma once
// Natural cubic spline in double precision over a table of points with rising abscissae: the
// resampler of fixture networks onto a sweep (the program's loader and the library's
// de-embedding reader). Outside the table the end intervals' cubics extrapolate; callers that
// must not extrapolate check the range first.

#include <optional>
#include <vector>

namespace tam {

struct Spline2 {
    std::vector<double> x, y; // the points, abscissae rising
    std::vector<double> y2;   // second derivatives, filled by spline2
};

// Second derivatives of the natural spline (0 at both ends) through all points of sp.
void spline2(Spline2& sp);

// The spline at x. Nothing when the table has fewer than two points or x falls into an interval
// of zero width (two points at one abscissa).
std::optional<double> splint2(const Spline2& sp, double x);

} // namespace tam
