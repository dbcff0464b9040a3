#pragma once
// Pieces of the enhanced isolation model that stand on their own; the fits themselves are
// operations of the calibration engine (IsoModelIns, IsoModelNonIns, IsoModelS11S21).

namespace tam {

// Kinds of the refinement: the insertable type's states (shorts, opens, loads, short/open) or,
// for any other text, the non-insertable type's mixed terminations (SO, OS, LS, SL).
inline constexpr const char* kIsoInsertable = "insertable";
inline constexpr const char* kIsoNonInsertable = "non-insertable";

// Vertex (xv, yv) of the parabola through three points; the divisions are kept finite with signed
// floors of 1e-21, so collinear points give a vertex far away rather than a failure.
void ParabolaVertex(double x1, double x2, double x3, double y1, double y2, double y3, double& xv, double& yv);

} // namespace tam
