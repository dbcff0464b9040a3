// The graph picture drawn on a real image: pixels of the background, grid, charts and traces,
// and a PNG of every layout for review.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <QFontInfo>
#include <QPainter>

#include "grab.h"
#include "graph/graph_axes.h"
#include "graph/graph_frame.h"
#include "graph/qimage_canvas.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {

// Builds a session whose model holds a 201-point sweep from 300 kHz to 3 GHz with synthetic
// S-parameters, four channels and three shown markers; each test redraws onto a 1760 by 745 image
// canvas and reads pixels back.
class Picture : public ::testing::Test {
protected:
    Picture() {
        t.s.InitGlobals();
        m.Col.TextScaleY = 1.40625f;
        m.Plan.NumPoints = 201;
        m.Plan.StartFreq = 300e3;
        m.Plan.StopFreq = 3e9;
        // Dividing by 200 steps puts point 200 exactly on StopFreq: 300e3 + 200 × 14998500 = 3e9.
        m.Plan.StepFreq = (3e9 - 300e3) / 200;
        for (int i = 0; i < 201; ++i) {
            const double f = m.Plan.StartFreq + i * m.Plan.StepFreq;
            // S11 magnitude rises from 0.2 at i = 0 to 0.8 at i = 200. S21 is a sixth-order
            // roll-off, 1/√2 ≈ 0.707 at 1 GHz. Each parameter's phase is a fixed delay.
            m.Meas.S11[i] = std::polar(0.2 + 0.6 * i / 200, -2 * std::numbers::pi * f * 0.4e-9);
            m.Meas.S21[i] = std::polar(1 / std::sqrt(1 + std::pow(f / 1e9, 6)), -2 * std::numbers::pi * f * 1e-9);
            m.Meas.S22[i] = std::polar(0.3, -2 * std::numbers::pi * f * 0.2e-9);
            m.Meas.S12[i] = m.Meas.S21[i];
        }
        Channel(1, "S11", "LogMag", "dB");
        Channel(2, "S21", "LogMag", "dB");
        Channel(3, "S11", "Smith", "U");
        Channel(4, "S21", "Phase", "deg");
        m.Disp.GraphSet[4].ScalePerDiv = 45;
        m.Disp.GraphSet[4].RefPos = 5;
        m.Disp.GraphSet[1].Active = true;
        m.Disp.ShowAxisValues = true;
        for (int n : {1, 2, 3}) {
            auto& mk = m.Mark.MarkerSettings[n];
            mk.Shown = true;
            // Markers 1, 2 and 3 sit at points 40, 80 and 120.
            mk.Point = int16_t(40 * n);
        }
        m.Mark.MarkerSettings[1].IsRef = true;
        m.Mark.MarkerSettings[2].IsActive = true;
    }
    void Channel(int c, const std::string& parameter, const std::string& format, const std::string& unit) {
        auto& ch = m.Disp.GraphSet[c];
        ch.Parameter = parameter;
        ch.Format = format;
        ch.Units = unit;
    }
    // Expected colours go through the same ToQColor the canvas uses, so they compare exactly with
    // pixel().
    QRgb Rgb(int32_t colour) const { return QImageCanvas::ToQColor(colour).rgb(); }
    // Whether any pixel within d of (x, y) has the colour.
    bool Near(int x, int y, QRgb colour, int d = 2) const {
        // Scans a (2d+1)-pixel square (5 by 5 for d = 2). Points off the image are skipped, which
        // leaves room for the rounding of arc positions.
        for (int yy = y - d; yy <= y + d; ++yy)
            for (int xx = x - d; xx <= x + d; ++xx)
                if (pic.image().valid(xx, yy) && pic.image().pixel(xx, yy) == colour) return true;
        return false;
    }

    test::TestSession t;
    DataModel& m = t.m();
    QImageCanvas pic{1760, 745};
    // Declared after t and pic because it is built from references to both, and members are
    // constructed in declaration order.
    GraphModule g{t.s, pic};
};

} // namespace

TEST_F(Picture, BackgroundGridAndTracePixels) {
    m.Disp.DisplayLayout = "one";
    g.RedrawGraphs(false);
    const QImage& img = pic.image();
    const auto r = g.st.Axes[0].PlotRect;
    EXPECT_EQ(img.pixel(5, 5), Rgb(m.Col.ColGraphBack));
    EXPECT_EQ(img.pixel((r.Left + r.Right) / 2 + 1, r.Top), Rgb(m.Col.ColOutline)) << "plot outline";
    EXPECT_EQ(img.pixel(r.Left, (r.Top + r.Bottom) / 2 + 3), Rgb(m.Col.ColOutline));
    // The dotted grid: some pixels of the first vertical line carry the grid colour.
    const int gx = PixelRound(r.Left + (r.Right - r.Left) / 10.0);
    int gridPixels = 0;
    for (int y = r.Top + 1; y < r.Bottom; ++y) gridPixels += img.pixel(gx, y) == Rgb(m.Col.ColGrid);
    // A dotted line passes only if more than a quarter of the inner rows, but not nearly all of
    // them, carry the grid colour.
    EXPECT_GT(gridPixels, (r.Bottom - r.Top) / 4);
    EXPECT_LT(gridPixels, r.Bottom - r.Top - 2) << "dotted, not solid";
    // The data trace runs through its stored pixels.
    const auto& data = g.st.Trace(0, kTraceData);
    for (int i : {2, 100, 200}) EXPECT_EQ(img.pixel(data.Pixel[i].x, data.Pixel[i].y), Rgb(m.Col.ColData)) << i;
    // A clear leaves the frame and removes the trace.
    pic.Clear();
    EXPECT_NE(img.pixel(data.Pixel[100].x, data.Pixel[100].y), Rgb(m.Col.ColData));
    EXPECT_EQ(img.pixel((r.Left + r.Right) / 2 + 1, r.Top), Rgb(m.Col.ColOutline));
}

TEST_F(Picture, SmithReactanceArcsRunInsideTheChart) {
    m.Disp.DisplayLayout = "one";
    Channel(1, "S11", "Smith", "U");
    g.RedrawGraphs(false);
    const auto r = g.st.Axes[0].PlotRect;
    const double cx = r.Left + (r.Right - r.Left) / 2.0, cy = r.Top + (r.Bottom - r.Top) / 2.0;
    const double R = (r.Bottom - r.Top) / 2.0;
    // Middle of the +1 arc: centre (cx + R, cy - R), radius R, halfway from 3.15 to 4.382 rad.
    const double a = (3.15 + 4.382) / 2;
    // a ≈ 3.766 rad gives cos ≈ -0.811 and sin ≈ -0.585, so the point is (cx + 0.189R, cy -
    // 0.415R), about 0.456R from the centre. y subtracts the sine because image y grows downward.
    const int x = PixelRound(cx + R + R * std::cos(a)), y = PixelRound(cy - R - R * std::sin(a));
    EXPECT_LT(y, cy) << "upper half";
    EXPECT_LT(std::hypot(x - cx, y - cy), R) << "inside the chart";
    EXPECT_TRUE(Near(x, y, Rgb(m.Col.ColGrid)));
    // The -1 arc mirrors it below the axis.
    const double b = (1.9012 + 3.14159) / 2;
    // b ≈ 2.521 rad gives roughly (cx + 0.186R, cy + 0.419R), the mirror point below the axis.
    EXPECT_TRUE(Near(PixelRound(cx + R + R * std::cos(b)), PixelRound(cy + R - R * std::sin(b)), Rgb(m.Col.ColGrid)));
    // The outer circle at its top.
    EXPECT_TRUE(Near(PixelRound(cx), r.Top, Rgb(m.Col.ColOutline), 1));
}

TEST_F(Picture, TextIsMeasuredInThePinnedFace) {
    // The family QFontInfo reports must equal the face asked for, so text widths come from that
    // face and not from a substitute.
    EXPECT_EQ(QFontInfo(QFont(QImageCanvas::kPictureFace)).family(), QImageCanvas::kPictureFace);
    pic.SetFontSize(10);
    const double w1 = pic.TextWidth("MARKERS");
    pic.SetFontSize(20);
    // Doubling the size must more than 1.8-fold the width; the bound is lower than 2 to allow for
    // per-size rounding.
    EXPECT_GT(pic.TextWidth("MARKERS"), 1.8 * w1);
}

TEST_F(Picture, GrabsOfEveryLayout) {
    struct Case {
        const char* name;
        const char* layout;
        bool panel;
        const char* format1;
    } cases[] = {{"graph_all_panel", "all", true, "LogMag"},
                 {"graph_all", "all", false, "LogMag"},
                 {"graph_one_panel", "one", true, "LogMag"},
                 {"graph_one_smith", "one", true, "Smith"},
                 {"graph_one_two_polar", "one-two", true, "Polar linear"},
                 {"graph_three_four", "three-four", false, "LogMag"}};
    m.Disp.DisplayMode = "Data+";
    m.Lim.LimitsOn = true;
    m.Disp.GraphSet[2].LimitOn = true;
    // Channel 2 gets memory real part 0.5 and limit values -1 and -30 at every point from 1 to
    // 201.
    for (int i = 1; i <= 201; ++i) {
        m.Trace.MemData(2, i, 0) = 0.5;
        m.Trace.LimitValues(2, i, 0) = -1;
        m.Trace.LimitValues(2, i, 1) = -30;
    }
    m.Disp.GraphSet[2].MemValid = true;
    m.Disp.GraphSet[2].MemParameter = "S21";
    for (const auto& c : cases) {
        m.Disp.DisplayLayout = c.layout;
        m.Mark.MarkerPanelOn = c.panel;
        // Formats other than LogMag take the unit "U" and a scale of 0.2 per division instead of
        // 10 dB.
        Channel(1, "S11", c.format1, c.format1 == std::string("LogMag") ? "dB" : "U");
        m.Disp.GraphSet[1].ScalePerDiv = c.format1 == std::string("LogMag") ? 10 : 0.2;
        g.RedrawGraphs(false);
        int inked = 0;
        const QImage& img = pic.image();
        // Sampling every third pixel both ways checks 587 × 249 = 146163 pixels; more than 1000
        // must differ from the background.
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) inked += img.pixel(x, y) != Rgb(m.Col.ColGraphBack);
        EXPECT_GT(inked, 1000) << c.name;
        test::SaveGrab(img, c.name);
    }
}

// About 16.7 points fall in each pixel column (x = 10 + i·300/5000 in integer division). The
// canvas output must match, bit for bit, an aliased QPainter polyline through every point, for
// both solid and dotted pens.
TEST(PictureCanvas, LongTracesLandOnTheSamePixelsAsEverySegmentDrawn) {
    // Many points per pixel column, as a 10001-point trace on a graph a few hundred pixels wide.
    std::vector<PixelPoint> pts;
    uint32_t seed = 12345;
    for (int i = 0; i < 5000; ++i) {
        // The linear congruential step wraps modulo 2^32 in unsigned arithmetic. Bits 16 and up,
        // taken modulo 160, give y from 20 to 179.
        seed = seed * 1103515245u + 12345u;
        pts.push_back({10 + i * 300 / 5000, 20 + int((seed >> 16) % 160)});
    }
    // The closing point carries the trace to x = 310.
    pts.push_back({310, 100});
    for (int16_t style : {kPenSolid, kPenDot}) {
        QImageCanvas pic(330, 200);
        pic.FillRect(0, 0, 330, 200, RGBColour(255, 255, 255));
        pic.SetPen(GraphPen{RGBColour(0, 0, 128), style, 1});
        pic.Polyline(pts.data(), int(pts.size()));

        QImage ref(330, 200, QImage::Format_RGB32);
        ref.fill(Qt::white);
        {
            QPainter p(&ref);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(QColor(0, 0, 128), 1, style == kPenDot ? Qt::DotLine : Qt::SolidLine));
            QPolygon poly;
            for (const auto& q : pts) poly.append(QPoint(q.x, q.y));
            p.drawPolyline(poly);
        }
        EXPECT_TRUE(pic.image() == ref) << "style " << style;
    }
}
