#pragma once
// The marker-adjust window's logic: the right-press hit on a marker of the active graph, the
// typed marker frequencies, Fix/UnFix of the reference marker and Data/Memory per marker. The
// window AdjMarkers mirrors the controls in GraphState::AdjMarkers.

#include "graph/graph_module.h"

namespace tam {

// 1 when a marker of the active graph was hit (the window is filled and shown), else 0.
// Always ends a running in-place edit.
int MarkerPanelClick(GraphModule& g, double x, double y);
void ApplyMarkerFreqs(GraphModule& g);
void ToggleMarkerFix(GraphModule& g);
// Marker 0 to 7 of the window's graph between the data and the memory trace.
void ToggleMarkerTrace(GraphModule& g, int marker);
void ResetMarkerDialogFlags(GraphModule& g);
// "Close": the flags cleared, the window hidden, the overlay redrawn on the cleared picture.
void CloseMarkerAdjust(GraphModule& g);
// "Apply Freq": the markers moved, the overlay redrawn on the cleared picture.
void ApplyMarkerFreqsClick(GraphModule& g);

} // namespace tam
