/*
 * Ties a graph module to an 800 by 600 recording picture for tests. The constructor initialises
 * the session globals, picks the "all" layout with ten grid divisions, gives every graph the plot
 * rectangle (100, 50)-(600, 450) with rectangular axes taken from its channel, and then sets the
 * trace pens. Channel rewrites one channel's parameter, format and units and re-derives its axes
 * for the planned point count; channel c drives graph c - 1.
 */
#pragma once
// A graph module on a recording picture, with the defaults set and four graphs laid out.

#include <gtest/gtest.h>

#include <ostream>

#include "graph/graph_axes.h"
#include "graph/graph_module.h"
#include "graph/recording_canvas.h"
#include "testsupport/fakes.h"

namespace tam {
// Google Test calls this overload to print a PixelPoint as "(x, y)" in failure messages.
inline void PrintTo(const PixelPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
} // namespace tam

namespace tam::test {

class GraphFixture : public ::testing::Test {
protected:
    GraphFixture() {
        t.s.InitGlobals();
        m.Disp.DisplayLayout = "all";
        m.Disp.GridDivs = 10;
        for (int graph = 0; graph < kGraphs; ++graph) {
            g.st.Axes[graph].PlotRect = {100, 50, 600, 450};
            SetRect(graph);
        }
        InitTracePens(g);
    }

    // Rectangular axes from the channel's settings, as the frame drawing sets them.
    void SetRect(int graph, int32_t points = 101) {
        // GraphSet is counted from 1, so graph index graph reads channel graph + 1; the Smith,
        // time-domain and polar flags come from exact format strings.
        const auto& ch = m.Disp.GraphSet[graph + 1];
        SetGraphAxes(g, graph, false, true, m.Plan.StartFreq, m.Plan.StepFreq, ch.RefValue, ch.ScalePerDiv,
                     ch.RefPos, points, ch.Units, ch.Format == "Smith", ch.Format == "TD",
                     ch.Format == "Polar linear");
    }

    void Channel(int c, const std::string& parameter, const std::string& format, const std::string& unit) {
        auto& ch = m.Disp.GraphSet[c];
        ch.Parameter = parameter;
        ch.Format = format;
        ch.Units = unit;
        SetRect(c - 1, m.Plan.NumPoints);
    }

    double Value(int c, int point, int plane = 0) const { return m.Trace.DispValues(c, point, plane); }
    const StoredTrace& Trace(int graph, int kind = kTraceData) const { return g.st.Trace(graph, kind); }

    // Members are initialised in declaration order: m reads t, and g takes t.s and pic, so this
    // order must stay.
    TestSession t;
    DataModel& m = t.m();
    RecordingCanvas pic{800, 600};
    GraphModule g{t.s, pic};
};

} // namespace tam::test
