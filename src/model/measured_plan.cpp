/*
 * Links sparam indices and parameter names to the corrected traces in MeasuredData, and asks each
 * trace's Origin record whether its points belong to the plan in force.
 */
#include "model/measured_plan.h"

namespace tam {

using namespace sparam;

int SParamIndex(const std::string& p) {
    if (p == "S11") return kS11;
    if (p == "S21") return kS21;
    if (p == "S12") return kS12;
    if (p == "S22") return kS22;
    return -1;
}

// The const overload reuses the one switch; the reference it returns is only read.
const CVec& Trace(const DataModel& m, int p) { return Trace(const_cast<DataModel&>(m), p); }

CVec& Trace(DataModel& m, int p) {
    switch (p) {
    case kS11: return m.Meas.S11;
    case kS21: return m.Meas.S21;
    case kS12: return m.Meas.S12;
    // Any index other than the first three, including -1, falls through to S22.
    default: return m.Meas.S22;
    }
}

bool TraceOnPlanInForce(const DataModel& m, int p) { return m.Meas.Origin[p].ReadOn(m.Plan); }

bool TraceOnPlanInForce(const DataModel& m, const std::string& parameter) {
    const int p = SParamIndex(parameter);
    // A name that is not a parameter gives true.
    return p < 0 || TraceOnPlanInForce(m, p);
}

bool MeasuredOnPlanInForce(const DataModel& m) {
    for (int p = kS11; p <= kS22; ++p)
        if (!TraceOnPlanInForce(m, p)) return false;
    return true;
}

} // namespace tam
