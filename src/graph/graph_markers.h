#pragma once
// The per-graph marker records, their symbols and the overlay: everything that changes while a
// sweep runs and is drawn over the frozen background (data traces, the sweep-position tick,
// marker symbols, read-outs, limit-failure marks).

#include "graph/graph_module.h"

namespace tam {

// Sets one record. trace -1 keeps the record's trace; point -1 keeps its point. A point outside
// the sweep, given or kept, goes to the middle point Int(NumPoints / 2) + 1. Pixel and value are
// taken from the stored trace.
void SetMarker(GraphModule& g, int graph, int trace, int point, int state, int slot);
// State of marker 1 to 8 on graph 1 to 4 (0 outside those ranges).
int MarkerState(const GraphModule& g, int graph, int marker);
// Point of a slot (0 to 8) of graph 0 to 3; a negative graph reads graph 0; 0 outside the table.
int MarkerPointIndex(const GraphModule& g, int graph, int slot);
// Graph 1's marker points into the marker settings.
void SyncMarkerPoints(GraphModule& g);
// Every marker of every graph back on the data trace.
void ResetMarkersToData(GraphModule& g);

// One marker symbol with its number; refreshes pixel and value from the trace unless the marker
// is a fixed reference. Leaves graph 1's data pen selected.
void DrawMarker(GraphModule& g, int graph, int slot);
// The overlay over whatever the picture shows.
void RedrawOverlay(GraphModule& g);

} // namespace tam
