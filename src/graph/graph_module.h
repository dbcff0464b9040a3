#pragma once
// The graph module of one session: its module data, the time-domain transform and the picture it
// draws on. It serves the engines' graph calls for the computations (plotting a point, the limit
// test); the main window wraps it and adds the redraws.

#include "graph/graph_canvas.h"
#include "graph/graph_state.h"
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
};

} // namespace tam
