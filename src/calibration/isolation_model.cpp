#include "calibration/cal_engine.h"

namespace tam {

// Enhanced isolation fits. Not fitted yet: the model arrays keep what they hold, so with EnhIso 1
// the isolation update evaluates the previous (or default, zero) model.
void CalibrationEngine::IsoModelIns(int) {}
void CalibrationEngine::IsoModelNonIns(int) {}
void CalibrationEngine::IsoModelS11S21(int) {}

} // namespace tam
