#include <cmath>
#include <limits>

#include "graph_fixture.h"

using namespace tam;
using tam::test::GraphFixture;

namespace {
PixelPoint Rect(GraphModule& g, int graph, int point, double v, PixelPoint keep = {-1, -1}) {
    MapRect(g, graph, point, v, keep.x, keep.y);
    return keep;
}
} // namespace

// The plot rectangle of the fixture is (100, 50) - (600, 450): 400 pixels high, 101 points.
TEST_F(GraphFixture, RectangularMappingPutsTheReferenceOnItsGridLine) {
    struct Row {
        int divs, refPos;
        double scale, ref, value;
        int32_t y;
    };
    const Row rows[] = {
        {10, 4, 10, 0, 0, 210},     // fifth line from the top: Top + 0.4 h
        {10, 4, 10, 0, 40, 50},     // top edge
        {10, 4, 10, 0, -60, 450},   // bottom edge
        {10, 4, 10, 0, 100, 50},    // clamped to the top
        {10, 4, 10, 0, 5, 190},     // half a division
        {10, 0, 1, -3, -3, 50},     // reference on the top line
        {10, 9, 0.5, 2, 2, 410},
        {12, 6, 10, 0, 0, 250},     // 12 divisions: line 6 is the middle
        {12, 6, 10, 0, -20, 317},   // 250 + 2 x 400 / 12 = 316.67
        {10, 4, 10, 0, 0.125, 210}, // 209.5: halves to even
        {10, 4, 10, 0, 0.375, 208}, // 208.5
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        m.Disp.GridDivs = int16_t(r.divs);
        SetGraphAxes(g, 0, false, true, 0, 0, r.ref, r.scale, r.refPos, 101, "dB", false, false, false);
        EXPECT_EQ(Rect(g, 0, 1, r.value).y, r.y);
    }
    // x: point 1 on the left edge, the last point on the right, halves to even.
    EXPECT_EQ(Rect(g, 0, 1, 0).x, 100);
    EXPECT_EQ(Rect(g, 0, 101, 0).x, 600);
    EXPECT_EQ(Rect(g, 0, 51, 0).x, 350);
    g.st.Axes[0].PlotRect = {100, 50, 201, 450};
    g.st.Axes[0].Points = 3; // 50.5 pixels per point
    EXPECT_EQ(Rect(g, 0, 2, 0).x, 150);
}

TEST_F(GraphFixture, RectangularMappingThatCannotMapKeepsThePreviousPixel) {
    // A one-point trace has no x, and the mapping ends there: y is kept too, and clamped.
    SetGraphAxes(g, 0, false, true, 0, 0, 0, 10, 4, 1, "dB", false, false, false);
    EXPECT_EQ(Rect(g, 0, 1, 0, {123, 234}), (PixelPoint{123, 234}));
    EXPECT_EQ(Rect(g, 0, 1, 0, {123, 999}), (PixelPoint{123, 450})) << "y still clamped";
    // x is mapped before y: a y that cannot be computed keeps the previous one (clamped).
    SetGraphAxes(g, 0, false, true, 0, 0, 0, 10, 4, 101, "dB", false, false, false);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e300}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Rect(g, 0, 7, bad, {123, 234}), (PixelPoint{130, 234}));
        EXPECT_EQ(Rect(g, 0, 7, bad, {123, 9}), (PixelPoint{130, 50}));
    }
}

TEST_F(GraphFixture, ScalesBelowTheFinestAreHeldThereAndZeroKeepsThePreviousY) {
    SetGraphAxes(g, 0, false, true, 0, 0, 0, -1e-20, 4, 101, "dB", false, false, false);
    Rect(g, 0, 1, 0);
    EXPECT_EQ(g.st.Axes[0].ScalePerDiv, -1e-14f);

    // A scale of exactly 0 stays 0 and no value can be placed: each point keeps the y before it.
    SetGraphAxes(g, 0, false, true, 0, 0, 2, 0, 4, 101, "dB", false, false, false);
    for (double v : {2.0, 3.0, 1.0})
        EXPECT_EQ(Rect(g, 0, 11, v, {7, 300}), (PixelPoint{150, 300})) << v;
    EXPECT_EQ(g.st.Axes[0].ScalePerDiv, 0.0f) << "the stored scale stays 0";
    PlotTracePoint(g, 1, 0, kTraceData, 2, 0);
    g.st.Trace(0, kTraceData).Pixel[1] = {100, 321};
    PlotTracePoint(g, 2, 0, kTraceData, 5, 0);
    EXPECT_EQ(Trace(0).Pixel[2], (PixelPoint{105, 321})) << "the pixel of the point before";

    // Polar with a scale of 0: finite pixels inside the plot.
    SetGraphAxes(g, 1, false, true, 0, 0, 0, 0, 4, 101, "U", false, false, true);
    PixelPoint p{-1, -1};
    MapPolar(g, 1, 0.3, -0.2, p.x, p.y);
    EXPECT_EQ(p, (PixelPoint{600, 450}));
    MapPolar(g, 1, 0, 0, p.x, p.y);
    EXPECT_EQ(p, (PixelPoint{350, 250}));
}

TEST_F(GraphFixture, SmithAndPolarChartsFillThePlotHeight) {
    struct Row {
        bool polar;
        float scale;
        double re, im;
        PixelPoint at;
    };
    const Row rows[] = {
        {false, 0, 0, 0, {350, 250}},   // centre
        {false, 0, 1, 0, {550, 250}},   // cx + h / 2: inside a plot wider than high
        {false, 0, 0, 1, {350, 50}},    // top of the unit circle
        {false, 0, 0, -1.5, {350, 450}}, // clamped to the bottom
        {false, 0, -2, 0, {100, 250}},  // clamped to the left edge
        {true, 0.2f, 1, 0, {550, 250}}, // magnitude 1 on the outer circle at 0.2 per ring
        {true, 0.2f, 0, -0.5, {350, 350}},
        {true, 1, 5, 0, {550, 250}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.re);
        SetGraphAxes(g, 2, false, true, 0, 0, 0, r.scale, 4, 101, "U", !r.polar, false, r.polar);
        PlotTracePoint(g, 9, 2, kTraceData, r.re, r.im);
        EXPECT_EQ(Trace(2).Pixel[9], r.at);
        EXPECT_EQ(Trace(2).Value[9][0], r.re);
        EXPECT_EQ(Trace(2).Value[9][1], r.im);
    }
    // A square plot puts re = 1 on the right edge; the centre rounds halves to even.
    SetGraphAxes(g, 2, false, true, 0, 0, 0, 1, 4, 101, "U", true, false, false);
    g.st.Axes[2].PlotRect = {100, 50, 500, 450};
    PlotTracePoint(g, 9, 2, kTraceData, 1, 0);
    EXPECT_EQ(Trace(2).Pixel[9], (PixelPoint{500, 250}));
    g.st.Axes[2].PlotRect = {11, 50, 112, 451}; // centre 61.5, 250.5
    PlotTracePoint(g, 9, 2, kTraceData, 0, 0);
    EXPECT_EQ(Trace(2).Pixel[9], (PixelPoint{62, 250}));
    // Not a number: the pixel of the point before stays.
    PlotTracePoint(g, 10, 2, kTraceData, std::nan(""), 0);
    EXPECT_EQ(Trace(2).Pixel[10], (PixelPoint{62, 250}));
}

TEST_F(GraphFixture, DrawTraceResetsOrRemapsAndDrawsOnePolyline) {
    for (int p = 1; p <= 101; ++p) PlotTracePoint(g, p, 0, kTraceData, -p * 0.5, 0);
    // New reference: a re-map follows it; a reset puts every point on the reference line.
    SetGraphAxes(g, 0, false, true, 0, 0, -10, 10, 4, 101, "dB", false, false, false);
    DrawTrace(g, 0, kTraceData, 101, true);
    EXPECT_EQ(Trace(0).Pixel[20].y, 210) << "-10 on the reference line";
    EXPECT_EQ(Trace(0).Value[20][0], -10);
    ASSERT_EQ(pic.overlay.size(), 1u);
    EXPECT_EQ(pic.overlay[0].kind, CanvasOp::Polyline);
    EXPECT_EQ(pic.overlay[0].points.size(), 101u);
    EXPECT_EQ(pic.overlay[0].pen, (GraphPen{m.Col.ColData, kPenSolid, 1}));
    EXPECT_TRUE(Trace(0).Style.Valid);
    EXPECT_EQ(g.st.TracePointCount, 101.0f);

    DrawTrace(g, 0, kTraceData, 101, false);
    for (int p = 1; p <= 101; ++p) {
        ASSERT_EQ(Trace(0).Value[p][0], -10);
        ASSERT_EQ(Trace(0).Pixel[p].y, 210);
    }

    // Smith: a reset puts every point on the centre; a re-map leaves the pixels alone.
    SetGraphAxes(g, 1, false, true, 0, 0, 0, 1, 4, 101, "U", true, false, false);
    PlotTracePoint(g, 5, 1, kTraceMemory, 0.5, 0.5);
    const PixelPoint before = Trace(1, kTraceMemory).Pixel[5];
    DrawTrace(g, 1, kTraceMemory, 101, true);
    EXPECT_EQ(Trace(1, kTraceMemory).Pixel[5], before);
    DrawTrace(g, 1, kTraceMemory, 101, false);
    EXPECT_EQ(Trace(1, kTraceMemory).Pixel[5], (PixelPoint{350, 250}));
    EXPECT_EQ(Trace(1, kTraceMemory).Value[5][1], 0);
}

TEST_F(GraphFixture, RedrawTracesDrawsValidMemoryAndLimitsOfVisibleGraphs) {
    for (int graph = 0; graph < 4; ++graph)
        for (int kind = 0; kind < 4; ++kind) {
            auto& s = g.st.Trace(graph, kind).Style;
            s.Valid = true;
            s.Points = 11;
        }
    g.st.Axes[1].Visible = false;
    g.st.Trace(2, kTraceUpper).Style.Valid = false;
    pic.SetPen(GraphPen{123, 2, 3});
    RedrawTraces(g);
    // Graphs 0, 2, 3: kinds 1 to 3 less the cleared upper limit of graph 2.
    ASSERT_EQ(pic.overlay.size(), 8u);
    EXPECT_EQ(pic.overlay[0].pen.Colour, m.Col.ColMemory);
    EXPECT_EQ(pic.overlay[1].pen.Colour, m.Col.ColLimit);
    for (const auto& op : pic.overlay) EXPECT_EQ(op.points.size(), 11u);
    EXPECT_EQ(pic.Pen(), (GraphPen{m.Col.ColData, kPenSolid, 1})) << "the data pen for the overlay";

    ClearTrace(g, 0, kTraceMemory);
    EXPECT_FALSE(Trace(0, kTraceMemory).Style.Valid);
}

TEST_F(GraphFixture, PensComeFromTheColourScheme) {
    m.Col.ColData = 1, m.Col.ColMemory = 2, m.Col.ColLimit = 3, m.Col.ColGrid = 4, m.Col.ColOutline = 5;
    InitTracePens(g);
    for (int graph = 0; graph < 4; ++graph) {
        EXPECT_EQ(Trace(graph, kTraceData).Style.Pen(), (GraphPen{1, kPenSolid, 1}));
        EXPECT_EQ(Trace(graph, kTraceMemory).Style.Pen(), (GraphPen{2, kPenSolid, 1}));
        EXPECT_EQ(Trace(graph, kTraceUpper).Style.Pen(), (GraphPen{3, kPenSolid, 1}));
        EXPECT_EQ(Trace(graph, kTraceLower).Style.Pen(), (GraphPen{3, kPenSolid, 1}));
    }
    EXPECT_EQ(g.st.GridPen, (GraphPen{4, kPenDot, 1}));
    EXPECT_EQ(g.st.OutlinePen, (GraphPen{5, kPenSolid, 1}));
}

TEST_F(GraphFixture, FrozenBackgroundIsWhatAClearReturnsTo) {
    pic.Line(0, 0, 5, 5);
    FreezeBackground(g, false); // filled with the background colour first: the line is gone
    ASSERT_EQ(pic.background.size(), 1u);
    EXPECT_EQ(pic.background[0].kind, CanvasOp::FillRect);
    EXPECT_EQ(pic.background[0].pen.Colour, m.Col.ColGraphBack);
    pic.Line(1, 1, 2, 2);
    FreezeBackground(g, true);
    pic.Line(3, 3, 4, 4);
    pic.Clear();
    EXPECT_EQ(pic.Visible().size(), 2u);
}

TEST_F(GraphFixture, YAxisNumbersAndReferenceSymbols) {
    m.Disp.ShowAxisValues = true;
    DrawYAxis(g, 0, 4, 10, 0);
    std::vector<std::string> texts;
    for (const auto& op : pic.overlay)
        if (op.kind == CanvasOp::Text) texts.push_back(op.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"30", "20", "10", "-10", "-20", "-30", "-40", "-50"}));
    // Negative numbers stand further left; tops 0.3 of a text height above their lines.
    const double W = pic.TextWidth("-10."), hR = pic.TextHeight("R");
    const auto& ten = pic.overlay[2 + 2];
    const auto& minusTen = pic.overlay[2 + 3];
    EXPECT_DOUBLE_EQ(ten.at[0], 100 - W);
    EXPECT_DOUBLE_EQ(minusTen.at[0], 100 - 1.1 * W);
    EXPECT_DOUBLE_EQ(ten.at[1], 50 - 0.3 * hR + 400 * 3 / 10.0);

    // The two triangles, and where the mouse finds the arrow.
    const double wR = pic.TextWidth("R");
    ASSERT_EQ(pic.overlay[1].kind, CanvasOp::Polyline);
    EXPECT_EQ(pic.overlay[1].points[2], (PixelPoint{int(std::lrint(100 - 0.3 * wR)), 210}));
    const auto& ch = m.Disp.GraphSet[1];
    EXPECT_EQ(ch.RefArrowX, int16_t(std::lrint(100 - 0.7 * wR)));
    EXPECT_EQ(ch.RefArrowY, 210);
    EXPECT_EQ(ch.DivPixels, 40);

    // Without axis values only the symbols; below 1 per division two decimals.
    pic.overlay.clear();
    m.Disp.ShowAxisValues = false;
    DrawYAxis(g, 0, 4, 10, 0);
    EXPECT_EQ(pic.overlay.size(), 2u);
    pic.overlay.clear();
    m.Disp.ShowAxisValues = true;
    DrawYAxis(g, 0, 4, 0.5, 0);
    EXPECT_EQ(pic.overlay[2].text, "1.50");
    EXPECT_DOUBLE_EQ(pic.overlay[2].at[0], 100 - pic.TextWidth("-0.5.0"));
    pic.overlay.clear();
    DrawYAxis(g, 0, 4, 10, 2.5);
    EXPECT_EQ(pic.overlay[2].text, "32.5");

    // With 12 divisions every number below the reference line counts as negative.
    pic.overlay.clear();
    m.Disp.GridDivs = 12;
    DrawYAxis(g, 0, 2, 10, -100);
    const auto& below = pic.overlay[2 + 1]; // line 3, value -110
    const auto& above = pic.overlay[2];     // line 1, value -90
    EXPECT_EQ(above.text, "-90");
    EXPECT_DOUBLE_EQ(above.at[0], 100 - pic.TextWidth("-100."));
    EXPECT_DOUBLE_EQ(below.at[0], 100 - 1.1 * pic.TextWidth("-100."));
}

TEST_F(GraphFixture, ScaleAndImpedanceLabels) {
    m.Col.ColText = 4242;
    PrintScaleLabel(g, 1, "10.0 dB/DIV");
    const double w = pic.TextWidth("10.0 dB/DIV"), h = pic.TextHeight("10.0 dB/DIV");
    ASSERT_EQ(pic.overlay.size(), 1u);
    EXPECT_DOUBLE_EQ(pic.overlay[0].at[0], 600 - w);
    EXPECT_DOUBLE_EQ(pic.overlay[0].at[1], 50 - h);
    EXPECT_EQ(pic.overlay[0].pen.Colour, m.Col.ColText);
    const auto& ch = m.Disp.GraphSet[2];
    EXPECT_EQ(ch.ScaleLabelText, "10.0 dB/DIV");
    EXPECT_EQ(ch.ScaleLabelX, int16_t(std::lrint(600 - w)));
    EXPECT_EQ(ch.ScaleLabelHitX, int16_t(std::lrint(600 - 0.75 * w)));
    EXPECT_EQ(ch.ScaleLabelHitY, int16_t(std::lrint(50 - 0.5 * h)));

    m.Emb.SysZo = 75.4f;
    PrintZoLabel(g);
    EXPECT_EQ(pic.overlay[1].text, "[Zo=75]");
    EXPECT_DOUBLE_EQ(pic.overlay[1].at[0], 800 - 1.1 * pic.TextWidth("[Zo=75]"));
}
