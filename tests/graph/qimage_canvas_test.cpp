#include <gtest/gtest.h>

#include "graph/graph_axes.h"
#include "graph/qimage_canvas.h"
#include "graph/trace_values.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {
QRgb Rgb(int32_t colour) { return QImageCanvas::ToQColor(colour).rgb(); }
} // namespace

TEST(QImageCanvasPixels, DrawnTraceLandsOnTheMappedPixels) {
    test::TestSession t;
    t.s.InitGlobals();
    auto& m = t.m();
    m.Disp.DisplayLayout = "one";
    m.Disp.GridDivs = 10;
    m.Plan.NumPoints = 11;
    auto& ch = m.Disp.GraphSet[1];
    ch.Parameter = "S21";
    ch.Format = "Real";
    ch.Units = "U";
    ch.ScalePerDiv = 0.1;
    ch.RefPos = 5;

    QImageCanvas pic(200, 150);
    GraphModule g(t.s, pic);
    InitTracePens(g);
    FreezeBackground(g, false);
    g.st.Axes[0].PlotRect = {20, 20, 120, 120};
    SetGraphAxes(g, 0, true, true, m.Plan.StartFreq, m.Plan.StepFreq, ch.RefValue, ch.ScalePerDiv, ch.RefPos, 11,
                 ch.Units, false, false, false);
    // A staircase: 0.0, 0.1, ... 0.5, then flat. 0.1 is one division of 10 pixels.
    for (int p = 1; p <= 11; ++p) PlotPoint(g, std::min(p - 1, 5) * 0.1, 0, p, "S21", kTraceData);
    DrawTrace(g, 0, kTraceData, 11, true);

    const QImage& img = pic.image();
    const QRgb data = Rgb(m.Col.ColData), back = Rgb(m.Col.ColGraphBack);
    EXPECT_EQ(img.pixel(20, 70), data) << "point 1: 0 on the reference line, y = 20 + 5 x 10";
    EXPECT_EQ(img.pixel(30, 60), data);
    EXPECT_EQ(img.pixel(70, 20), data) << "point 6 at +0.5, the top edge";
    EXPECT_EQ(img.pixel(95, 20), data) << "flat along the top";
    EXPECT_EQ(img.pixel(120, 20), data);
    EXPECT_EQ(img.pixel(20, 20), back);
    EXPECT_EQ(img.pixel(95, 70), back);
    EXPECT_EQ(img.pixel(150, 100), back);

    // The background was frozen before the trace: a clear removes it again.
    pic.Clear();
    EXPECT_EQ(img.pixel(30, 60), back);
}

TEST(QImageCanvasPixels, ShapesTextAndFrozenBackground) {
    QImageCanvas pic(100, 80);
    pic.SetPen(GraphPen{RGBColour(255, 0, 0), kPenSolid, 1});
    pic.Rectangle(10, 10, 30, 20);
    pic.FreezeBackground();
    pic.SetPen(GraphPen{RGBColour(0, 0, 255), kPenSolid, 1});
    pic.Line(0, 50, 99, 50);
    pic.SetFontSize(10);
    EXPECT_GT(pic.TextWidth("MMMM"), pic.TextWidth("M"));
    EXPECT_GT(pic.TextHeight("M"), 5);
    pic.PrintText(40, 5, "X");
    const QImage& img = pic.image();
    EXPECT_EQ(img.pixel(10, 15), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(30, 10), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(20, 15), qRgb(255, 255, 255)) << "outlines only";
    EXPECT_EQ(img.pixel(60, 50), qRgb(0, 0, 255));
    bool inked = false;
    for (int y = 5; y < 5 + pic.TextHeight("X"); ++y)
        for (int x = 40; x < 40 + pic.TextWidth("X"); ++x) inked |= img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(inked) << "text printed below and right of its corner";
    pic.Clear();
    EXPECT_EQ(pic.image().pixel(60, 50), qRgb(255, 255, 255));
    EXPECT_EQ(pic.image().pixel(10, 15), qRgb(255, 0, 0));
}
