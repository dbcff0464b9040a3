/*
 * Checks how one graph is framed on the picture: the plot rectangle at every screen position with
 * and without the markers panel, the font sizes, the rectangular, Smith and polar graticules, the
 * labels around each kind of graph, the marker legends and the user label. Each test writes
 * channel, marker or colour settings into the data model and calls a drawing routine such as
 * DrawGraphFrame, GraphRect, DrawGraticule or PrintUserLabel. It then reads back the recorded
 * canvas operations, or the positions those routines store on the channel and graph state.
 * Expected coordinates are worked out from the plot rectangle, the font size and the text measures
 * Tw and Th.
 */
#include <cmath>

#include "graph/graph_frame.h"
#include "graph/graph_markers.h"
#include "picture_fixture.h"

using namespace tam;
using namespace tam::test;

namespace {

// Frame returns the picture's visible operations, background and overlay together. Channel only
// rewrites parameter, format and units, and the axes follow from the next frame drawn.
class GraphFrame : public PictureFixture {
protected:
    // Draws one graph of channel c at a position and returns what the picture holds.
    Ops Frame(int c, int position) {
        DrawGraphFrame(g, c, position, true);
        return pic.Visible();
    }
    void Channel(int c, const std::string& parameter, const std::string& format, const std::string& unit) {
        auto& ch = m.Disp.GraphSet[c];
        ch.Parameter = parameter;
        ch.Format = format;
        ch.Units = unit;
    }
};

} // namespace

// Position 0 fills the picture, 2 and 5 are the upper and lower halves, 1 and 3 the upper quarters
// and 4 and 6 the lower ones. The panel moves every right edge in, and lifts the lower quarters
// from 434..711 to 419..696.
TEST_F(GraphFrame, PlotRectanglesOfEveryPosition) {
    struct Case {
        int position;
        bool panel;
        GraphRectI r;
    } cases[] = {
        {0, false, {65, 62, 1695, 712}}, {0, true, {65, 62, 1395, 712}},  {1, false, {49, 62, 831, 339}},
        {1, true, {42, 62, 687, 339}},   {2, false, {65, 62, 1695, 339}}, {2, true, {65, 62, 1395, 339}},
        {3, false, {929, 62, 1711, 339}}, {3, true, {773, 62, 1418, 339}}, {4, false, {49, 434, 831, 711}},
        {4, true, {42, 419, 687, 696}},  {5, false, {65, 434, 1695, 711}}, {5, true, {65, 434, 1395, 711}},
        {6, false, {929, 434, 1711, 711}}, {6, true, {773, 419, 1418, 696}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh full-picture rectangle, because GraphRect narrows r in
        // place.
        GraphRectI r = PictureRect(pic);
        GraphRect(g, r, c.position, c.panel);
        EXPECT_EQ(r.Left, c.r.Left) << c.position << (c.panel ? " panel" : "");
        EXPECT_EQ(r.Top, c.r.Top) << c.position << (c.panel ? " panel" : "");
        EXPECT_EQ(r.Right, c.r.Right) << c.position << (c.panel ? " panel" : "");
        EXPECT_EQ(r.Bottom, c.r.Bottom) << c.position << (c.panel ? " panel" : "");
    }
}

// GraphRect also sets the picture font, so FontSize is read right after it. At TextScaleY 1 a
// quarter gets 6 and a half or single graph gets 10. From 1.40625 to 2.8125 the half size stays 14
// and the heading 12, while the quarter size rises from 8 to 12.
TEST_F(GraphFrame, LabelAndHeadingFontSizesFollowTheScreen) {
    struct Case {
        float scale;
        double quarter, half, heading;
    } cases[] = {{1, 6, 10, 10}, {1.40625f, 8, 14, 12}, {2.8125f, 12, 14, 12}};
    for (const auto& c : cases) {
        m.Col.TextScaleY = c.scale;
        GraphRectI r = PictureRect(pic);
        GraphRect(g, r, kPosUpperRight, false);
        EXPECT_EQ(pic.FontSize(), c.quarter) << c.scale;
        for (int position : {0, 2, 5}) {
            r = PictureRect(pic);
            GraphRect(g, r, position, false);
            EXPECT_EQ(pic.FontSize(), c.half) << c.scale << " position " << position;
        }
        pic.overlay.clear();
        DrawGraticule(g, 0, kPosSingle, true);
        const auto heading = Texts(pic.overlay, "MARKERS");
        ASSERT_EQ(heading.size(), 1u);
        EXPECT_EQ(heading[0].fontSize, c.heading) << c.scale;
    }
}

TEST_F(GraphFrame, MarkersPanelBoxAndHeading) {
    DrawGraticule(g, 1, kPosUpperRight, true);
    EXPECT_TRUE(g.st.MarkerPanelDrawn);
    const auto boxes = Of(pic.overlay, CanvasOp::Rectangle);
    ASSERT_EQ(boxes.size(), 2u) << "the panel box and the plot outline";
    EXPECT_EQ(boxes[0].at, (std::vector<double>{1461, 62, 1725, 711})) << "0.83 to 0.98 W, 0.083 to 0.955 H";
    EXPECT_EQ(boxes[0].pen, g.st.OutlinePen);
    const auto heading = Texts(pic.overlay, "MARKERS");
    ASSERT_EQ(heading.size(), 1u);
    EXPECT_DOUBLE_EQ(heading[0].at[0], 0.83 * kW);
    EXPECT_DOUBLE_EQ(heading[0].at[1], 0.083 * kH - Th(10));
    EXPECT_EQ(heading[0].pen.Colour, m.Col.ColText);
    // DrawGraticule stores the position and the plot rectangle it used on the graph's axes, where
    // the mapping routines read them.
    EXPECT_EQ(g.st.Axes[1].Position, kPosUpperRight);
    EXPECT_EQ(g.st.Axes[1].PlotRect.Left, 773) << "upper-right quarter starts at 0.439 W with the panel";

    pic.overlay.clear();
    DrawGraticule(g, 1, kPosUpperRight, false);
    EXPECT_FALSE(g.st.MarkerPanelDrawn);
    EXPECT_TRUE(Texts(pic.overlay, "MARKERS").empty());
    EXPECT_EQ(g.st.Axes[1].PlotRect.Left, 929) << "0.5278 W without it";
    EXPECT_EQ(g.st.WorkRect.Left, 929) << "the graticule leaves the plot rectangle in WorkRect";
}

TEST_F(GraphFrame, RectangularGridDividesTheWidthIntoTenAndTheHeightIntoGridDivs) {
    for (int divs : {10, 12}) {
        m.Disp.GridDivs = int16_t(divs);
        pic.overlay.clear();
        DrawGraticule(g, 0, kPosSingle, false);
        const auto lines = Of(pic.overlay, CanvasOp::Line);
        // Only inner lines are drawn, verticals first: nine split the width into ten and GridDivs
        // - 1 split the height. The edges come from the separate outline rectangle.
        ASSERT_EQ(lines.size(), size_t(9 + divs - 1));
        for (const auto& l : lines) EXPECT_EQ(l.pen, g.st.GridPen);
        // Plot 65..1695 x 62..712: vertical i at 65 + 163 i, horizontal j at 62 + 650 j / divs.
        EXPECT_EQ(lines[0].at, (std::vector<double>{228, 62, 228, 712}));
        // lines[9] is the first horizontal line. With 12 divisions it lies at 62 + 650 / 12 =
        // 116.17 and is drawn at 116.
        EXPECT_EQ(lines[9].at, (std::vector<double>{65, std::nearbyint(62 + 650.0 / divs), 1695,
                                                    std::nearbyint(62 + 650.0 / divs)}));
        const auto outline = Of(pic.overlay, CanvasOp::Rectangle);
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_EQ(outline[0].at, (std::vector<double>{65, 62, 1695, 712}));
    }
}

TEST_F(GraphFrame, SmithChartCirclesArcsAndLabels) {
    Channel(1, "S11", "Smith", "U");
    const auto ops = Frame(1, kPosSingle);
    // Plot 65..1695 x 62..712: centre (880, 387), R 325.
    const double cx = 880, cy = 387, R = 325;
    const auto circles = Of(ops, CanvasOp::Ellipse);
    // The first ellipse is the outer unit circle in the outline pen; the other five are resistance
    // circles in the grid pen.
    ASSERT_EQ(circles.size(), 6u);
    EXPECT_EQ(circles[0].at, (std::vector<double>{555, 62, 1205, 712}));
    EXPECT_EQ(circles[0].pen, g.st.OutlinePen);
    const double rs[] = {5, 2, 1, 0.5, 0.2};
    for (int i = 0; i < 5; ++i) {
        const double r = rs[i];
        // The circle for resistance r has centre cx + R r / (r + 1) and radius R / (r + 1), so it
        // always touches the right edge at cx + R. For r = 1 the box 880, 224.5, 1205, 549.5 is
        // drawn as 880, 224, 1205, 550, because halves round to even.
        EXPECT_EQ(circles[i + 1].at, (std::vector<double>{std::nearbyint(cx + R * (r - 1) / (r + 1)),
                                                          std::nearbyint(cy - R / (r + 1)), cx + R,
                                                          std::nearbyint(cy + R / (r + 1))}))
            << "resistance " << r;
        EXPECT_EQ(circles[i + 1].pen, g.st.GridPen);
    }
    const auto arcs = Of(ops, CanvasOp::Arc);
    ASSERT_EQ(arcs.size(), 10u);
    const double angles[10][2] = {{1.9656, 4.71239}, {1.5708, 4.3176}, {2.4981, 4.0689}, {2.2143, 3.7851},
                                  {3.15, 4.382},     {1.9012, 3.14159}, {3.7851, 4.5461}, {1.7371, 2.4981},
                                  {4.3176, 4.6457},  {1.6375, 1.9656}};
    // There are two arcs for each reactance x in rs. An even index is the arc above the axis,
    // centred at cy - R / x, and the odd one is below, at cy + R / x. Both centres lie on cx + R,
    // and the radius is R / x.
    for (int i = 0; i < 10; ++i) {
        const double x = rs[i / 2];
        const double centreY = i % 2 == 0 ? cy - R / x : cy + R / x;
        EXPECT_EQ(arcs[i].at, (std::vector<double>{cx + R, centreY, R / x, angles[i][0], angles[i][1]})) << i;
    }
    const std::vector<std::string> labels = {"0", "5", "-5", "2", "-2", "1", "-1", ".5", "-.5", ".2", "-.2"};
    std::vector<CanvasOp> chartLabels;
    for (const auto& o : ops)
        if (o.kind == CanvasOp::Text && o.pen.Colour == m.Col.ColGrid) chartLabels.push_back(o);
    ASSERT_EQ(AllTexts(chartLabels), labels);
    const double size = 10; // single graph at TextScaleY 1
    EXPECT_DOUBLE_EQ(chartLabels[0].at[0], cx - R - 1.5 * Tw("0", size));
    // Label 6 is "-1", placed at the angle 1.5708. The cosine is near 0, so the text is centred on
    // cx; the sine is near 1, so it lands at the circle's bottom, a tenth of a text height lower.
    EXPECT_DOUBLE_EQ(chartLabels[6].at[0], cx + R * std::cos(1.5708) - Tw("-1", size) / 2);
    EXPECT_DOUBLE_EQ(chartLabels[6].at[1], cy + R * std::sin(1.5708) + Th(size) / 10);
    // No y axis, scale or reference label on a chart.
    EXPECT_TRUE(Texts(ops, "10.0 U/DIV").empty());
    EXPECT_TRUE(Of(ops, CanvasOp::Polyline).empty()) << "no reference symbols";
}

TEST_F(GraphFrame, PolarChartRingsDiametersAndAngleLabels) {
    Channel(2, "S21", "Polar linear", "U");
    m.Disp.GraphSet[2].ScalePerDiv = 0.2;
    const auto ops = Frame(2, kPosLowerHalf);
    // Plot 65..1695 x 434..711: centre (880, 572.5), h 277.
    const auto rings = Of(ops, CanvasOp::Ellipse);
    // Five rings: the outer has radius h / 2 = 138.5 and the innermost a fifth of that, 27.7. The
    // outer box 741.5, 434, 1018.5, 711 is drawn as 742, 434, 1018, 711.
    ASSERT_EQ(rings.size(), 5u);
    EXPECT_EQ(rings[0].at, (std::vector<double>{std::nearbyint(880 - 138.5), std::nearbyint(572.5 - 138.5),
                                                std::nearbyint(880 + 138.5), std::nearbyint(572.5 + 138.5)}));
    EXPECT_EQ(rings[4].at, (std::vector<double>{std::nearbyint(880 - 27.7), std::nearbyint(572.5 - 27.7),
                                                std::nearbyint(880 + 27.7), std::nearbyint(572.5 + 27.7)}));
    const auto lines = Of(ops, CanvasOp::Line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].at, (std::vector<double>{880, 434, 880, 711})) << "vertical diameter";
    std::vector<std::string> labels;
    for (const auto& o : ops)
        if (o.kind == CanvasOp::Text && o.pen.Colour == m.Col.ColGrid) labels.push_back(o.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"180", "0", "90", "-90"}));
    const auto t180 = Texts(ops, "180");
    EXPECT_DOUBLE_EQ(t180[0].at[0], 880 - 138.5 - 3.5 * Tw("0", 10));
}

TEST_F(GraphFrame, LabelsAroundARectangularGraph) {
    Channel(1, "S21", "LogMag", "dB");
    m.Disp.GraphSet[1].RefValue = -12.5;
    const auto ops = Frame(1, kPosUpperLeft);
    // Plot 49..831 x 62..339, quarter font 6.
    const double size = 6, th = Th(size);
    const auto ref = Texts(ops, "-12.5 dB");
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_DOUBLE_EQ(ref[0].at[0], 49 + Tw("Re", size)) << "indented by the width of \"Re\"";
    EXPECT_DOUBLE_EQ(ref[0].at[1], 62 - th);
    const auto& ch = m.Disp.GraphSet[1];
    EXPECT_EQ(ch.RefLabelText, "-12.5 dB");
    // The hit point stored on the channel lies a quarter of the way into the reference text and
    // half a text height above the plot top, rounded to a pixel.
    EXPECT_EQ(ch.RefLabelHitX, std::nearbyint(49 + Tw("Re", size) + 0.25 * Tw("-12.5 dB", size)));
    EXPECT_EQ(ch.RefLabelHitY, std::nearbyint(62 - 0.5 * th));
    EXPECT_EQ(ch.ScaleLabelText, "10.0 dB/DIV");

    const auto title = Texts(ops, "S21 LogMag");
    ASSERT_EQ(title.size(), 1u);
    // The title sits 2.1 text heights above the plot. The start and stop texts have their tops on
    // the plot bottom, with the stop right-aligned on the right edge.
    EXPECT_EQ(title[0].at, (std::vector<double>{49, 62 - 2.1 * th}));
    const auto start = Texts(ops, "0.3000 MHz");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].at, (std::vector<double>{49, 339}));
    const auto stop = Texts(ops, "6000.0000 MHz");
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].at, (std::vector<double>{831 - Tw("6000.0000 MHz", size), 339}));
    EXPECT_EQ(stop[0].pen.Colour, m.Col.ColText);
}

TEST_F(GraphFrame, ChartLabelsSitOutsideTheCircleAndPolarScaleIsAClickTarget) {
    Channel(3, "S21", "Polar linear", "U");
    m.Disp.GraphSet[3].ScalePerDiv = 0.2;
    auto ops = Frame(3, kPosLowerLeft);
    // Plot 49..831 x 434..711: Wr 782, Hr 277; title and start one tenth of the width left of the circle.
    const double size = 6, x = 49 + 0.4 * 782 - 0.5 * 277;
    // The title is printed as two texts, so the scale part has a position of its own; that
    // position is the one stored as ScaleLabelX.
    const auto head = Texts(ops, "S21 linear  ");
    const auto tail = Texts(ops, "0.2 U/div");
    ASSERT_EQ(head.size(), 1u);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_DOUBLE_EQ(head[0].at[0], x);
    EXPECT_DOUBLE_EQ(tail[0].at[0], x + Tw("S21 linear  ", size)) << "the two pieces join";
    EXPECT_DOUBLE_EQ(tail[0].at[1], head[0].at[1]);
    const auto& ch = m.Disp.GraphSet[3];
    EXPECT_EQ(ch.ScaleLabelText, "0.2 U/div");
    EXPECT_EQ(ch.ScaleLabelX, std::nearbyint(x + Tw("S21 linear  ", size)));
    const auto stop = Texts(ops, "6000.0000 MHz");
    // The stop text moves left by the same 0.4 W - 0.5 h that moved the title right, so the two
    // flank the circle.
    EXPECT_DOUBLE_EQ(stop[0].at[0], 831 - Tw("6000.0000 MHz", size) - 0.4 * 782 + 0.5 * 277);

    // A Smith graph prints only title, start and stop, and leaves the label fields as they were.
    pic.overlay.clear();
    Channel(3, "S11", "Smith", "U");
    ops = Frame(3, kPosLowerLeft);
    EXPECT_EQ(ch.ScaleLabelText, "0.2 U/div");
    EXPECT_EQ(ch.RefLabelText, "");
    std::vector<std::string> texts;
    for (const auto& o : ops)
        if (o.kind == CanvasOp::Text && o.pen.Colour == m.Col.ColText) texts.push_back(o.text);
    // A Smith title reads "S11 Reflection Z" rather than the parameter and format shown on the
    // other graphs.
    EXPECT_EQ(texts, (std::vector<std::string>{"S11 Reflection Z", "0.3000 MHz", "6000.0000 MHz"}));
}

TEST_F(GraphFrame, TimeDomainGraphIsRectangularWithNanosecondLabels) {
    Channel(1, "S11", "TD", "U");
    m.TD.TDWindow = "KaiserB";
    m.TD.KaiserOrder = 6;
    const auto ops = Frame(1, kPosSingle);
    // The time-domain title joins the parameter, TD and a window note built from the window
    // setting and the Kaiser order. The start label and the axes' TStart both read -5 ns.
    EXPECT_EQ(Texts(ops, "S11TD (KB  6)").size(), 1u);
    EXPECT_EQ(Texts(ops, "-5.0000 ns").size(), 1u);
    EXPECT_EQ(Texts(ops, "10.0 U/DIV").size(), 1u);
    EXPECT_EQ(Of(ops, CanvasOp::Line).size(), 9u + 9u) << "rectangular grid";
    EXPECT_TRUE(g.st.Axes[0].IsTD);
    EXPECT_FLOAT_EQ(g.st.Axes[0].TStart, -5);
}

TEST_F(GraphFrame, MarkerLegendsFollowMarkerNumbers) {
    m.Mark.MarkerPanelOn = true;
    m.Disp.GraphSet[1].Active = true;
    const double size = 8, th = Th(size);
    auto legendRow = [&](const Ops& ops, const std::string& text) {
        const auto t = Texts(ops, text);
        EXPECT_EQ(t.size(), 1u) << text;
        // A legend on row n has its top at 0.15 kH + th (1 + 3.6 n). legendRow inverts this and
        // rounds to three decimals, and gives -1 when the text is missing.
        return t.empty() ? -1.0 : std::round(((t[0].at[1] - 0.15 * kH) / th - 1) / 3.6 * 1000) / 1000;
    };
    Marker(5, true);
    auto ops = Frame(1, kPosSingle);
    EXPECT_DOUBLE_EQ(legendRow(ops, "Marker  5"), 4) << "marker 5 shown alone: line 4";
    const auto legend = Texts(ops, "Marker  5")[0];
    EXPECT_TRUE(legend.bold);
    EXPECT_EQ(legend.fontSize, size);
    EXPECT_DOUBLE_EQ(legend.at[0], 0.83 * kW + (0.15 * kW - Tw("Marker  5", size)) / 2) << "centred in the panel";
    EXPECT_EQ(pic.FontSize(), 10) << "the label font is back";
    EXPECT_FALSE(pic.Bold());

    // A shown reference marker adds the delta legend on line 0 and moves the others down.
    pic.overlay.clear();
    Marker(1, true, true);
    Marker(2, true, false, true);
    ops = Frame(1, kPosSingle);
    // The delta legend names marker 2 against reference 1 on row 0, and every marker legend moves
    // down one row: marker 5 goes from 4 to 5.
    EXPECT_DOUBLE_EQ(legendRow(ops, "delta ( 2- 1)"), 0);
    EXPECT_DOUBLE_EQ(legendRow(ops, "Marker  1"), 1);
    EXPECT_DOUBLE_EQ(legendRow(ops, "Marker  5"), 5);

    // Without an active marker the delta legends name marker 0; the legends still move down with
    // the delta block, as the read-outs do.
    pic.overlay.clear();
    Marker(2, true);
    Marker(3, true, true);
    ops = Frame(1, kPosSingle);
    // Marker 1 is still a reference from the step before, so markers 1 and 3 are both references
    // and both delta legends share row 0.
    EXPECT_DOUBLE_EQ(legendRow(ops, "delta ( 0- 1)"), 0);
    EXPECT_DOUBLE_EQ(legendRow(ops, "delta ( 0- 3)"), 0) << "two references: two delta legends on line 0";
    EXPECT_DOUBLE_EQ(legendRow(ops, "Marker  2"), 2);
    EXPECT_DOUBLE_EQ(legendRow(ops, "Marker  5"), 5);

    // Only the active channel prints legends.
    pic.overlay.clear();
    ops = Frame(2, kPosLowerHalf);
    EXPECT_FALSE(HasTextStarting(ops, "Marker"));
    EXPECT_FALSE(HasTextStarting(ops, "delta"));
}

TEST_F(GraphFrame, PanelOffSwitchesEveryMarkerOff) {
    // The panel is off here. Drawing the frame turns every slot of graph 0 off and moves it back
    // to the data trace, even slots that were active on the memory trace.
    for (int n = 1; n <= 8; ++n) Marker(n, true);
    m.Disp.GraphSet[1].Active = true;
    for (auto& mk : g.st.Markers[0]) mk.State = MarkerActive, mk.Trace = kTraceMemory, mk.Point = 7;
    const auto ops = Frame(1, kPosSingle);
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(g.st.Markers[0][slot].State, MarkerOff);
        EXPECT_EQ(g.st.Markers[0][slot].Trace, kTraceData);
        EXPECT_EQ(g.st.Markers[0][slot].Point, 7) << "point kept";
    }
    EXPECT_FALSE(HasTextStarting(ops, "Marker"));
    EXPECT_FALSE(g.st.MarkerPanelDrawn);
}

TEST_F(GraphFrame, UserLabelUsesTheWidthTheLastDrawingLeft) {
    struct Case {
        std::string layout;
        bool panel;
        double f;
    } cases[] = {{"all", false, 0.55}, {"all", true, 0.204}, {"one-two", true, 0.415}, {"one-two", false, 0.44}};
    pic.SetFontSize(10);
    for (const auto& c : cases) {
        m.Disp.DisplayLayout = c.layout;
        m.Mark.MarkerPanelOn = c.panel;
        g.st.WorkRect = {65, 434, 1695, 711}; // the lower half, as a redraw without markers leaves it
        pic.overlay.clear();
        PrintUserLabel(g, "DUT 7");
        const auto t = Texts(pic.overlay, "DUT 7");
        ASSERT_EQ(t.size(), 1u);
        // The label is centred at f times the WorkRect width, 1630 = 1695 - 65, and floored; for
        // "all" without the panel the centre is at 896.5. PrintUserLabel then leaves WorkRect
        // starting at the origin.
        EXPECT_DOUBLE_EQ(t[0].at[0], std::floor(c.f * 1630 - Tw("DUT 7", 10) / 2)) << c.layout << c.panel;
        EXPECT_DOUBLE_EQ(t[0].at[1], 0.1 * Th(10));
        EXPECT_EQ(g.st.WorkRect.Left, 0);
        EXPECT_EQ(g.st.WorkRect.Top, 0);
    }
}
