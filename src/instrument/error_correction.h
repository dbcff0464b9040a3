#pragma once
// Correction of raw (averaged) readings with solved error terms, for the point processing of the
// sweeps and for the calibration solvers, which correct their own standards' readings the same way.
// Every division is a CDiv and every product a CMul, so vanishing terms give finite results.

#include "model/data_model.h"
#include "model/twoport.h"

namespace tam {

// One-port: d = m - ED; d / (ES d + ERT).
cdouble CorrectOnePort(cdouble ed, cdouble ert, cdouble es, cdouble m);

// Response: (m - EX) / ETT.
cdouble CorrectResponse(cdouble ex, cdouble ett, cdouble m);

// Enhanced response: (m - EX) / (1 + ES s11c), then / ETT; s11c is the corrected reflection of the
// same point before any reference-plane rotation.
cdouble CorrectEnhancedResponse(cdouble ex, cdouble es, cdouble ett, cdouble s11c, cdouble m);

// The four corrected S-parameters of point k + 1 from the raw readings (S11m, S12m, S21m, S22m),
// with the twelve terms of that point; EX and EXRev as the isolation update left them.
SParams Correct12Term(const ErrorTermSet& t, int k, const SParams& raw);

// The unknown-thru error boxes at point k + 1, by rows: A = [[UTFwd1, UTFwd4], [UTFwd2, UTFwd3]]
// and B = [[UTRev1, UTRev4], [UTRev2, UTRev3]].
Mat2 UTErrorBoxA(const ErrorTermSet& t, int k);
Mat2 UTErrorBoxB(const ErrorTermSet& t, int k);

// The device's S-parameters from a reading whose transmissions have already had the isolation (and
// the high-band factors) taken out: the device's cascade matrix is A^-1 Tm B / UTRoot.
SParams CorrectUnknownThru(const ErrorTermSet& t, int k, const SParams& m);

} // namespace tam
