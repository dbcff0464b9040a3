/*
 * Runs the marker-adjust window: a right-press near a marker label of a visible, active graph
 * fills the eight marker rows from that graph's markers, and remembers it in Edit.AdjustGraph. The
 * window's later actions work on that graph: typed frequencies move markers, Fix/UnFix flips
 * reference markers, and a marker can switch between data and memory. NotifyWindow pushes each
 * change to the window. Closing resets AdjustGraph to 0, so the apply and trace actions do nothing
 * until the next hit.
 */
#include "graph/marker_adjust.h"

#include <algorithm>
#include <cmath>

#include "graph/graph_markers.h"
#include "graph/graph_mouse.h"
#include "model/textfmt.h"

namespace tam {
namespace {

// The form name used both to show and to hide the window.
constexpr const char* kWindow = "AdjMarkers";


// Changed is an optional callback; when none is set, the state changes silently.
void NotifyWindow(GraphModule& g) {
    if (g.st.AdjMarkers.Changed)
        g.st.AdjMarkers.Changed();
}

// The overlay is drawn on the cleared picture and then the picture is refreshed.
void RedrawOverlayOnCleared(GraphModule& g) {
    g.pic.Clear();
    RedrawOverlay(g);
    g.s.shell().PicGraphRefresh();
}

} // namespace

int MarkerPanelClick(GraphModule& g, double x, double y) {
    auto& e = g.st.Edit;
    // Any edit ends here, even when the press hits nothing or the panel is not drawn.
    e.EditActive = false;
    if (!g.st.MarkerPanelDrawn)
        return 0;
    // Starting at 0 lets a press that hits no marker be detected after the loops.
    e.AdjustMarker = 0;
    for (int graph = 1; graph <= kGraphs; ++graph) {
        const auto& ax = g.st.Axes[graph - 1];
        if (!ax.Visible || !ax.Active)
            continue;
        for (int m = 1; m <= 8; ++m) {
            const auto& mk = g.st.Markers[graph - 1][m - 1];
            if (mk.State < MarkerShown)
                continue;
            // A hit lies within 10 pixels of both the marker's x and its label's y. A later match
            // overwrites an earlier one, so the last hit in graph and marker order wins.
            if (std::abs(x - mk.PixelX) < 10 && std::abs(y - mk.LabelY) < 10) {
                e.AdjustMarker = int16_t(m);
                e.DragGraph = int16_t(graph);
            }
        }
    }
    if (e.AdjustMarker == 0)
        return 0;

    auto& w = g.st.AdjMarkers;
    const auto& ax = g.st.Axes[e.DragGraph - 1];
    // Every row first gets the default: value and trace boxes enabled, value empty, Fix disabled.
    for (int n = 0; n < 8; ++n) {
        w.MkValEnabled[n] = true;
        w.MkVal[n].clear();
        w.FixEnabled[n] = false;
        w.TraceEnabled[n] = true;
    }
    for (int n = 0; n < 8; ++n) {
        const auto& mk = g.st.Markers[e.DragGraph - 1][n];
        if (mk.State == MarkerOff) {
            w.MkValEnabled[n] = false;
            w.TraceEnabled[n] = false;
        }
        // Only a reference marker gets the Fix button; its caption names the action the state
        // allows.
        if (mk.State == MarkerRef || mk.State == MarkerFixedRef) {
            w.FixEnabled[n] = true;
            w.FixCaption[n] = mk.State == MarkerRef ? "Fix" : "UnFix";
        }
        if (mk.State >= MarkerShown) {
            // A time-domain graph has no frequency to show.
            if (!ax.IsTD)
                w.MkVal[n] = Format((ax.XStart + ax.XStep * (mk.Point - 1)) / 1000000, "###0.00000");
            w.TraceCaption[n] = mk.Trace != 0 ? "Memory" : "Data";
        }
    }
    // The window acts on the graph its boxes show, also when refilled from another graph.
    e.AdjustGraph = e.DragGraph;
    NotifyWindow(g);
    if (!w.Visible) {
        w.Visible = true;
        g.s.shell().ShowForm(kWindow, false);
    }
    return 1;
}

void ApplyMarkerFreqs(GraphModule& g) {
    const int graph = g.st.Edit.AdjustGraph;
    if (graph < 1 || graph > kGraphs)
        return;
    const auto& ax = g.st.Axes[graph - 1];
    // A time-domain graph has no frequency axis, and without a step (CW) a frequency would be
    // divided by zero.
    if (ax.IsTD || ax.XStep == 0)
        return;
    const double start = ax.XStart, step = ax.XStep;
    const int n = int16_t(ax.Points);
    for (int k = 1; k <= 8; ++k) {
        const auto v = EditedNumber(g.st.AdjMarkers.MkVal[k - 1]);
        // An empty or unreadable box gives 0, and a value of 0 or less is skipped by the next
        // test.
        const double f = v.value_or(0) * 1000000;
        if (!(f > 0))
            continue;
        // Rounds to the nearest point, numbered from 1, and clamps it to 1 to Points. Example:
        // start 1 MHz, step 0.5 MHz, typed 2.2 gives 1.2e6 / 5e5 + 1.5 = 3.9, so point 3 (2.0
        // MHz).
        const double x = std::clamp(std::floor((f - start) / step + 1.5), 1.0, double(std::max(n, 1)));
        for (int gr = 0; gr < kGraphs; ++gr) {
            auto& mk = g.st.Markers[gr][k - 1];
            // Marker k moves on every graph, not only the window's graph, when its state is from
            // MarkerShown to MarkerRef.
            if (mk.State >= MarkerShown && mk.State <= MarkerRef)
                mk.Point = int16_t(x);
        }
    }
    SyncMarkerPoints(g);
}

void ToggleMarkerFix(GraphModule& g) {
    // Every Ref and FixedRef marker flips on every graph. A slot's caption follows its state after
    // the flip, so the last graph in the loop sets it.
    for (int n = 0; n < 8; ++n)
        for (int gr = 0; gr < kGraphs; ++gr) {
            auto& mk = g.st.Markers[gr][n];
            if (mk.State == MarkerRef)
                mk.State = MarkerFixedRef;
            else if (mk.State == MarkerFixedRef)
                mk.State = MarkerRef;
            if (mk.State == MarkerRef)
                g.st.AdjMarkers.FixCaption[n] = "Fix";
            else if (mk.State == MarkerFixedRef)
                g.st.AdjMarkers.FixCaption[n] = "UnFix";
        }
    NotifyWindow(g);
    RedrawOverlay(g);
    g.s.shell().PicGraphRefresh();
}

void ToggleMarkerTrace(GraphModule& g, int marker) {
    const int graph = g.st.Edit.AdjustGraph;
    if (graph < 1 || graph > kGraphs || marker < 0 || marker > 7)
        return;
    // The trace can switch only while memory-and-data display is selected and the graph holds
    // valid memory.
    if (!g.s.shell().DisplayMemDataSelected() || !g.m.Disp.GraphSet[graph].MemValid)
        return;
    auto& mk = g.st.Markers[graph - 1][marker];
    mk.Trace = int16_t(mk.Trace == kTraceMemory ? kTraceData : kTraceMemory);
    g.st.AdjMarkers.TraceCaption[marker] = mk.Trace == kTraceMemory ? "Memory" : "Data";
    NotifyWindow(g);
}

void ResetMarkerDialogFlags(GraphModule& g) {
    // With 0, ApplyMarkerFreqs and ToggleMarkerTrace fail their range check and do nothing.
    g.st.Edit.AdjustGraph = 0;
}

void CloseMarkerAdjust(GraphModule& g) {
    ResetMarkerDialogFlags(g);
    g.st.AdjMarkers.Visible = false;
    g.s.shell().HideForm(kWindow);
    RedrawOverlayOnCleared(g);
}

void ApplyMarkerFreqsClick(GraphModule& g) {
    ApplyMarkerFreqs(g);
    RedrawOverlayOnCleared(g);
}

} // namespace tam
