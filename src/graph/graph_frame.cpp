/*
 * Lays out and draws the frame of one graph and the texts around it. GraphRect turns the picture
 * area into a plot rectangle for a quarter, half or single position and sets the font size.
 * DrawGraticule draws the optional marker panel box, stores that rectangle and position in the
 * graph's axes, then draws a polar, Smith or rectangular grid. DrawGraphFrame takes a channel
 * numbered from 1 and runs the steps in order: axes, graticule, y axis and labels, title, start
 * and stop texts, then marker legends. The label printers read the PlotRect set by the graticule,
 * reset the shared WorkRect and record click targets in the channel.
 */
#include "graph/graph_frame.h"

#include <algorithm>
#include <cmath>

#include "graph/graph_axes.h"
#include "graph/graph_markers.h"
#include "graph/graph_texts.h"
#include "graph/marker_readouts.h"

namespace tam {

namespace {

// Click targets are stored as 16-bit pixels.
int16_t Pixel16(double v) { return static_cast<int16_t>(std::clamp(double(PixelRound(v)), -32768.0, 32767.0)); }

// The four quarter positions; the halves and the single graph are laid out apart from these.
bool IsQuarter(int position) {
    return position == kPosUpperLeft || position == kPosUpperRight || position == kPosLowerLeft ||
           position == kPosLowerRight;
}

void Ellipse(GraphCanvas& pic, double x1, double y1, double x2, double y2) {
    pic.Ellipse(PixelRound(x1), PixelRound(y1), PixelRound(x2), PixelRound(y2));
}

void Line(GraphCanvas& pic, double x1, double y1, double x2, double y2) {
    pic.Line(PixelRound(x1), PixelRound(y1), PixelRound(x2), PixelRound(y2));
}

// The outline is drawn with a solid pen, then the dotted grid. There are always nine vertical
// lines at tenths of the width, and GridDivs - 1 horizontal lines: 12 divisions over 480 pixels
// put one every 40 pixels.
void RectangularGrid(GraphModule& g, const GraphRectI& r) {
    auto& pic = g.pic;
    const double w = r.Right - r.Left, h = r.Bottom - r.Top;
    pic.SetPen(GraphPen{g.m.Col.ColOutline, kPenSolid, 1});
    pic.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    pic.SetPen(g.st.GridPen);
    for (int i = 1; i <= 9; ++i) Line(pic, r.Left + w * i / 10, r.Top, r.Left + w * i / 10, r.Top + h);
    const int divs = g.m.Disp.GridDivs;
    for (int i = 1; i <= divs - 1; ++i) Line(pic, r.Left, r.Top + h * i / divs, r.Left + w, r.Top + h * i / divs);
}

// Reactance arcs of the Smith chart: reactance, start and end angle of the upper arc, then of
// the lower one (radians, counter-clockwise on the screen).
struct SmithArc {
    double x, upperStart, upperEnd, lowerStart, lowerEnd;
};
constexpr SmithArc kSmithArcs[] = {{5, 1.9656, 4.71239, 1.5708, 4.3176},
                                   {2, 2.4981, 4.0689, 2.2143, 3.7851},
                                   {1, 3.15, 4.382, 1.9012, 3.14159},
                                   {0.5, 3.7851, 4.5461, 1.7371, 2.4981},
                                   {0.2, 4.3176, 4.6457, 1.6375, 1.9656}};

// Outer circle, horizontal axis, the reactance numbers, then the resistance circles and the
// reactance arcs.
void SmithChart(GraphModule& g, double cx, double cy, double R) {
    auto& pic = g.pic;
    pic.SetPen(g.st.OutlinePen);
    Ellipse(pic, cx - R, cy - R, cx + R, cy + R);
    pic.SetPen(g.st.GridPen);
    Line(pic, cx - R, cy, cx + R, cy);

    SetForeColour(pic, g.m.Col.ColGrid);
    const double c5 = std::cos(0.3948), s5 = std::sin(0.3948);
    const double c2 = std::cos(0.9273), s2 = std::sin(0.9273);
    const double c1 = std::cos(1.5708), s1 = std::sin(1.5708);
    auto label = [&](const char* text, double x, double y) { pic.PrintText(x, y, text); };
    auto cw = [&](const char* t) { return pic.TextWidth(t); };
    auto ch = [&](const char* t) { return pic.TextHeight(t); };
    // The negative labels mirror the positive ones below the axis (cy + R sin). The small offsets
    // in text widths and heights keep each label clear of the circle.
    label("0", cx - R - 1.5 * cw("0"), cy - ch("0") / 2);
    label("5", cx + R * c5 + 0.5 * cw("5"), cy - R * s5 - ch("5") / 2);
    label("-5", cx + R * c5 + 0.25 * cw("-5"), cy + R * s5 - ch("-5") / 4);
    label("2", cx + R * c2, cy - R * s2 - ch("2"));
    label("-2", cx + R * c2, cy + R * s2);
    label("1", cx + R * c1, cy - R * s1 - ch("1"));
    label("-1", cx + R * c1 - cw("-1") / 2, cy + R * s1 + ch("-1") / 10);
    label(".5", cx - R * c2 - cw(".5"), cy - R * s2 - ch(".5"));
    label("-.5", cx - R * c2 - cw("-.5"), cy + R * s2 + ch("-.5") / 6);
    label(".2", cx - R * c5 - 1.5 * cw(".2"), cy - R * s5 - ch(".2") / 1.5);
    label("-.2", cx - R * c5 - 1.3 * cw("-.2"), cy + R * s5 - ch("-.2") / 6);

    pic.SetPen(g.st.GridPen);
    // Each resistance circle touches the right edge cx + R and starts at cx + R (r - 1) / (r + 1).
    // For r = 1 it starts at cx with radius R / 2.
    for (double r : {5.0, 2.0, 1.0, 0.5, 0.2})
        Ellipse(pic, cx + R * (r - 1) / (r + 1), cy - R / (r + 1), cx + R, cy + R / (r + 1));
    for (const auto& a : kSmithArcs) {
        // Each arc is centred on the right edge at R / x above or below the axis with radius R /
        // x; x = 1 gives centre (cx + R, cy - R) and radius R.
        pic.Arc(cx + R, cy - R / a.x, R / a.x, a.upperStart, a.upperEnd);
        pic.Arc(cx + R, cy + R / a.x, R / a.x, a.lowerStart, a.lowerEnd);
    }
}

void PolarChart(GraphModule& g, double cx, double cy, double R, double h) {
    auto& pic = g.pic;
    pic.SetPen(g.st.OutlinePen);
    // Radii of 0.1 to 0.5 plot heights: the outermost ring has radius R, since R is h / 2.
    for (double k : {0.5, 0.4, 0.3, 0.2, 0.1}) Ellipse(pic, cx - k * h, cy - k * h, cx + k * h, cy + k * h);
    pic.SetPen(g.st.GridPen);
    // Puts the ends of the diagonals at 45 degrees on the circle of radius R.
    const double d = 0.7071 * R;
    Line(pic, cx - R, cy, cx + R, cy);
    Line(pic, cx, cy - R, cx, cy + R);
    Line(pic, cx - d, cy - d, cx + d, cy + d);
    Line(pic, cx - d, cy + d, cx + d, cy - d);

    SetForeColour(pic, g.m.Col.ColGrid);
    const double c = std::cos(1.5708), s = std::sin(1.5708);
    // The 3.5 widths of "0" leave room for three digits and a gap left of the circle.
    pic.PrintText(cx - R - 3.5 * pic.TextWidth("0"), cy - pic.TextHeight("0") / 2, "180");
    pic.PrintText(cx + R + 0.5 * pic.TextWidth("0"), cy - pic.TextHeight("0") / 2, "0");
    pic.PrintText(cx + R * c - pic.TextWidth("1"), cy - R * s - pic.TextHeight("1"), "90");
    pic.PrintText(cx + R * c - pic.TextWidth("-1") / 2, cy + R * s + pic.TextHeight("-1") / 10, "-90");
}

// x of the title and start label of a chart: one tenth of the plot width left of its circle.
double ChartLeft(const GraphRectI& r) { return r.Left + 0.4 * (r.Right - r.Left) - 0.5 * (r.Bottom - r.Top); }

// Returns WorkRect itself, so a caller holding the reference sees any later change to it; the
// printers copy it instead.
const GraphRectI& PlotOf(GraphModule& g, int graphIndex) {
    g.st.WorkRect = g.st.Axes[graphIndex].PlotRect;
    return g.st.WorkRect;
}

} // namespace

GraphRectI PictureRect(const GraphCanvas& pic) { return {0, 0, pic.Width(), pic.Height()}; }

// Replaces the given area by the plot rectangle. Example with W = H = 1000 and no panel: a
// lower-right quarter starts at left 3 * 27.8 + 444.4 = 527.8 and top 2 * 82.76 + 44.83 + 372.4 =
// 582.75.
void GraphRect(GraphModule& g, GraphRectI& rect, int position, bool panelOn) {
    const double W = rect.Right - rect.Left, H = rect.Bottom - rect.Top;
    const double t = 0.08276 * H, height = 0.3724 * H;
    double left, top, width;
    if (IsQuarter(position)) {
        const double m = (panelOn ? 0.0241 : 0.0278) * W;
        width = (panelOn ? 0.3667 : 0.4444) * W;
        const double gap = (panelOn ? 0.0241 : 0.04483) * H;
        const bool right = position == kPosUpperRight || position == kPosLowerRight;
        const bool lower = position == kPosLowerLeft || position == kPosLowerRight;
        left = right ? 3 * m + width : m;
        top = lower ? 2 * t + gap + height : t;
    } else {
        left = 0.037 * W;
        width = (panelOn ? 0.7556 : 0.9259) * W;
        top = position == kPosLowerHalf ? 2 * t + 0.04483 * H + height : t;
    }
    // Only the single graph is taller; the halves share the height of the quarters.
    const double h = position == kPosSingle ? 0.8724 * H : height;
    // The corner is rounded first and the sizes are added to it, so the far edges round from the
    // stored corner.
    const int32_t l = PixelRound(rect.Left + left), tp = PixelRound(rect.Top + top);
    rect = {l, tp, PixelRound(l + width), PixelRound(tp + h)};

    const float scale = g.m.Col.TextScaleY;
    int size = HeldFontSize(6 * double(scale), 12);
    if (!IsQuarter(position)) size = HeldFontSize(10 * double(scale), 14);
    // The size stays on the picture for the labels printed after the graticule.
    g.pic.SetFontSize(size);
}

void DrawGraticule(GraphModule& g, int graphIndex, int position, bool panelOn) {
    if (graphIndex < 0 || graphIndex >= kGraphs) return;
    auto& pic = g.pic;
    pic.SetPen(g.st.OutlinePen);
    const double scale = g.m.Col.TextScaleY;
    // This size serves the MARKERS heading; GraphRect resets it for the plot labels.
    pic.SetFontSize(HeldFontSize(10 * scale * scale, 12));

    auto& work = g.st.WorkRect;
    work = PictureRect(pic);
    const double W = pic.Width(), H = pic.Height();
    g.st.MarkerPanelDrawn = false;
    if (panelOn) {
        g.st.MarkerPanelDrawn = true;
        // The panel box spans from 0.83 of the width to 0.02 of the width before the right edge.
        pic.Rectangle(PixelRound(work.Left + 0.83 * W), PixelRound(work.Top + 0.083 * H),
                      PixelRound(work.Right - 0.02 * W), PixelRound(work.Bottom - 0.045 * H));
        SetForeColour(pic, g.m.Col.ColText);
        // The heading sits one text height above the box.
        pic.PrintText(work.Left + 0.83 * W, work.Top + 0.083 * H - pic.TextHeight("MARKERS"), "MARKERS");
    }

    // From here work holds the plot rectangle, not the whole picture.
    GraphRect(g, work, position, panelOn);
    auto& axes = g.st.Axes[graphIndex];
    axes.PlotRect = work;
    axes.Position = int16_t(position);

    const auto& r = work;
    const double w = r.Right - r.Left, h = r.Bottom - r.Top;
    // R is half the plot height, so a chart circle fills the plot vertically around its centre.
    const double cx = r.Left + w / 2, cy = r.Top + h / 2, R = h / 2;
    // A graph flagged both Smith and polar draws as a Smith chart.
    if (axes.IsPolar && !axes.IsSmith)
        PolarChart(g, cx, cy, R, h);
    else if (axes.IsSmith)
        SmithChart(g, cx, cy, R);
    else
        RectangularGrid(g, r);
}

void DrawGraphFrame(GraphModule& g, int graph, int position, bool) {
    if (graph < 1 || graph > kGraphs) return;
    auto& m = g.m;
    const int gi = graph - 1;
    const auto& ch = m.Disp.GraphSet[graph];
    // Any other format string draws a rectangular graph.
    const bool smith = ch.Format == "Smith", polar = ch.Format == "Polar linear", td = ch.Format == "TD";
    // TD graphs take the time start and step; the axes are always marked visible here.
    SetGraphAxes(g, gi, ch.Active, true, td ? m.TD.TDStart : m.Plan.StartFreq, td ? m.TD.TDStep : m.Plan.StepFreq,
                 ch.RefValue, ch.ScalePerDiv, ch.RefPos, m.Plan.NumPoints, ch.Units, smith, td, polar);
    DrawGraticule(g, gi, position, m.Mark.MarkerPanelOn);

    // Charts carry no y axis, scale or reference label; the polar scale target comes from its
    // title.
    if (!smith && !polar) {
        DrawYAxis(g, gi, ch.RefPos, ch.ScalePerDiv, ch.RefValue);
        PrintScaleLabel(g, gi, ScaleLabelText(ch));
        PrintRefLabel(g, gi, RefLabelText(ch));
    }
    PrintGraphTitle(g, gi, smith, polar, GraphTitleText(ch, m.TD));
    PrintStartLabel(g, gi, smith, polar, StartLabelText(m, td));
    PrintStopLabel(g, gi, smith, polar, StopLabelText(m, td));

    const auto& settings = m.Mark.MarkerSettings;
    if (!m.Mark.MarkerPanelOn) {
        // With the panel off, all eight marker slots are switched off and no legend is printed.
        for (int slot = 0; slot < 8; ++slot) SetMarker(g, gi, kTraceData, -1, MarkerOff, slot);
        return;
    }
    // A shown reference marker puts the delta legend of the highest active marker on line 0.
    int active = 0;
    bool delta = false;
    for (int i = 1; i <= 8; ++i) {
        if (!settings[i].Shown || !settings[i].IsRef) continue;
        delta = true;
        for (int n = 1; n <= 8; ++n)
            if (settings[n].IsActive) active = n;
        if (ch.Active) PrintMarkerLegend(g, 0, DeltaLegendText(active, i), false);
    }
    // The marker legends move down with the delta block, active marker or not: the read-outs take
    // row 0 for the delta whenever a reference is shown, and legends kept on their lines would put
    // each marker's reading under the next marker's name.
    const int offset = delta ? 1 : 0;
    for (int n = 1; n <= 8; ++n) {
        if (!settings[n].Shown)
            SetMarker(g, gi, kTraceData, -1, MarkerOff, n - 1);
        else if (ch.Active)
            PrintMarkerLegend(g, offset + n - 1, MarkerLegendText(n), false);
    }
}

// Prints one text height above the plot, indented by the width of "Re". The click target lies a
// quarter along the text, at half its height above the plot.
void PrintRefLabel(GraphModule& g, int graphIndex, const std::string& text) {
    if (graphIndex < 0 || graphIndex >= kGraphs) return;
    auto& pic = g.pic;
    const auto r = PlotOf(g, graphIndex);
    const double x0 = r.Left + pic.TextWidth("Re"), th = pic.TextHeight(text), y0 = r.Top - th;
    SetForeColour(pic, g.m.Col.ColText);
    pic.PrintText(x0, y0, text);
    auto& ch = g.m.Disp.GraphSet[graphIndex + 1];
    ch.RefLabelX = Pixel16(x0);
    ch.RefLabelY = Pixel16(y0);
    ch.RefLabelHitX = Pixel16(x0 + 0.25 * pic.TextWidth(text));
    ch.RefLabelHitY = Pixel16(r.Top - 0.5 * th);
    ch.RefLabelText = text;
}

// The title sits 2.1 text heights above the plot, leaving room for the labels printed one height
// above it.
void PrintGraphTitle(GraphModule& g, int graphIndex, bool isSmith, bool isPolar, const std::string& text) {
    if (graphIndex < 0 || graphIndex >= kGraphs) return;
    auto& pic = g.pic;
    const auto r = PlotOf(g, graphIndex);
    SetForeColour(pic, g.m.Col.ColText);
    const double x = isSmith || isPolar ? ChartLeft(r) : r.Left;
    if (!isPolar) {
        pic.PrintText(x, r.Top - 2.1 * pic.TextHeight(text), text);
        return;
    }
    // The scale part of a polar title is the click target of the scale.
    auto& ch = g.m.Disp.GraphSet[graphIndex + 1];
    // The tail is printed right after the head and becomes the scale label. Its click point is
    // offset by a fifth of the head's width, measured from the tail's start.
    const auto [head, tail] = SplitPolarTitle(text);
    const double y = r.Top - 2.1 * pic.TextHeight(head), headW = pic.TextWidth(head);
    pic.PrintText(x, y, head);
    pic.PrintText(x + headW, y, tail);
    ch.ScaleLabelX = Pixel16(x + headW);
    ch.ScaleLabelY = Pixel16(y);
    ch.ScaleLabelHitX = Pixel16(ch.ScaleLabelX + 0.2 * headW);
    ch.ScaleLabelHitY = Pixel16(ch.ScaleLabelY + 0.5 * pic.TextHeight(head));
    ch.ScaleLabelText = tail;
}

void PrintStartLabel(GraphModule& g, int graphIndex, bool isSmith, bool isPolar, const std::string& text) {
    if (graphIndex < 0 || graphIndex >= kGraphs) return;
    const auto r = PlotOf(g, graphIndex);
    SetForeColour(g.pic, g.m.Col.ColText);
    // Prints under the plot: at its left edge, or for charts at the same x as the title.
    g.pic.PrintText(isSmith || isPolar ? ChartLeft(r) : r.Left, r.Bottom, text);
}

void PrintStopLabel(GraphModule& g, int graphIndex, bool isSmith, bool isPolar, const std::string& text) {
    if (graphIndex < 0 || graphIndex >= kGraphs) return;
    const auto r = PlotOf(g, graphIndex);
    const double w = g.pic.TextWidth(text);
    double x = r.Right - w;
    // For charts this moves the end of the label to a tenth of the plot width right of the circle.
    // Example: Left 0, Right 1000, height 400 gives a circle at 300 to 700 and a label ending at
    // 800.
    if (isSmith || isPolar) x += -0.4 * (r.Right - r.Left) + 0.5 * (r.Bottom - r.Top);
    SetForeColour(g.pic, g.m.Col.ColText);
    g.pic.PrintText(x, r.Bottom, text);
}

void PrintUserLabel(GraphModule& g, const std::string& text) {
    auto& work = g.st.WorkRect;
    // The width is taken before Left is reset, so it follows the WorkRect set by the last caller.
    const double D = work.Right - work.Left;
    work.Left = 0;
    work.Top = 0;
    const bool panel = g.m.Mark.MarkerPanelOn;
    const double f = g.m.Disp.DisplayLayout == "all" ? (panel ? 0.204 : 0.55) : (panel ? 0.415 : 0.44);
    auto& pic = g.pic;
    SetForeColour(pic, g.m.Col.ColText);
    // Centres the text on f times that width, rounded down, a tenth of a text height below the
    // top.
    pic.PrintText(std::floor(f * D - pic.TextWidth(text) / 2), 0.1 * pic.TextHeight(text), text);
}

} // namespace tam
