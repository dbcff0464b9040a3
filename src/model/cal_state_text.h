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

// The state as the status timer and a cleared limit failure put it back: "UNCAL", then each set
// flag overwrites it in the order S21, S11, 12-term, S11+S21 (the last set wins), and "?" is
// appended directly (no blank) while a kept calibration is in force; the test level plays no part.
std::string CalStateRestoreText(const DataModel& m);

} // namespace tam
