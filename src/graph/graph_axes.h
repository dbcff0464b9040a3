#pragma once
// Axes of the four graphs, the mapping of plotted values to pixels, the stored traces and their
// drawing as polylines, the frozen background, and the small label printers of the axes.

#include <cmath>
#include <string>

#include "graph/graph_module.h"

namespace tam {

// Coordinates of lines, rectangles and ellipses round to the nearest pixel, halves to even.
inline int32_t PixelRound(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Stores the axes of one graph; with isTD the x start and step are nanoseconds (single precision).
void SetGraphAxes(GraphModule& g, int graph, bool active, bool visible, double xStart, double xStep,
                  double refValue, double scalePerDiv, int refPos, int32_t points, const std::string& unit,
                  bool isSmith, bool isTD, bool isPolar);

// Marks a trace not to be drawn; its values and pixels stay.
void ClearTrace(GraphModule& g, int graph, int kind);
// Marks the trace valid, maps its points again (remap false: resets them to the reference line or
// the chart centre) and draws it.
void DrawTrace(GraphModule& g, int graph, int kind, int32_t points, bool remap);
// DrawTrace's set-up of the trace without drawing it: for a trace whose values follow at once and
// that is drawn only then.
void SetUpTrace(GraphModule& g, int graph, int kind, int32_t points, bool remap);
// Maps one point and stores its value and pixel; draws nothing.
void PlotTracePoint(GraphModule& g, int point, int graph, int kind, double value, double im);
// Draws every valid memory and limit trace of the visible graphs, then selects the data pen.
void RedrawTraces(GraphModule& g);

// The mappings. x and y hold the pixel to keep when the value cannot be mapped (the previous
// pixel of the trace) and receive the new pixel.
void MapRect(GraphModule& g, int graph, int point, double value, int32_t& x, int32_t& y);
void MapSmith(const GraphModule& g, int graph, double re, double im, int32_t& x, int32_t& y);
void MapPolar(const GraphModule& g, int graph, double re, double im, int32_t& x, int32_t& y);

// The present image becomes the persistent background; unless asIs, the picture is first filled
// with the graph background colour.
void FreezeBackground(GraphModule& g, bool asIs);
// All pens from the colour scheme.
void InitTracePens(GraphModule& g);

// The system-impedance label near the top right corner of the picture.
void PrintZoLabel(GraphModule& g);
// Reference symbol and arrow of a rectangular graph and, with axis values on, the numbers of its
// grid lines; records the arrow and the division height in the channel for the mouse editing.
void DrawYAxis(GraphModule& g, int graph, int refPos, double scale, double refValue);
// The scale label right-aligned above the plot; records its text and place in the channel.
void PrintScaleLabel(GraphModule& g, int graph, const std::string& text);

// Selects a pen of the given colour keeping the line style and width (the picture's fore colour).
void SetForeColour(GraphCanvas& pic, int32_t colour);

} // namespace tam
