#include "graph/graph_axes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tam {

namespace {

int32_t Round(double v) { return PixelRound(v); }

bool FitsPixel(double v) {
    return std::isfinite(v) && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The finest scale per division a rectangular graph maps with; a polar chart with a scale of 0
// (possible from a loaded file or an edited label) maps as this scale rather than dividing by
// zero: its points sit at the centre or on the frame.
constexpr float kFinestScale = 1e-14f;

// Chart centre and height of a Smith or polar graph.
void ChartCentre(const GraphRectI& r, int32_t& cx, int32_t& cy, int32_t& h) {
    cx = Round(r.Left + (r.Right - r.Left) / 2.0);
    cy = Round(r.Top + (r.Bottom - r.Top) / 2.0);
    h = r.Bottom - r.Top;
}

void MapChart(const GraphRectI& r, double re, double im, double divisor, int32_t& x, int32_t& y) {
    int32_t cx, cy, h;
    ChartCentre(r, cx, cy, h);
    const double fx = cx + h * re / divisor;
    const double fy = cy - h * im / divisor;
    if (std::isfinite(fx) && std::isfinite(fy)) {
        x = Round(std::clamp(fx, double(r.Left), double(r.Right)));
        y = Round(std::clamp(fy, double(r.Top), double(r.Bottom)));
    }
    y = Clamp(y, r.Top, r.Bottom);
    x = Clamp(x, r.Left, r.Right);
}

} // namespace

void SetGraphAxes(GraphModule& g, int graph, bool active, bool visible, double xStart, double xStep,
                  double refValue, double scalePerDiv, int refPos, int32_t points, const std::string& unit,
                  bool isSmith, bool isTD, bool isPolar) {
    auto& a = g.st.Axes[graph];
    a.Active = active;
    a.Visible = visible;
    if (isTD) {
        a.TStart = float(xStart);
        a.TStep = float(xStep);
    } else {
        a.XStart = xStart;
        a.XStep = xStep;
    }
    a.RefValue = refValue;
    a.ScalePerDiv = float(scalePerDiv);
    a.RefPos = int16_t(refPos);
    a.Points = points;
    a.AxisUnit = unit;
    a.IsSmith = isSmith;
    a.IsTD = isTD;
    a.IsPolar = isPolar;
}

void MapRect(GraphModule& g, int graph, int point, double value, int32_t& x, int32_t& y) {
    auto& a = g.st.Axes[graph];
    const auto& r = a.PlotRect;
    if (std::fabs(a.ScalePerDiv) < kFinestScale && a.ScalePerDiv != 0)
        a.ScalePerDiv = std::copysign(kFinestScale, a.ScalePerDiv);
    const int divs = g.m.Disp.GridDivs;

    // A coordinate that cannot be computed (no x for a one-point trace, no y for a scale of 0 or
    // a value that is not a number or lies beyond the pixel range) ends the mapping there: what
    // is not yet computed keeps the previous pixel.
    const double fx = std::nearbyint(r.Left + double(point - 1) * (r.Right - r.Left) / double(a.Points - 1));
    if (FitsPixel(fx)) {
        x = int32_t(fx);
        // The products of the division count and the scale are single precision, as stored.
        const float above = float(divs - a.RefPos) * a.ScalePerDiv;
        const float span = float(divs) * a.ScalePerDiv;
        const double fy =
            std::nearbyint(r.Bottom + (double(above) + (value - a.RefValue)) * (r.Top - r.Bottom) / double(span));
        if (FitsPixel(fy)) y = int32_t(fy);
    }
    // Off-scale values sit on the nearer edge.
    y = Clamp(y, r.Top, r.Bottom);
}

void MapSmith(const GraphModule& g, int graph, double re, double im, int32_t& x, int32_t& y) {
    MapChart(g.st.Axes[graph].PlotRect, re, im, 2.0, x, y);
}

void MapPolar(const GraphModule& g, int graph, double re, double im, int32_t& x, int32_t& y) {
    const auto& a = g.st.Axes[graph];
    const float scale = a.ScalePerDiv == 0 ? kFinestScale : a.ScalePerDiv;
    MapChart(a.PlotRect, re, im, double(10.0f * scale), x, y);
}

void PlotTracePoint(GraphModule& g, int point, int graph, int kind, double value, double im) {
    if (point < 1 || point > kMaxPoints) return;
    auto& t = g.st.Trace(graph, kind);
    const auto& a = g.st.Axes[graph];
    PixelPoint p = t.Pixel[point > 1 ? point - 1 : point];
    if (a.IsSmith)
        MapSmith(g, graph, value, im, p.x, p.y);
    else if (a.IsPolar)
        MapPolar(g, graph, value, im, p.x, p.y);
    else
        MapRect(g, graph, point, value, p.x, p.y);
    t.Value[point] = {value, im};
    t.Pixel[point] = p;
}

void ClearTrace(GraphModule& g, int graph, int kind) { g.st.Trace(graph, kind).Style.Valid = false; }

void SetUpTrace(GraphModule& g, int graph, int kind, int32_t points, bool remap) {
    const int32_t n = std::clamp<int32_t>(points, 0, kMaxPoints);
    auto& t = g.st.Trace(graph, kind);
    const auto& a = g.st.Axes[graph];
    g.st.TracePointCount = float(points);
    t.Style.Valid = true;
    t.Style.Points = points;
    PixelPoint p = t.Pixel[1];
    for (int i = 1; i <= n; ++i) {
        if (!a.IsSmith && !a.IsPolar) {
            if (!remap) t.Value[i][0] = a.RefValue;
            MapRect(g, graph, i, t.Value[i][0], p.x, p.y);
            t.Pixel[i] = p;
        } else if (!remap) {
            t.Value[i] = {0.0, 0.0};
            if (a.IsSmith)
                MapSmith(g, graph, 0, 0, p.x, p.y);
            else
                MapPolar(g, graph, 0, 0, p.x, p.y);
            t.Pixel[i] = p;
        }
    }
}

void DrawTrace(GraphModule& g, int graph, int kind, int32_t points, bool remap) {
    SetUpTrace(g, graph, kind, points, remap);
    const auto& t = g.st.Trace(graph, kind);
    g.pic.SetPen(t.Style.Pen());
    g.pic.Polyline(&t.Pixel[1], std::clamp<int32_t>(points, 0, kMaxPoints));
}

void RedrawTraces(GraphModule& g) {
    for (int graph = 0; graph < kGraphs; ++graph) {
        if (!g.st.Axes[graph].Visible) continue;
        for (int kind = kTraceMemory; kind <= kTraceLower; ++kind) {
            const auto& t = g.st.Trace(graph, kind);
            if (!t.Style.Valid) continue;
            g.pic.SetPen(t.Style.Pen());
            g.pic.Polyline(&t.Pixel[1], std::clamp<int32_t>(t.Style.Points, 0, kMaxPoints));
        }
    }
    g.pic.SetPen(g.st.Trace(0, kTraceData).Style.Pen());
}

void FreezeBackground(GraphModule& g, bool asIs) {
    if (!asIs) g.pic.FillRect(0, 0, g.pic.Width(), g.pic.Height(), g.m.Col.ColGraphBack);
    g.pic.FreezeBackground();
}

void InitTracePens(GraphModule& g) {
    const auto& c = g.m.Col;
    for (auto& graph : g.st.Traces) {
        const int32_t colours[kTraceKinds] = {c.ColData, c.ColMemory, c.ColLimit, c.ColLimit};
        for (int kind = 0; kind < kTraceKinds; ++kind) {
            auto& s = graph[kind].Style;
            s.Width = 1;
            s.Style = kPenSolid;
            s.Colour = colours[kind];
        }
    }
    g.st.GridPen = GraphPen{c.ColGrid, kPenDot, 1};
    g.st.OutlinePen = GraphPen{c.ColOutline, kPenSolid, 1};
}

void SetForeColour(GraphCanvas& pic, int32_t colour) {
    GraphPen p = pic.Pen();
    p.Colour = colour;
    pic.SetPen(p);
}

} // namespace tam
