/*
 * Registers the graph subsystem's three windows by name. When the session's graph service is a
 * GraphModule, it also gives the module callbacks that pass code-made changes of the TDR settings
 * to the matching windows.
 */
#include "graph/ui/register_windows.h"

#include "graph/ui/adj_markers.h"
#include "graph/ui/tdr_freq_settings.h"
#include "graph/ui/tdr_opts.h"

namespace tam {

void RegisterGraphWindows(WindowRegistry& registry, Session& s) {
    auto* graph = dynamic_cast<GraphModule*>(&s.graph());
    if (graph)
        registry.Register("AdjMarkers", [graph] { return new AdjMarkers(*graph); });
    registry.Register("TDR_Opts", [&s] { return new TDR_Opts(s); });
    registry.Register("TDR_Freq_settings", [&s] { return new TDR_Freq_settings(s); });
    if (graph) {
        // The engines' writes reach the windows, created on first use.
        graph->tdOptsWindow = [&registry](const std::function<void(TDROptsControls&)>& change) {
            if (auto* w = dynamic_cast<TDR_Opts*>(registry.Get("TDR_Opts")))
                w->Edit(change);
        };
        graph->tdrFreqWindow = [&registry](const std::function<void(TDRFreqControls&)>& change) {
            if (auto* w = dynamic_cast<TDR_Freq_settings*>(registry.Get("TDR_Freq_settings")))
                w->Edit(change);
        };
    }
}

} // namespace tam
