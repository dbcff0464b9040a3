#pragma once
// The calibration state as status panel 3 shows it.

#include <string>

#include "model/data_model.h"

namespace tam {

// "S11 Cal", "S21 Cal", "12 Term Cal", "12 Term Cal (U/T)" or "S11+S21 Cal" for the calibration in
// force (a later flag of that order wins), in the marked form ("S11 Cal ?", ..., "12 Term Cal
// (U/T)?") while the test level differs from the calibration level or a kept calibration is in
// force; empty when no calibration flag is set. The plan upload and the level setter write it.
std::string CalStateText(const DataModel& m);

// The state as the status timer and a cleared limit failure put it back: "UNCAL", overwritten in
// turn by "S21 Cal", "S11 Cal", "12 Term Cal" or "12 Term Cal (U/T)" and "S11+S21 Cal" for each
// flag set, with "?" appended directly (no blank) while a kept calibration is in force.
std::string CalStateRestoreText(const DataModel& m);

// The limit failure as the limit test announces it: the last failing channel's parameter,
// " fail, Ch " and the channel with a blank for its sign ("S21 fail, Ch  2"); empty without one.
std::string LimitFailText(const LimitState& lim);

} // namespace tam
