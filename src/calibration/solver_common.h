#pragma once
// Pieces that every solver shares: the one-port terms of a port from its three standards.

#include "calibration/standard_models.h"

namespace tam {

struct OnePortTerms {
    cdouble ED, ES, ERT;
};

// Solves M = ED + ERT G / (1 - ES G) for the load, short and open, written linearly as
// ED + (G M) ES - G (ED ES - ERT) = M and solved by Cramer's rule. A singular system gives 0 terms.
OnePortTerms SolveOnePort(const StandardReflections& g, cdouble ml, cdouble ms, cdouble mo);

} // namespace tam
