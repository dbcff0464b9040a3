#pragma once
// Reference-plane rotation of one complex value: the phase a line of the given delay adds (or, with
// a negative delay, takes away) at the frequency of a sweep point. Shared by the point processing,
// the calibration standard models and the trace formatting.

#include "model/data_model.h"

namespace tam {

// value rotated by -360 x f x delay degrees, f the frequency of the point (1 to NumPoints; point 1 in
// CW mode). The phase is taken with PhaseDeg and the value rebuilt from magnitude and phase with the
// system's degree-to-radian factor 0.01745329, so the result carries that rounding.
cdouble ApplyRefPlane(const SweepPlan& plan, cdouble value, double delay, int point,
                      Profile profile = Profile::Program);

} // namespace tam
