#pragma once
// Reference-plane rotation of one complex value: the phase a line of the given delay adds (or, with
// a negative delay, takes away) at the frequency of a sweep point. Shared by the point processing,
// the calibration standard models and the trace formatting.

#include <string>

#include "model/data_model.h"

namespace tam {

// Calls f(length, delay) with the stored extension of the parameter named p ("S11", "S21", "S12"
// or "S22"; S11 and S22 are doubles, S21 and S12 singles). False, without a call, for another name.
template <class F>
bool WithStoredRefPlane(ReferencePlane& r, const std::string& p, F&& f) {
    if (p == "S11")
        f(r.RefLenS11, r.RefDelayS11);
    else if (p == "S21")
        f(r.RefLenS21, r.RefDelayS21);
    else if (p == "S12")
        f(r.RefLenS12, r.RefDelayS12);
    else if (p == "S22")
        f(r.RefLenS22, r.RefDelayS22);
    else
        return false;
    return true;
}

// value rotated by -360 x f x delay degrees, f the frequency of the point (1 to NumPoints; point 1 in
// CW mode). The phase is taken with PhaseDeg and the value rebuilt from magnitude and phase with the
// system's degree-to-radian factor 0.01745329, so the result carries that rounding.
cdouble ApplyRefPlane(const SweepPlan& plan, cdouble value, double delay, int point,
                      Profile profile = Profile::Program);

} // namespace tam
