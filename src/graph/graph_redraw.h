#pragma once
// The full redraw of the graph picture: frames, labels and legends, memory and limit traces into
// the persistent background, then the data traces recomputed from the last sweep's corrected data
// and the overlay over them.

#include "graph/graph_module.h"

namespace tam {

// keep true leaves the shown markers where they are; false puts them on the data trace at the
// points of their marker settings.
void RedrawGraphs(GraphModule& g, bool keep);
// The shown markers of channel 1 to 4 on its graph, after its frame.
void PlaceGraphMarkers(GraphModule& g, int channel, bool keep);

} // namespace tam
