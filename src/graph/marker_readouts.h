#pragma once
// Marker read-outs: the MARKERS panel at the right of the picture (heading, legends, stimulus and
// response lines per marker, the delta block) and the short read-outs inside each graph.

#include <string>

#include "graph/graph_module.h"

namespace tam {

// The panel block of one marker in a row.
void MarkerReadout(GraphModule& g, int graph, int slot, int row);
// Row 0: the active marker's values minus the reference marker's.
void DeltaMarkerReadout(GraphModule& g, int graph, int refSlot, int activeSlot);
// The short read-out inside the graph, in a column.
void MarkerReadoutOnGraph(GraphModule& g, int graph, int slot, int column);

void PrintMarkerStimulus(GraphModule& g, int row, const std::string& text, bool isTD);
void PrintMarkerResponse(GraphModule& g, int row, const std::string& first, const std::string& second,
                         const std::string& unit, bool isSmith, bool isPolar, bool isDelta, bool isImpedance,
                         int graph);
void PrintMarkerOnGraph(GraphModule& g, int graph, int column, const std::string& first, const std::string& second,
                        const std::string& unit, bool isSmith, bool isPolar);
// A legend line of a panel row, bold in the text colour (erase: in the background colour).
void PrintMarkerLegend(GraphModule& g, int row, const std::string& text, bool erase);
// The panel's two heading lines.
void PrintPanelHeading(GraphModule& g, const std::string& heading, const std::string& label,
                       const std::string& value);

} // namespace tam
