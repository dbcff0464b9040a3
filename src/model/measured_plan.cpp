#include "model/measured_plan.h"

namespace tam {

MeasuredPlan PlanStamp(const SweepPlan& p) { return {p.NumPoints, p.StartFreq, p.StepFreq}; }

bool MeasuredOnPlanInForce(const DataModel& m) {
    return m.Meas.Plan.NumPoints == 0 || m.Meas.Plan == PlanStamp(m.Plan);
}

} // namespace tam
