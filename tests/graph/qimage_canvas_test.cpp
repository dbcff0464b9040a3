/*
 * Draws on a real QImageCanvas and checks its pixels. A trace plotted through the graph module
 * must land where the axes map it, shapes and text must ink the expected pixels, and Clear must
 * restore the picture saved by the last FreezeBackground. A randomized run mixes primitives, pens,
 * fonts, edges and freezes against a copy taken at each freeze, and a last test compares
 * remembered text widths with those of fresh canvases.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graph/graph_axes.h"
#include "graph/qimage_canvas.h"
#include "graph/trace_values.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {
// Goes through the canvas's own colour conversion so expectations match whatever the canvas
// paints.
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
    // The plot area spans 100 pixels over 10 grid divisions, 10 pixels per division, and RefPos 5
    // puts value 0 at y = 70.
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
    // Pixels away from the staircase keep the graph background colour.
    EXPECT_EQ(img.pixel(20, 20), back);
    EXPECT_EQ(img.pixel(95, 70), back);
    EXPECT_EQ(img.pixel(150, 100), back);

    // The background was frozen before the trace: a clear removes it again.
    pic.Clear();
    EXPECT_EQ(img.pixel(30, 60), back);
}

// Rectangle draws an outline only; the red rectangle is frozen into the background, so Clear
// removes the later blue line but keeps the rectangle.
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
    // Scans the text box from its given corner to show ink lands below and to the right of it.
    for (int y = 5; y < 5 + pic.TextHeight("X"); ++y)
        for (int x = 40; x < 40 + pic.TextWidth("X"); ++x) inked |= img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(inked) << "text printed below and right of its corner";
    pic.Clear();
    EXPECT_EQ(pic.image().pixel(60, 50), qRgb(255, 255, 255));
    EXPECT_EQ(pic.image().pixel(10, 15), qRgb(255, 0, 0));
}

// A clear and a freeze copy only what was drawn since the two images were last equal, and a
// background frozen from a one-colour picture is kept as that colour. Against every mix of
// primitives, pens, fonts and picture edges, a clear must still give exactly the picture as it
// was at the last freeze, and a picture handed out before must keep its pixels.
TEST(QImageCanvasPixels, ClearAlwaysRestoresThePictureOfTheLastFreeze) {
    constexpr int kW = 157, kH = 93;
    QImageCanvas pic(kW, kH);
    // The expected picture starts as the fresh canvas, so a Clear before any freeze must give the
    // starting image back.
    QImage frozen = pic.image().copy();
    std::mt19937 rng(20261212);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char* texts[] = {"0", "-5.2", "Wg|j", "MARKERS", "1.234 GHz", "Ref Plane"};
    QImage handedOut;
    QImage handedOutPixels;
    int clears = 0, uniformFreezes = 0;
    // A flat ellipse strays several pixels beyond its box.
    pic.Ellipse(5, 52, 108, 55);
    // Clear must remove even the stray pixels outside the ellipse's box.
    pic.Clear();
    ASSERT_TRUE(pic.image() == frozen);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Coordinates reach 20 pixels past every edge so clipping is exercised.
        const int x1 = any(-20, kW + 20), y1 = any(-20, kH + 20), x2 = any(-20, kW + 20), y2 = any(-20, kH + 20);
        switch (any(0, 13)) {
        case 0:
            // Pen styles 0 to 5, width 1 three times in four and otherwise 2 to 5.
            pic.SetPen(GraphPen{RGBColour(any(0, 255), any(0, 255), any(0, 255)), int16_t(any(0, 5)),
                                int16_t(any(0, 3) == 0 ? any(2, 5) : 1)});
            break;
        case 1: pic.Line(x1, y1, x2, y2); break;
        case 2: {
            std::vector<PixelPoint> pts(any(1, 40));
            int x = x1;
            // x only grows along a polyline, as in a trace.
            for (auto& p : pts) p = {x += any(0, 3), any(-5, kH + 5)};
            pic.Polyline(pts.data(), int(pts.size()));
            break;
        }
        case 3: pic.Rectangle(x1, y1, x2, y2); break;
        case 4: pic.Ellipse(x1, y1, x2, y2); break;
        case 5: pic.Arc(x1, y1, any(1, 60), any(0, 628) / 100.0, any(0, 628) / 100.0); break;
        case 6: pic.FillRect(x1, y1, x2, y2, RGBColour(any(0, 255), any(0, 255), 0)); break;
        case 7:
            // A fill of the whole picture with one colour, followed half the time by a freeze,
            // drives the one-colour background case enough times.
            pic.FillRect(0, 0, kW, kH, RGBColour(any(0, 255), 200, any(0, 255)));
            if (any(0, 1)) {
                pic.FreezeBackground();
                frozen = pic.image().copy();
                ++uniformFreezes;
            }
            break;
        case 8:
            pic.SetFontSize(any(5, 24));
            pic.SetBold(any(0, 1));
            // A font change is always followed by text so the new font is actually used.
            [[fallthrough]];
        case 9: pic.PrintText(x1 + any(0, 99) / 100.0, y1 + any(0, 99) / 100.0, texts[any(0, 5)]); break;
        case 10:
            pic.FreezeBackground();
            frozen = pic.image().copy();
            break;
        case 11:
        case 12:
            pic.Clear();
            ++clears;
            ASSERT_TRUE(pic.image() == frozen);
            break;
        case 13:
            // An image taken from the canvas earlier must still equal the copy made then, whatever
            // was drawn since.
            if (!handedOut.isNull()) {
                ASSERT_TRUE(handedOut == handedOutPixels);
            }
            handedOut = pic.image();
            handedOutPixels = handedOut.copy();
            break;
        }
    }
    // The lower bounds make sure the clear and one-colour freeze paths really ran many times.
    EXPECT_GT(clears, 300);
    EXPECT_GT(uniformFreezes, 50);
}

// Text widths are remembered per font size, weight and text; each must still be the width a
// picture that never measured anything gives.
TEST(QImageCanvasPixels, RememberedTextWidthsFollowTheFont) {
    QImageCanvas pic(100, 80);
    // Fonts repeat and the loop runs twice, so remembered widths are read back after other fonts
    // were measured, and the empty text is included.
    const std::pair<double, bool> fonts[] = {{12, false}, {24, false}, {24, true},
                                             {12, true},  {12, false}, {7.5, false}};
    for (int round = 0; round < 2; ++round)
        for (const auto& [size, bold] : fonts)
            for (const char* text : {"MMMM", "1.234 GHz", ""}) {
                SCOPED_TRACE(text);
                pic.SetFontSize(size);
                pic.SetBold(bold);
                // A fresh canvas has measured nothing, so its width is the uncached reference.
                QImageCanvas fresh(100, 80);
                fresh.SetFontSize(size);
                fresh.SetBold(bold);
                EXPECT_EQ(pic.TextWidth(text), fresh.TextWidth(text)) << size << (bold ? " bold" : "");
            }
}
