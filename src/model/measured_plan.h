#pragma once
// Whether the sweep data in the model were measured on the sweep plan in force.

#include "model/data_model.h"

namespace tam {

// What a command that reads the sweep data says while they are of another plan.
inline constexpr const char* kMeasuredOnAnotherPlan =
    "The data were measured on another sweep plan. Run a sweep on the plan in force first.";

// The plan in force as the stamp of the data measured on it.
MeasuredPlan PlanStamp(const SweepPlan& p);

// False while the data were measured on a plan other than the one in force: saved, stored,
// compared or drawn they would stand at the wrong frequencies. Data of no known plan (the
// defaults, data written directly) count as the plan's.
bool MeasuredOnPlanInForce(const DataModel& m);

} // namespace tam
