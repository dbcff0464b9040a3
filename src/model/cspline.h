#pragma once
// Natural cubic spline through up to 10001 points, used to move per-point data from one frequency
// grid to another. Add points in increasing abscissa, run DoCoeffs, then ask GetY; init empties the
// object for the next curve. Abscissae and ordinates are held in single precision, as the stored
// data are: near 6 GHz two abscissae closer than 512 Hz become equal.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/data_model.h"

namespace tam {

class CSplineObject {
public:
    // onDataError runs when a value is asked for in an interval whose two abscissae are equal (the
    // caller tells the user), at most once in the object's life; empty: nothing runs. An object
    // serves one computation (a solve, a re-grid, a load), its curves included: each computation
    // makes its own, so a later one tells again.
    explicit CSplineObject(std::function<void()> onDataError = {});

    // Empties the object for the next curve of the same computation (a data error already told
    // stays told).
    void init();
    // Appends a point (both values rounded to single precision); points beyond 10001 are dropped.
    void XYAdd(double x, double y);
    // Computes the second derivatives when they are out of date and there are at least two points.
    void DoCoeffs();
    // The spline (cubic extrapolation outside the abscissae) at x; empty before DoCoeffs, after a
    // later XYAdd, or with fewer than two points (callers read that as 0).
    std::optional<double> GetY(double x);

    int16_t Count() const { return count_; }

private:
    void SplineDerivs();
    double SplineInterp(double x);

    std::function<void()> onDataError_;
    int16_t count_ = 0;
    std::vector<float> xa_, ya_; // positions 1..count at indexes 0..count-1
    std::vector<double> y2_;
    bool coeffsValid_ = false;
    bool dataErrorTold_ = false;
};

} // namespace tam
