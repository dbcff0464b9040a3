#include "graph/graph_redraw.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/graph_axes.h"
#include "graph/graph_frame.h"
#include "graph/graph_markers.h"
#include "graph/memory_hold.h"
#include "graph/trace_values.h"
#include "model/measured_plan.h"
#include "model/memory_trace.h"

namespace tam {

namespace {

struct Layout {
    std::string_view name;
    bool resetAll; // the axes of all four graphs are hidden before the frames
    std::vector<std::pair<int, int>> frames; // (channel, position), in drawing order
};

const Layout* FindLayout(const std::string& name) {
    static const Layout kLayouts[] = {
        {"all", false, {{1, kPosUpperLeft}, {2, kPosUpperRight}, {3, kPosLowerLeft}, {4, kPosLowerRight}}},
        {"one", true, {{1, kPosSingle}}},
        {"one-two", true, {{1, kPosUpperHalf}, {2, kPosLowerHalf}}},
        {"three-four", true, {{3, kPosUpperHalf}, {4, kPosLowerHalf}}},
    };
    for (const auto& l : kLayouts)
        if (l.name == name) return &l;
    return nullptr;
}

const CVec* CorrectedData(const DataModel& m, const std::string& parameter) {
    if (parameter == "S11") return &m.Meas.S11;
    if (parameter == "S22") return &m.Meas.S22;
    if (parameter == "S21") return &m.Meas.S21;
    if (parameter == "S12") return &m.Meas.S12;
    return nullptr;
}

int32_t PlanPoints(const DataModel& m) { return std::clamp<int32_t>(m.Plan.NumPoints, 0, kMaxPoints); }

void MemoryTraces(GraphModule& g, const Layout& layout) {
    auto& m = g.m;
    const int32_t n = PlanPoints(m);
    const bool holdOff = g.s.settings().TraceHoldOffSelected();
    for (const auto& [c, position] : layout.frames) {
        const auto& ch = m.Disp.GraphSet[c];
        if (!MemoryShown(ch)) continue;
        // Drawn only with its values: the picture is cleared before the traces are drawn again.
        SetUpTrace(g, c - 1, kTraceMemory, m.Plan.NumPoints, false);
        // Data of another plan are no newest value of this plan's points.
        const CVec* newest = TraceOnPlanInForce(m, ch.Parameter) ? CorrectedData(m, ch.Parameter) : nullptr;
        auto& mem = m.Trace.MemData;
        for (int i = 1; i <= n; ++i) {
            // The hold changes the memory itself: a held trace advances with every redraw.
            if (ch.Format != "TD" && !holdOff && newest &&
                HoldTest(g.s, i, ch.Parameter, ch.Format, mem(c, i, 0), mem(c, i, 1))) {
                mem(c, i, 0) = (*newest)[i - 1].real();
                mem(c, i, 1) = (*newest)[i - 1].imag();
            }
            PlotChannelPoint(g, mem(c, i, 0), mem(c, i, 1), i, ch.Parameter, kTraceMemory, c);
        }
        g.pic.Clear();
        RedrawTraces(g);
    }
}

void LimitLines(GraphModule& g, const Layout& layout) {
    auto& m = g.m;
    const int32_t n = PlanPoints(m);
    for (const auto& [c, position] : layout.frames) {
        const auto& ch = m.Disp.GraphSet[c];
        if (ch.Format == "Smith" || !ch.LimitOn) continue;
        SetUpTrace(g, c - 1, kTraceUpper, m.Plan.NumPoints, false);
        SetUpTrace(g, c - 1, kTraceLower, m.Plan.NumPoints, false);
        for (int i = 1; i <= n; ++i) {
            PlotTracePoint(g, i, c - 1, kTraceUpper, m.Trace.LimitValues(c, i, 0), 0);
            PlotTracePoint(g, i, c - 1, kTraceLower, m.Trace.LimitValues(c, i, 1), 0);
        }
        g.pic.Clear();
        RedrawTraces(g);
    }
}

// Every channel's parameter through the trace-value calculation again: first S11 or S21, then
// S22 or S12, per channel, as the sweep produced them. A parameter that an earlier channel of
// the same pass has already plotted would come out the same again (values, pixels, group-delay
// and smoothing state), and would transform a time-domain channel once more: it runs once per
// pass.
void Replot(GraphModule& g) {
    auto& m = g.m;
    const int32_t n = PlanPoints(m);
    const bool outer = std::exchange(g.st.Replotting, true);
    auto pass = [&](const char* ifShown, const char* otherwise) {
        std::vector<std::string> done;
        for (int c = 1; c <= 4; ++c) {
            const std::string parameter = m.Disp.GraphSet[c].Parameter == ifShown ? ifShown : otherwise;
            if (std::find(done.begin(), done.end(), parameter) != done.end()) continue;
            done.push_back(parameter);
            if (!TraceOnPlanInForce(m, parameter)) continue; // see RedrawGraphs
            PlotPoints(g, *CorrectedData(m, parameter), n, parameter, kTraceData);
        }
    };
    m.Disp.ReplotPass = false;
    pass("S11", "S21");
    m.Disp.ReplotPass = true;
    pass("S22", "S12");
    g.st.Replotting = outer;
}

} // namespace

void PlaceGraphMarkers(GraphModule& g, int channel, bool keep) {
    auto& m = g.m;
    if (!m.Mark.MarkerPanelOn || channel < 1 || channel > kGraphs) return;
    for (int n = 1; n <= 8; ++n) {
        const auto& set = m.Mark.MarkerSettings[n];
        if (!set.Shown) continue;
        int state = MarkerShown;
        if (set.IsRef)
            state = MarkerState(g, channel, n) == MarkerFixedRef ? MarkerFixedRef : MarkerRef;
        else if (set.IsActive)
            state = MarkerActive;
        if (keep)
            SetMarker(g, channel - 1, -1, -1, state, n - 1);
        else
            SetMarker(g, channel - 1, kTraceData, set.Point, state, n - 1);
    }
}

void RedrawGraphs(GraphModule& g, bool keep) {
    auto& m = g.m;
    auto& pic = g.pic;
    FreezeBackground(g, false);
    pic.Clear();
    InitTracePens(g);
    if (m.Emb.ConvertZo) PrintZoLabel(g);
    auto& layoutName = m.Disp.DisplayLayout;
    m.Disp.GridDivs = layoutName == "one" ? 12 : 10;
    if (layoutName.empty()) layoutName = "all";

    if (const Layout* layout = FindLayout(layoutName)) {
        if (layout->resetAll)
            for (int graph = 0; graph < kGraphs; ++graph)
                SetGraphAxes(g, graph, false, false, m.Plan.StartFreq, m.Plan.StepFreq, 0, 1, 5, m.Plan.NumPoints,
                             "dB", false, false, false);
        for (const auto& [channel, position] : layout->frames) {
            DrawGraphFrame(g, channel, position, keep);
            PlaceGraphMarkers(g, channel, keep);
        }
        FreezeBackground(g, true);

        for (const auto& [channel, position] : layout->frames)
            for (int kind = kTraceMemory; kind <= kTraceLower; ++kind) ClearTrace(g, channel - 1, kind);
        if (m.Disp.DisplayMode == "Data+") {
            MemoryTraces(g, *layout);
            FreezeBackground(g, true);
        }
        if (m.Lim.LimitsOn) {
            LimitLines(g, *layout);
            FreezeBackground(g, true);
        }

        // Data of another plan (one applied while no sweep ran) have no place on these axes: the
        // data traces start afresh, as before a first sweep, and the overlay leaves them out until
        // a sweep on this plan stores its points. Replotted, they would stand at this plan's
        // frequencies, marker read-outs included.
        for (const auto& [channel, position] : layout->frames)
            if (TraceOnPlanInForce(m, m.Disp.GraphSet[channel].Parameter))
                DrawTrace(g, channel - 1, kTraceData, m.Plan.NumPoints, g.st.TracesInitialised);
            else
                SetUpTrace(g, channel - 1, kTraceData, m.Plan.NumPoints, false);
        g.st.TracesInitialised = true;
        RedrawOverlay(g);
        g.s.shell().PicGraphRefresh();
    }

    Replot(g);
    pic.Clear();
    RedrawOverlay(g);
    g.s.shell().PicGraphRefresh();
}

void GraphModule::RedrawGraphs(bool keepMarkers) { tam::RedrawGraphs(*this, keepMarkers); }
void GraphModule::RedrawOverlay() { tam::RedrawOverlay(*this); }
void GraphModule::SyncMarkerPoints() { tam::SyncMarkerPoints(*this); }
int GraphModule::MarkerPointIndex(int graph, int marker) const { return tam::MarkerPointIndex(*this, graph, marker); }

} // namespace tam
