#pragma once
// The frame of each graph: its axes, plot rectangle, graticule (rectangular grid, Smith or polar
// chart), the MARKERS panel box, the labels around the plot and the marker legends.

#include <string>

#include "graph/graph_module.h"

namespace tam {

// Graph position codes: the whole picture, quarters and halves.
enum GraphPosition : int16_t {
    kPosSingle = 0,
    kPosUpperLeft = 1,
    kPosUpperHalf = 2,
    kPosUpperRight = 3,
    kPosLowerLeft = 4,
    kPosLowerHalf = 5,
    kPosLowerRight = 6
};

// Sets up graph 1 to 4 (display channel of the same number) at a position: axes, graticule,
// labels and the marker records and legends of the graph.
void DrawGraphFrame(GraphModule& g, int graph, int position, bool keep);
// The graticule of one graph; stores its plot rectangle and position, and leaves WorkRect at it.
void DrawGraticule(GraphModule& g, int graphIndex, int position, bool panelOn);
// rect holds the picture bounds and receives the plot rectangle of the position; sets the label
// font size of the position.
void GraphRect(GraphModule& g, GraphRectI& rect, int position, bool panelOn);

// The label printers; each works in the graph's plot rectangle.
void PrintRefLabel(GraphModule& g, int graphIndex, const std::string& text);
void PrintGraphTitle(GraphModule& g, int graphIndex, bool isSmith, bool isPolar, const std::string& text);
void PrintStartLabel(GraphModule& g, int graphIndex, bool isSmith, bool isPolar, const std::string& text);
void PrintStopLabel(GraphModule& g, int graphIndex, bool isSmith, bool isPolar, const std::string& text);
// The user's label at the top of the picture, centred by the width the last drawing left in
// WorkRect (a printed picture's label therefore follows the last rectangle drawn).
void PrintUserLabel(GraphModule& g, const std::string& text);

// The picture bounds as a rectangle.
GraphRectI PictureRect(const GraphCanvas& pic);

} // namespace tam
