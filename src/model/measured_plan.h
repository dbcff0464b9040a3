#pragma once
// Whether the sweep data in the model were measured on the sweep plan in force, trace by trace.

#include <string>

#include "model/data_model.h"

namespace tam {

// What a command that reads the sweep data says while they are of another plan.
inline constexpr const char* kMeasuredOnAnotherPlan =
    "The data were measured on another sweep plan. Run a sweep on the plan in force first.";

// The sparam::SParam of "S11", "S21", "S12" or "S22" (upper case); -1 for any other name.
int SParamIndex(const std::string& upper);
// The corrected trace of an sparam::SParam.
CVec& Trace(DataModel& m, int p);
const CVec& Trace(const DataModel& m, int p);

// False while trace p holds points of a plan other than the one in force (measured on it, or partly
// on it and partly on another): saved, stored, compared or drawn they would stand at the wrong
// frequencies.
bool TraceOnPlanInForce(const DataModel& m, int p);
// The same for the trace of a parameter's name; a name of no trace has nothing of another plan.
bool TraceOnPlanInForce(const DataModel& m, const std::string& parameter);
// All four traces.
bool MeasuredOnPlanInForce(const DataModel& m);

} // namespace tam
