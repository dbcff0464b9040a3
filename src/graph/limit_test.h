#pragma once
// Limit test after a sweep, its failure record and the marks drawn at failing points.

#include <string>

#include "graph/graph_module.h"

namespace tam {

// Tests the channels of the mode ("ALL", "S11", "S21" or "S121") against their upper and lower
// limits; a value equal to a limit passes. Records and announces a failure, or clears it.
void LimitTest(GraphModule& g, const std::string& mode);
// Clears the failure, puts the calibration state back into panel 3 and stops the alarm timer.
void ClearLimitFail(GraphModule& g);
// The red loop round the failing point of one graph's data trace.
void DrawLimitFailMark(GraphModule& g, int graph, int point);

} // namespace tam
