#pragma once
// The sweep loops that START runs, one per calibration type: each starts sweep after sweep, hands
// the arriving points to its point processor, detects a silent instrument, applies the settings
// changed during a sweep once it is complete, and on STOP aborts the instrument's sweep cleanly.
// They run on the user-interface thread and pump window events on every pass.

#include "services/session.h"

namespace tam {

void MeasureS11(Session& s);    // "S11" calibration
void MeasureS11S21(Session& s); // "both" (S11+S21)
void MeasureS21(Session& s);    // "S21"
void MeasureAll(Session& s);    // 12-term, plain or unknown thru

} // namespace tam
