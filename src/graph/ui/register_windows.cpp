#include "graph/ui/register_windows.h"

#include "graph/ui/adj_markers.h"
#include "graph/ui/tdr_freq_settings.h"
#include "graph/ui/tdr_opts.h"

namespace tam {

void RegisterGraphWindows(WindowRegistry& registry, Session& s) {
    if (auto* graph = dynamic_cast<GraphModule*>(&s.graph()))
        registry.Register("AdjMarkers", [graph] { return new AdjMarkers(*graph); });
    registry.Register("TDR_Opts", [&s] { return new TDR_Opts(s); });
    registry.Register("TDR_Freq_settings", [&s] { return new TDR_Freq_settings(s); });
}

} // namespace tam
