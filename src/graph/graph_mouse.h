#pragma once
// Mouse editing on the graph picture: marker, reference-arrow, scale and reference-value drags
// with the left button, the in-place label editor with the right button, and the channel
// captions that follow the active channel. The main window passes the picture's events on:
// left press GraphMouseDown (rounded pixels), right press MarkerPanelClick then, when it hits no
// marker, EditScaleAtClick (unrounded; GraphRightPress does both), any move GraphMouseMove (rounded), left
// release GraphMouseUp, key press GraphKeyPress, key down GraphKeyDown, Timer5 GraphEditBlinkTick.

#include <cstdint>
#include <optional>
#include <string>

#include "graph/graph_module.h"

namespace tam {

void GraphMouseDown(GraphModule& g, int x, int y);
void GraphMouseMove(GraphModule& g, int x, int y);
void GraphMouseUp(GraphModule& g);
// Key codes from the picture for a running in-place edit.
void GraphKeyPress(GraphModule& g, int ascii);
void GraphKeyDown(GraphModule& g, int keyCode);
void GraphEditBlinkTick(GraphModule& g);
// Right press: the marker-adjust window when it hits a marker of the active graph, else the
// in-place label editor.
void GraphRightPress(GraphModule& g, double x, double y);

// Point (1-based) of the marker's trace nearest to (x, y) on graph 0 to 3, marker 0 to 7.
int32_t NearestTracePoint(const GraphModule& g, int x, int y, int graph, int marker);
// Right press off a marker: edits a hit scale or reference label in place, stores the value and
// redraws.
void EditScaleAtClick(GraphModule& g, double x, double y);
// The in-place editor on the label of graph 1 to 4; kind "Sensitivity" (scale label) or
// "Reference". Returns the number part of the edited text.
std::string EditInPlace(GraphModule& g, int graph, const std::string& text, const std::string& kind);
// The number at the start of an edited text: optional "-", digits, at most one "." (or ",");
// nothing when the text does not begin with one.
std::optional<double> EditedNumber(const std::string& text);
// "Ch 1, measuring S11" on the marker and enhancement panels.
void UpdateChannelCaptions(GraphModule& g);

} // namespace tam
