#pragma once
// The graph module of one session: its module data, the time-domain transform and the picture it
// draws on. It serves every graph call of the engines: plotting a point, the limit test, the full
// redraw, the overlay and the marker points. The main window owns it and shows its picture.

#include <functional>

#include "graph/graph_canvas.h"
#include "graph/graph_state.h"
#include "graph/td_settings.h"
#include "graph/time_domain.h"
#include "services/graph_services.h"
#include "services/session.h"

namespace tam {

class GraphModule : public GraphServices {
public:
    GraphModule(Session& session, GraphCanvas& picture) : s(session), m(session.m()), pic(picture) {}

    Session& s;
    DataModel& m;
    GraphCanvas& pic; // PicGraph
    GraphState st;
    TimeDomain td;

    void PlotPoint(double re, double im, int point, const std::string& parameter, int trace, bool last) override;
    void LimitTest(const std::string& parameterSet) override;
    // keepMarkers true keeps every shown marker on its trace and point; false puts it on the data
    // trace at the point of its marker settings.
    void RedrawGraphs(bool keepMarkers) override;
    // The overlay on the picture the caller cleared; the caller refreshes it.
    void RedrawOverlay() override;
    void SyncMarkerPoints() override;
    int MarkerPointIndex(int graph, int marker) const override;
    void ClearLimitFail() override;
    void UpdateChannelCaptions() override;
    void SetTDOptsTexts(const std::string& text1, const std::string& text2) override;
    void ShowTDOptsSettings(const std::string& termination, const std::string& window,
                            const std::string& kaiserOrder) override;
    void SetTDRFreqErTexts(const std::string& er, const std::string& velocity) override;

    // The time-domain windows, once the window side has registered them: each runs a change on
    // its controls and shows the result. Unset, the calls above do nothing.
    std::function<void(const std::function<void(TDROptsControls&)>&)> tdOptsWindow;
    std::function<void(const std::function<void(TDRFreqControls&)>&)> tdrFreqWindow;
};

} // namespace tam
