/*
 * Keeps each graph's marker records in step with its stored traces and draws the overlay over the
 * frame. SetMarker and DrawMarker copy the pixel and value of a trace point into a record.
 * DrawMarker also stores the centre of the symbol's label in LabelY, which the mouse hit tests
 * compare against. RedrawOverlay draws in layers, each over the one before: data traces and the
 * sweep tick, then marker symbols, then read-outs and panel headings, then limit-failure marks.
 * Traces, symbols and read-outs are drawn only for visible graphs.
 */
#include "graph/graph_markers.h"

#include <algorithm>
#include <cmath>

#include "graph/graph_axes.h"
#include "graph/limit_test.h"
#include "graph/marker_readouts.h"
#include "model/measured_plan.h"
#include "model/textfmt.h"

namespace tam {

namespace {

bool ValidGraph(int graph) { return graph >= 0 && graph < kGraphs; }
bool ValidPoint(int point) { return point >= 1 && point <= kMaxPoints; }

// Point numbers are 1-based; for example, 201 points give 101, and 0 points give 1 after the clamp
// to 1..kMaxPoints.
int MiddlePoint(int32_t numPoints) { return std::clamp<int32_t>(numPoints / 2 + 1, 1, kMaxPoints); }

// Pixel and value of the marker's point on its trace.
void TakeFromTrace(const GraphModule& g, int graph, GraphMarker& mk) {
    // An out-of-range trace kind or point leaves the record's pixel and value as they were, so no
    // array is read outside its bounds.
    if (mk.Trace < 0 || mk.Trace >= kTraceKinds || !ValidPoint(mk.Point)) return;
    const auto& t = g.st.Trace(graph, mk.Trace);
    mk.PixelX = t.Pixel[mk.Point].x;
    mk.PixelY = t.Pixel[mk.Point].y;
    mk.ValueRe = t.Value[mk.Point][0];
    mk.ValueIm = t.Value[mk.Point][1];
}

void Line(GraphCanvas& pic, double x1, double y1, double x2, double y2) {
    pic.Line(PixelRound(x1), PixelRound(y1), PixelRound(x2), PixelRound(y2));
}

// The overlay's view of the running sweep: whether it measures the graph's parameter, and the
// point it has reached.
bool SweepPosition(const DataModel& m, const std::string& parameter, int& position) {
    // Each enabled calibration sets the position in turn, so the last enabled one wins. With S21
    // and S11 both on, for example, either parameter counts and the position comes from
    // PointIndex. Full calibration counts every parameter.
    bool yes = false;
    position = 1;
    if (m.Cal.S21CalOn) yes = parameter == "S21", position = m.Run.PointIndexS21;
    if (m.Cal.S11CalOn) yes = yes || parameter == "S11", position = m.Run.PointIndex;
    if (m.Cal.S11S21CalOn) yes = yes || parameter == "S11" || parameter == "S21", position = m.Run.PointIndex2;
    if (m.Cal.FullCalOn) yes = true, position = m.Run.PointIndex2;
    return yes;
}

// Whether graph 0 to 3 shows its data trace: one of the plan in force, or one a running sweep on
// that plan is replacing, drawn as its points come (the redraws set it up afresh, not from the
// arrays, whose points further on are another plan's).
bool DataShown(const DataModel& m, int graph) {
    const std::string& parameter = m.Disp.GraphSet[graph + 1].Parameter;
    if (TraceOnPlanInForce(m, parameter)) return true;
    const TraceOrigin& o = m.Meas.Origin[SParamIndex(parameter)];
    // A trace not on the plan in force is shown only while a sweep runs and its origin holds two
    // plans, the newer of which is the current plan.
    return m.Run.SweepRunning && o.holds == TraceOrigin::Holds::TwoPlans && o.plan == TracePlanOf(m.Plan);
}

} // namespace

void SetMarker(GraphModule& g, int graph, int trace, int point, int state, int slot) {
    if (!ValidGraph(graph) || slot < 0 || slot >= kMarkerSlots) return;
    auto& mk = g.st.Markers[graph][slot];
    if (trace != -1) mk.Trace = int16_t(trace);
    // Any trace other than data or memory, including one kept from before, falls back to data.
    if (mk.Trace != kTraceData && mk.Trace != kTraceMemory) mk.Trace = kTraceData;
    // A point beyond the sweep would show the pixel and value of an older, longer sweep.
    const int32_t n = g.m.Plan.NumPoints;
    const int p = point == -1 ? mk.Point : point;
    // Both a given point and a kept one are checked. For example, with NumPoints 101 a point of
    // 150 becomes 51.
    mk.Point = int16_t(p >= 1 && p <= n && p <= kMaxPoints ? p : MiddlePoint(n));
    mk.Number = int16_t(slot + 1);
    mk.State = int16_t(state);
    TakeFromTrace(g, graph, mk);
}

int MarkerState(const GraphModule& g, int graph, int marker) {
    // Here graph and marker are 1-based, unlike SetMarker's 0-based graph and slot.
    if (graph < 1 || graph > kGraphs || marker < 1 || marker > 8) return MarkerOff;
    return g.st.Markers[graph - 1][marker - 1].State;
}

int MarkerPointIndex(const GraphModule& g, int graph, int slot) {
    if (graph < 0) graph = 0;
    if (!ValidGraph(graph) || slot < 0 || slot >= kMarkerSlots) return 0;
    return g.st.Markers[graph][slot].Point;
}

void SyncMarkerPoints(GraphModule& g) {
    // MarkerSettings is indexed 1 to 8 and takes its points from graph 0's slots 0 to 7.
    for (int n = 1; n <= 8; ++n) g.m.Mark.MarkerSettings[n].Point = g.st.Markers[0][n - 1].Point;
}

void ResetMarkersToData(GraphModule& g) {
    for (auto& graph : g.st.Markers)
        for (auto& mk : graph) mk.Trace = kTraceData;
    g.st.AdjMarkers.TraceCaption.fill("Data");
    // The change hook is optional and is called only when it has been set.
    if (g.st.AdjMarkers.Changed) g.st.AdjMarkers.Changed();
}

void DrawMarker(GraphModule& g, int graph, int slot) {
    if (!ValidGraph(graph) || slot < 0 || slot >= kMarkerSlots) return;
    auto& pic = g.pic;
    auto& mk = g.st.Markers[graph][slot];
    // A fixed reference keeps its stored pixel and value, so it stays where it was placed even
    // when the trace changes.
    if (mk.State != MarkerFixedRef) TakeFromTrace(g, graph, mk);

    const int trace = mk.Trace >= 0 && mk.Trace < kTraceKinds ? int(mk.Trace) : int(kTraceData);
    const auto& style = g.st.Trace(graph, trace).Style;
    pic.SetPen(GraphPen{style.Colour, style.Style, 1});

    const std::string label = StrNum(slot + 1);
    const double w = pic.TextWidth(label), h = pic.TextHeight(label);
    const double x = mk.PixelX, y = mk.PixelY;
    const GraphRectI& plot = g.st.Axes[graph].PlotRect;
    const bool reference = mk.State == MarkerRef || mk.State == MarkerFixedRef;
    // The symbol goes above the point when there is room below the plot top. A reference needs 2.5
    // label heights and other states 2; otherwise the symbol is drawn below.
    const bool up = y - (reference ? 2.5 : 2) * h > plot.Top;

    const double labelX = x + (reference && !up ? -0.7 * w : -0.6 * w);
    double labelY, centreY;
    // A shown marker gets a tick one label height long with its number. The other states get a
    // shorter tick plus a box, a triangle or two bars.
    if (mk.State == MarkerShown) {
        Line(pic, x, y, x, up ? y - h : y + h);
        labelY = up ? y - 1.9 * h : y + h;
        centreY = up ? y - 1.4 * h : y + 1.5 * h;
    } else {
        Line(pic, x, y, x, up ? y - 0.8 * h : y + 0.8 * h);
        if (mk.State == MarkerActive) {
            if (up)
                pic.Rectangle(PixelRound(x - 0.5 * w), PixelRound(y - 1.9 * h), PixelRound(x + 0.8 * w),
                              PixelRound(y - 0.75 * h));
            else
                pic.Rectangle(PixelRound(x - 0.6 * w), PixelRound(y + 0.9 * h), PixelRound(x + 0.7 * w),
                              PixelRound(y + 1.8 * h));
            labelY = up ? y - 1.8 * h : y + 0.8 * h;
            centreY = up ? y - 1.3 * h : y + 1.3 * h;
        } else {
            if (mk.State == MarkerRef) {
                // The triangle's apex points up on either side of the point.
                const double base = up ? y - 1.9 * h : y + 2.5 * h, apex = up ? y - 2.5 * h : y + 1.9 * h;
                const PixelPoint tri[4] = {{PixelRound(x + 0.5 * w), PixelRound(base)},
                                           {PixelRound(x - 0.5 * w), PixelRound(base)},
                                           {PixelRound(x), PixelRound(apex)},
                                           {PixelRound(x + 0.5 * w), PixelRound(base)}};
                pic.Polyline(tri, 4);
            } else {
                // Any state other than shown, active or reference, such as the fixed reference,
                // gets two horizontal bars.
                const double b1 = up ? y - 1.9 * h : y + 2.2 * h, b2 = up ? y - 2.1 * h : y + 2 * h;
                Line(pic, x + 0.5 * w, b1, x - 0.5 * w, b1);
                Line(pic, x + 0.5 * w, b2, x - 0.5 * w, b2);
            }
            labelY = up ? y - 1.8 * h : y + 0.9 * h;
            centreY = up ? y - 1.3 * h : y + 1.4 * h;
        }
    }
    pic.PrintText(labelX, labelY, label);
    // GraphMouseDown picks a marker when the click lies within 9 pixels of PixelX and of this
    // LabelY.
    mk.LabelY = PixelRound(centreY);
    pic.SetPen(g.st.Trace(0, kTraceData).Style.Pen());
}

void RedrawOverlay(GraphModule& g) {
    auto& m = g.m;
    auto& pic = g.pic;
    auto& st = g.st;
    // The data traces and the tick are drawn with the data pen the redraw and the markers leave.
    // Data of another plan are not drawn, nor read out by the markers on them (see RedrawGraphs).
    auto shown = [&](int graph, int slot) {
        const GraphMarker& mk = st.Markers[graph][slot];
        return mk.State > MarkerOff && (mk.Trace != kTraceData || DataShown(m, graph));
    };
    pic.SetPen(st.Trace(0, kTraceData).Style.Pen());
    for (int graph = 0; graph < kGraphs; ++graph) {
        const auto& data = st.Trace(graph, kTraceData);
        if (!st.Axes[graph].Visible || !data.Style.Valid || !DataShown(m, graph)) continue;
        // Pixel is indexed from 1, so the polyline starts at element 1. The stored point count is
        // clamped so that it cannot run past the array.
        pic.Polyline(&data.Pixel[1], std::clamp<int32_t>(data.Style.Points, 0, kMaxPoints));
        int position;
        // The tick is drawn only while the sweep position lies before the plan's last point. It
        // rises half a text height above the trace.
        if (SweepPosition(m, m.Disp.GraphSet[graph + 1].Parameter, position) && position >= 1 &&
            position < m.Plan.NumPoints && position <= kMaxPoints) {
            const PixelPoint p = data.Pixel[position];
            Line(pic, p.x, p.y, p.x, p.y - 0.5 * pic.TextHeight("I"));
        }
    }

    // If several graphs have a reference or active marker, the last visible one found wins.
    // Without any, both slots stay at 0.
    int refSlot = 0, activeSlot = 0;
    bool refExists = false;
    for (int graph = 0; graph < kGraphs; ++graph) {
        if (!st.Axes[graph].Visible) continue;
        for (int slot = 0; slot < 8; ++slot) {
            const int state = st.Markers[graph][slot].State;
            if (state <= MarkerOff) continue;
            if (shown(graph, slot)) DrawMarker(g, graph, slot);
            if (state == MarkerRef || state == MarkerFixedRef) refSlot = slot, refExists = true;
            if (state == MarkerActive) activeSlot = slot;
        }
    }

    // Each active graph that has a reference moves its marker rows down one, which makes room for
    // the delta read-out.
    int rowOffset = 0;
    for (int graph = 0; graph < kGraphs; ++graph) {
        if (!st.Axes[graph].Visible) continue;
        // An inactive graph gets only the read-outs on the graph itself, not rows in the panel.
        if (!st.Axes[graph].Active) {
            for (int slot = 0; slot < 8; ++slot)
                if (shown(graph, slot)) MarkerReadoutOnGraph(g, graph, slot, slot);
            continue;
        }
        if (refExists) {
            ++rowOffset;
            if (DataShown(m, graph) || (shown(graph, refSlot) && shown(graph, activeSlot)))
                DeltaMarkerReadout(g, graph, refSlot, activeSlot);
        }
        bool any = false;
        for (int slot = 0; slot < 8; ++slot) {
            if (!shown(graph, slot)) continue;
            any = true;
            MarkerReadout(g, graph, slot, rowOffset + slot);
            MarkerReadoutOnGraph(g, graph, slot, slot);
        }
        if (any) {
            // RefPlaneLen in metres becomes millimetres scaled by 1/sqrt(EffEr). For example, 0.01
            // with EffEr 4 gives 5.00 mm.
            const double mm = double(m.Ref.RefPlaneLen) * 1000 / std::sqrt(double(m.Ref.EffEr));
            PrintPanelHeading(g, "Graph " + std::to_string(graph + 1) + " " + m.Disp.GraphSet[graph + 1].Parameter,
                              "Ref Plane", Format(mm, "###0.00") + " mm");
        }
    }

    // Limit channel c (1 to 4) marks graph c − 1 at the point where it failed.
    if (m.Lim.LimitsOn && m.Lim.LimitAlarm && m.Lim.LimitFailAny)
        for (int c = 1; c <= 4; ++c)
            if (m.Lim.LimitFail[c]) DrawLimitFailMark(g, c - 1, m.Lim.LimitFailPoint[c]);
}

} // namespace tam
