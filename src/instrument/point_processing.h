#pragma once
// Point processing of a running sweep: each processor takes the points whose bytes have arrived
// (at most NumPoints / 100 per call), averages them, corrects them with the error terms of the
// calibration in force, rotates the reference planes, removes the fixture networks, converts to the
// system impedance, stores raw and corrected values in MeasuredData and hands each point to the
// graph. The library's build draws nothing. Every processor returns "OK".

#include <string>

#include "model/ref_plane.h"
#include "services/session.h"

namespace tam {

// Forward-only calibrations: S11 (one-port), S11+S21 (one-port and enhanced response), S21
// (response); counters PointIndex, PointIndex2 and PointIndexS21.
std::string ProcessS11Data(Session& s);
std::string ProcessS11S21Data(Session& s);
std::string ProcessS21Data(Session& s);
// Full two-port: the 12-term correction, and the unknown-thru error boxes; counter PointIndex2.
std::string ProcessAllData(Session& s);
std::string ProcessAllDataUT(Session& s);

// The points one processor call takes at most: NumPoints / 100 rounded half to even, at least 1.
int PointsPerCall(int numPoints);

// Reference-plane rotation of a value at a point of the session's plan (see model/ref_plane.h).
inline cdouble ApplyRefPlane(Session& s, cdouble value, double delay, int point) {
    return ApplyRefPlane(s.m().Plan, value, delay, point, s.profile());
}

// Forward isolation EX of the S11+S21 calibration at a point, from the port 1 reflection measured
// there: the enhanced isolation model when EnhIso is 1, otherwise the load-step leakage IsoFwd0.
void UpdateIsolation1(Session& s, cdouble g1, int point);

// Isolation EX and EX' of the 12-term calibrations at a point, from the port 1 and port 2
// reflections measured there: the enhanced isolation model when EnhIso is 1; otherwise, when no
// isolation step was measured (IsoCalDone clear), the load-step leakage IsoFwd0 and IsoRev0, or
// zero for a non-insertable calibration, whose load steps measure none; otherwise the isolation
// step's readings stay.
void UpdateIsolation2(Session& s, cdouble g1, cdouble g2, int point);

} // namespace tam
