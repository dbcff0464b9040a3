/*
 * Checks marker handling on one full-picture LogMag graph. It covers where SetMarker puts a marker
 * and what it reads, the per-graph index helpers, the symbol for each state and the sweep-position
 * tick. It also covers the panel rows and read-outs in several formats, the on-graph read-outs per
 * layout, and the limit-failure marks. The fixture draws the frame once, fills known data and
 * memory traces, and freezes the background, so each RedrawOverlay or DrawMarker call leaves only
 * its own operations in the overlay. Memory point i reads -i / 5 at pixel (i, 200 + i).
 */
#include <cmath>

#include "graph/graph_frame.h"
#include "graph/graph_markers.h"
#include "graph/marker_readouts.h"
#include "picture_fixture.h"

using namespace tam;
using namespace tam::test;

namespace {

// Channel 1 on the whole picture (plot 65..1695 x 62..712, label font 10) with a data trace whose
// point i holds the value -i / 10 dB at the pixel (i, 400 + i).
class Markers : public PictureFixture {
protected:
    Markers() {
        m.Disp.DisplayLayout = "one";
        auto& ch = m.Disp.GraphSet[1];
        ch.Parameter = "S21";
        ch.Format = "LogMag";
        ch.Units = "dB";
        ch.Active = true;
        DrawGraphFrame(g, 1, kPosSingle, true);
        auto& t = g.st.Trace(0, kTraceData);
        auto& mem = g.st.Trace(0, kTraceMemory);
        for (int i = 1; i <= 101; ++i) {
            t.Value[i] = {-i / 10.0, 0};
            t.Pixel[i] = {i, 400 + i};
            mem.Value[i] = {-i / 5.0, 0};
            mem.Pixel[i] = {i, 200 + i};
        }
        t.Style.Valid = true;
        t.Style.Points = 101;
        // The frozen frame is what a clear returns to, so the overlay counts below hold only
        // markers, traces and read-outs.
        pic.FreezeBackground();
    }
    const GraphMarker& Rec(int graph, int slot) const { return g.st.Markers[graph][slot]; }
};

} // namespace

TEST_F(Markers, SetMarkerPointsTracesAndValues) {
    struct Case {
        int keptPoint, trace, point, wantPoint;
        const char* why;
    } cases[] = {
        {0, 0, -1, 51, "kept point 0: the middle point"},
        {120, 0, -1, 51, "kept point beyond the sweep"},
        {30, 0, -1, 30, "kept point inside"},
        {30, 0, 0, 51, "given 0"},
        {30, 0, 120, 51, "given beyond the sweep: not an older sweep's pixel"},
        {30, 0, -5, 51, "given negative"},
        {30, 0, 101, 101, "given last point"},
    };
    for (const auto& c : cases) {
        // Point -1 keeps the slot's stored point when it lies in 1..101 and falls back to the
        // middle point 51 otherwise. A given point of 0, below 0 or beyond 101 also gives 51. The
        // record for slot 2 reports marker number 3.
        g.st.Markers[0][2].Point = int16_t(c.keptPoint);
        SetMarker(g, 0, c.trace, c.point, MarkerShown, 2);
        const auto& r = Rec(0, 2);
        EXPECT_EQ(r.Point, c.wantPoint) << c.why;
        EXPECT_EQ(r.Number, 3);
        EXPECT_EQ(r.PixelX, c.wantPoint) << c.why;
        EXPECT_EQ(r.PixelY, 400 + c.wantPoint) << c.why;
        EXPECT_DOUBLE_EQ(r.ValueRe, -c.wantPoint / 10.0) << c.why;
    }
    // trace -1 keeps the memory trace.
    SetMarker(g, 0, kTraceMemory, 20, MarkerRef, 4);
    SetMarker(g, 0, -1, -1, MarkerActive, 4);
    EXPECT_EQ(Rec(0, 4).Trace, kTraceMemory);
    EXPECT_EQ(Rec(0, 4).State, MarkerActive);
    // Memory point 20 gives pixel y 200 + 20 = 220 and value -20 / 5 = -4.
    EXPECT_EQ(Rec(0, 4).PixelY, 220);
    EXPECT_DOUBLE_EQ(Rec(0, 4).ValueRe, -4);
    // Out-of-range numbers index nothing.
    SetMarker(g, 4, 0, 1, 1, 0);
    SetMarker(g, 0, 0, 1, 1, 9);
    EXPECT_EQ(MarkerState(g, 5, 1), 0);
    EXPECT_EQ(MarkerState(g, 1, 9), 0);
    EXPECT_EQ(MarkerState(g, 1, 5), MarkerActive);
}

TEST_F(Markers, PointIndexSyncAndResetToData) {
    for (int slot = 0; slot < 8; ++slot) SetMarker(g, 0, kTraceMemory, 10 + slot, MarkerShown, slot);
    SetMarker(g, 1, 0, 99, MarkerShown, 0);
    // MarkerPointIndex takes a 0-based graph and slot and reads 0 out of range; slot 3 of graph 0
    // was given point 10 + 3 = 13.
    EXPECT_EQ(MarkerPointIndex(g, 0, 3), 13);
    EXPECT_EQ(MarkerPointIndex(g, -1, 3), 13) << "a negative graph reads graph 0";
    EXPECT_EQ(MarkerPointIndex(g, 1, 0), 99);
    EXPECT_EQ(MarkerPointIndex(g, 4, 0), 0);
    EXPECT_EQ(MarkerPointIndex(g, 0, 9), 0);

    // SyncMarkerPoints copies graph 0's points into the 1-based MarkerSettings, so marker n gets
    // slot n - 1's point, 9 + n.
    SyncMarkerPoints(g);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(m.Mark.MarkerSettings[n].Point, 9 + n);

    ResetMarkersToData(g);
    for (const auto& graph : g.st.Markers)
        for (const auto& mk : graph) EXPECT_EQ(mk.Trace, kTraceData);
    EXPECT_EQ(Rec(0, 3).Point, 13) << "points stay";
}

TEST_F(Markers, SymbolGeometryPerStateAndFlagDirection) {
    pic.SetFontSize(10);
    const double w = Tw(" 1", 10), h = Th(10); // 16 x 16.67; plot top 62
    // At y 100, 38 pixels below the plot top, a Shown flag still points up while Ref and FixedRef
    // flip down; at y 90, Shown and Active flip down too.
    struct Case {
        int state, y;
        bool up;
    } cases[] = {
        {MarkerShown, 400, true},   {MarkerShown, 90, false},   {MarkerShown, 100, true},
        {MarkerActive, 400, true},  {MarkerActive, 90, false},  {MarkerRef, 400, true},
        {MarkerRef, 100, false},    {MarkerFixedRef, 400, true}, {MarkerFixedRef, 100, false},
    };
    auto R = [](double v) { return std::nearbyint(v); };
    // The same symbol mid-plot and on the plot's left and right frame lines (65 and 1695).
    const int xs[] = {500, g.st.Axes[0].PlotRect.Left, g.st.Axes[0].PlotRect.Right};
    const int n = int(std::size(cases));
    // k walks every case at each of the three x positions: k / n picks the x and k % n picks the
    // case.
    for (int k = 0; k < 3 * n; ++k) {
        const int px = xs[k / n];
        const Case& c = cases[k % n];
        auto& t = g.st.Trace(0, kTraceData);
        t.Pixel[51] = {px, c.y};
        SetMarker(g, 0, kTraceData, 51, c.state, 0);
        pic.overlay.clear();
        DrawMarker(g, 0, 0);
        const auto& ops = pic.overlay;
        const double x = px, y = c.y, s = c.up ? -1 : 1;
        const std::string what =
            "x " + std::to_string(px) + " state " + std::to_string(c.state) + " y " + std::to_string(c.y);
        ASSERT_GE(ops.size(), 2u) << what;
        EXPECT_EQ(ops[0].kind, CanvasOp::Line) << what;
        EXPECT_EQ(ops[0].pen, (GraphPen{m.Col.ColData, kPenSolid, 1})) << what;
        // The stem is a full text height for Shown and 0.8 of one otherwise. For Shown pointing up
        // at y 400 with h about 16.67, the stem ends at 383.33, drawn at 383, and LabelY is 400 -
        // 23.33, stored as 377.
        const double stem = c.state == MarkerShown ? h : 0.8 * h;
        EXPECT_EQ(ops[0].at, (std::vector<double>{x, y, x, R(y + s * stem)})) << what;
        const auto& label = ops.back();
        ASSERT_EQ(label.kind, CanvasOp::Text) << what;
        EXPECT_EQ(label.text, " 1");
        // The label starts 0.6 w left of x, except for the downward Ref and FixedRef symbols,
        // which start 0.7 w left.
        double lx = x - 0.6 * w, ly, centre;
        switch (c.state) {
        case MarkerShown:
            ASSERT_EQ(ops.size(), 2u) << what;
            ly = c.up ? y - 1.9 * h : y + h;
            centre = c.up ? y - 1.4 * h : y + 1.5 * h;
            break;
        case MarkerActive: {
            ASSERT_EQ(ops[1].kind, CanvasOp::Rectangle) << what;
            const std::vector<double> up{R(x - 0.5 * w), R(y - 1.9 * h), R(x + 0.8 * w), R(y - 0.75 * h)};
            const std::vector<double> down{R(x - 0.6 * w), R(y + 0.9 * h), R(x + 0.7 * w), R(y + 1.8 * h)};
            EXPECT_EQ(ops[1].at, c.up ? up : down) << what;
            ly = c.up ? y - 1.8 * h : y + 0.8 * h;
            centre = c.up ? y - 1.3 * h : y + 1.3 * h;
            break;
        }
        case MarkerRef: {
            ASSERT_EQ(ops[1].kind, CanvasOp::Polyline) << what;
            const auto& p = ops[1].points;
            ASSERT_EQ(p.size(), 4u);
            const double base = c.up ? y - 1.9 * h : y + 2.5 * h, apex = c.up ? y - 2.5 * h : y + 1.9 * h;
            EXPECT_EQ(p[0], (PixelPoint{int(R(x + 0.5 * w)), int(R(base))})) << what;
            EXPECT_EQ(p[2], (PixelPoint{int(x), int(R(apex))})) << what;
            EXPECT_EQ(p[3], p[0]) << "closed";
            EXPECT_LT(p[2].y, p[0].y) << "the apex points up either way";
            if (!c.up) lx = x - 0.7 * w;
            ly = c.up ? y - 1.8 * h : y + 0.9 * h;
            centre = c.up ? y - 1.3 * h : y + 1.4 * h;
            break;
        }
        default: {
            ASSERT_EQ(ops.size(), 4u) << what;
            // A fixed reference draws two bars one w wide and 0.2 h apart, above the label when up
            // and below it when down.
            const double b1 = c.up ? y - 1.9 * h : y + 2.2 * h, b2 = c.up ? y - 2.1 * h : y + 2 * h;
            EXPECT_EQ(ops[1].at, (std::vector<double>{R(x + 0.5 * w), R(b1), R(x - 0.5 * w), R(b1)})) << what;
            EXPECT_EQ(ops[2].at, (std::vector<double>{R(x + 0.5 * w), R(b2), R(x - 0.5 * w), R(b2)})) << what;
            if (!c.up) lx = x - 0.7 * w;
            ly = c.up ? y - 1.8 * h : y + 0.9 * h;
            centre = c.up ? y - 1.3 * h : y + 1.4 * h;
        }
        }
        EXPECT_DOUBLE_EQ(label.at[0], lx) << what;
        EXPECT_DOUBLE_EQ(label.at[1], ly) << what;
        EXPECT_EQ(Rec(0, 0).LabelY, R(centre)) << what;
    }
}

// The stem takes the memory colour with the memory style 1 and width 1. Afterwards the picture
// holds the data trace's pen, not the pen set before DrawMarker.
TEST_F(Markers, MemoryMarkerIsDrawnInTheMemoryColourAndLeavesTheDataPen) {
    g.st.Trace(0, kTraceMemory).Style.Style = 1;
    SetMarker(g, 0, kTraceMemory, 10, MarkerShown, 0);
    pic.SetPen(GraphPen{RGBColour(1, 2, 3), 3, 4});
    DrawMarker(g, 0, 0);
    EXPECT_EQ(pic.overlay[0].pen, (GraphPen{m.Col.ColMemory, 1, 1}));
    EXPECT_EQ(pic.overlay.back().pen.Colour, m.Col.ColMemory);
    EXPECT_EQ(pic.Pen(), g.st.Trace(0, kTraceData).Style.Pen());
}

TEST_F(Markers, FixedReferenceKeepsPixelAndValueOverOverlays) {
    // The trace changes under both markers. The fixed reference keeps the value -4 and pixel y 440
    // it took from point 40 when set, while the plain reference rereads point 60.
    SetMarker(g, 0, kTraceData, 40, MarkerFixedRef, 0);
    SetMarker(g, 0, kTraceData, 60, MarkerRef, 1);
    auto& t = g.st.Trace(0, kTraceData);
    t.Value[40] = {-99, 0};
    t.Pixel[40] = {40, 600};
    t.Value[60] = {-88, 0};
    t.Pixel[60] = {60, 650};
    RedrawOverlay(g);
    EXPECT_DOUBLE_EQ(Rec(0, 0).ValueRe, -4);
    EXPECT_EQ(Rec(0, 0).PixelY, 440);
    EXPECT_DOUBLE_EQ(Rec(0, 1).ValueRe, -88) << "a following reference takes the new value";
    EXPECT_EQ(Rec(0, 1).PixelY, 650);
    const auto stems = Of(pic.overlay, CanvasOp::Line);
    EXPECT_TRUE(std::any_of(stems.begin(), stems.end(), [](const CanvasOp& o) { return o.at[0] == 40 && o.at[1] == 440; }))
        << "the fixed symbol stays where it was";
}

TEST_F(Markers, SweepPositionTickRules) {
    struct Case {
        bool s21, s11, s11s21, full;
        std::string parameter;
        int16_t idx, idx2, idxS21;
        int tickAt; // 0: no tick
    } cases[] = {
        {false, false, false, false, "S21", 30, 30, 30, 0},
        {true, false, false, false, "S21", 10, 20, 30, 30},
        {true, false, false, false, "S11", 10, 20, 30, 0},
        {false, true, false, false, "S11", 40, 20, 30, 40},
        {true, true, false, false, "S21", 40, 20, 30, 40}, // the later flag's counter
        {false, false, true, false, "S21", 10, 20, 30, 20},
        {false, false, false, true, "S22", 10, 100, 30, 100},
        {false, false, false, true, "S22", 10, 101, 30, 0}, // the last point: no tick
        {false, false, false, true, "S22", 10, 0, 30, 0},
    };
    // S21 calibration ticks only an S21 graph, at PointIndexS21. S11 calibration ticks at
    // PointIndex and wins when both are on. S11S21 calibration uses PointIndex2. Full calibration
    // also uses PointIndex2 but draws nothing at 0 or at the last point 101. With no calibration
    // there is no tick.
    for (const auto& c : cases) {
        m.Cal.S21CalOn = c.s21;
        m.Cal.S11CalOn = c.s11;
        m.Cal.S11S21CalOn = c.s11s21;
        m.Cal.FullCalOn = c.full;
        m.Disp.GraphSet[1].Parameter = c.parameter;
        m.Run.PointIndex = c.idx;
        m.Run.PointIndex2 = c.idx2;
        m.Run.PointIndexS21 = c.idxS21;
        pic.overlay.clear();
        RedrawOverlay(g);
        const auto polylines = Of(pic.overlay, CanvasOp::Polyline);
        ASSERT_EQ(polylines.size(), 1u) << "the data trace";
        EXPECT_EQ(polylines[0].points.size(), 101u);
        EXPECT_EQ(polylines[0].pen, g.st.Trace(0, kTraceData).Style.Pen());
        const auto lines = Of(pic.overlay, CanvasOp::Line);
        if (c.tickAt == 0) {
            EXPECT_TRUE(lines.empty()) << c.parameter << " " << c.idx2;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.parameter;
            // The tick rises from the trace pixel (i, 400 + i) by half a text height of the
            // current font.
            const double y = 400 + c.tickAt;
            EXPECT_EQ(lines[0].at, (std::vector<double>{double(c.tickAt), y, double(c.tickAt),
                                                        std::nearbyint(y - 0.5 * Th(pic.FontSize()))}));
        }
    }
}

TEST_F(Markers, PanelRowsWithAndWithoutAReference) {
    const double size = 8, th = Th(size);
    auto rowOf = [&](const std::string& text, double line) {
        const auto t = Texts(pic.overlay, text);
        EXPECT_EQ(t.size(), 1u) << text;
        return t.empty() ? -1.0 : std::round(((t[0].at[1] - 0.15 * kH) / th - line) / 3.6 * 1000) / 1000;
    };
    // Marker 2 active at point 11 (-1.1 dB, 600.2700 MHz) alone.
    SetMarker(g, 0, kTraceData, 11, MarkerActive, 1);
    RedrawOverlay(g);
    EXPECT_DOUBLE_EQ(rowOf("600.2700 MHz", 2), 1) << "marker 2 in row 1";
    EXPECT_DOUBLE_EQ(rowOf("-1.100 dB", 3), 1);
    const auto stim = Texts(pic.overlay, "600.2700 MHz")[0];
    EXPECT_EQ(stim.fontSize, size);
    EXPECT_EQ(stim.pen.Colour, m.Col.ColData) << "read-outs in the data colour";
    const auto heading = Texts(pic.overlay, "Graph 1 S21");
    ASSERT_EQ(heading.size(), 1u);
    EXPECT_TRUE(heading[0].bold);
    EXPECT_EQ(heading[0].pen.Colour, m.Col.ColText);
    EXPECT_DOUBLE_EQ(heading[0].at[1], 0.083 * kH + 0.7 * th);
    // A reference plane of 0.0125 is read out as 12.50 mm on a line of its own that is not bold.
    m.Ref.RefPlaneLen = 0.0125f;
    pic.overlay.clear();
    RedrawOverlay(g);
    EXPECT_EQ(Texts(pic.overlay, "Ref Plane 12.50 mm").size(), 1u);
    EXPECT_FALSE(Texts(pic.overlay, "Ref Plane 12.50 mm")[0].bold);
    EXPECT_EQ(pic.FontSize(), 10) << "the label font is back";

    // With marker 1 as reference at point 1 (-0.1 dB, 0.3000 MHz) the delta block takes row 0.
    SetMarker(g, 0, kTraceData, 1, MarkerRef, 0);
    pic.overlay.clear();
    RedrawOverlay(g);
    // The delta block is marker 2 minus reference 1: 600.2700 - 0.3000 = 599.9700 MHz, and -1.1 -
    // (-0.1) = -1.000 dB.
    EXPECT_DOUBLE_EQ(rowOf("599.9700 MHz", 2), 0) << "delta stimulus";
    EXPECT_DOUBLE_EQ(rowOf("-1.000 dB", 3), 0) << "delta response";
    EXPECT_DOUBLE_EQ(rowOf("0.3000 MHz", 2), 1) << "marker 1 in row 1";
    EXPECT_DOUBLE_EQ(rowOf("600.2700 MHz", 2), 2) << "marker 2 in row 2";

    // No marker shown: no read-out and no heading.
    for (auto& mk : g.st.Markers[0]) mk.State = MarkerOff;
    pic.overlay.clear();
    RedrawOverlay(g);
    EXPECT_FALSE(HasTextStarting(pic.overlay, "Graph"));
    EXPECT_FALSE(HasTextStarting(pic.overlay, "Ref Plane"));
    EXPECT_TRUE(Of(pic.overlay, CanvasOp::Text).empty());
}

TEST_F(Markers, DeltaWithoutAnActiveMarkerComparesWithMarkerOne) {
    // Slot 0 at point 21 reads -2.1 dB at 0.3 + 20 x 59.997 = 1200.24 MHz, so against the
    // reference at point 1 the delta is -2.000 dB and 1199.94 MHz.
    SetMarker(g, 0, kTraceData, 21, MarkerShown, 0);
    SetMarker(g, 0, kTraceData, 1, MarkerRef, 2);
    RedrawOverlay(g);
    EXPECT_EQ(Texts(pic.overlay, "-2.000 dB").size(), 1u) << "marker 1 (-2.1) minus the reference (-0.1)";
    EXPECT_EQ(Texts(pic.overlay, "1199.9400 MHz").size(), 1u);
}

TEST_F(Markers, SmithReadoutsAndTheMendedEquivalentFrequency) {
    auto& ch = m.Disp.GraphSet[1];
    ch.Parameter = "S11";
    ch.Format = "Smith";
    ch.Units = "U";
    m.Plan.StartFreq = 1.4e6;
    m.Plan.StepFreq = 1e6;
    DrawGraphFrame(g, 1, kPosSingle, true);
    // Reflection 0.2j at 50 ohm: z = (1 + 0.2j) / (1 - 0.2j), R = 46.154, X = 19.231 ohm.
    g.st.Trace(0, kTraceData).Value[1] = {0, 0.2};
    SetMarker(g, 0, kTraceData, 1, MarkerActive, 0);
    RedrawOverlay(g);
    // L = X / (2 pi 1.4 MHz) = 2.19 uH; the whole-MHz frequency would give 3.06 uH.
    EXPECT_EQ(Texts(pic.overlay, "46.154,  19.231 j,  2.19uH").size(), 1u);
    EXPECT_DOUBLE_EQ(g.st.MarkerFreqMHz, 1.4);

    // In CW mode the equivalent is at the CW frequency, the start frequency of the sweep.
    m.Plan.CWMode = true;
    m.Plan.StartFreq = 10e6;
    // MarkerFreqMHz is seeded with 700, so the inductance must come from the 10 MHz CW frequency
    // instead: 19.231 / (2 pi 10 MHz) = 306.07 nH. The stimulus then reads as time.
    g.st.MarkerFreqMHz = 700;
    pic.overlay.clear();
    RedrawOverlay(g);
    EXPECT_EQ(Texts(pic.overlay, "0.0 ms").size(), 1u);
    EXPECT_EQ(Texts(pic.overlay, "46.154,  19.231 j,  306.07nH").size(), 1u);
}

TEST_F(Markers, TimeDomainStepImpedanceReadsMilliUnitsAsShown) {
    auto& ch = m.Disp.GraphSet[1];
    ch.Parameter = "S11";
    ch.Format = "TD";
    for (const char* unit : {"U", "mU"}) {
        ch.Units = unit;
        DrawGraphFrame(g, 1, kPosSingle, true);
        // 0.12 U and 120 mU are the same reflection, so both give 50 x 1.12 / 0.88 = 63.6 ohms. -5
        // ns times the speed of light gives -1.4990 m.
        g.st.Trace(0, kTraceData).Value[1] = {std::string(unit) == "U" ? 0.12 : 120, 0};
        SetMarker(g, 0, kTraceData, 1, MarkerActive, 0);
        pic.overlay.clear();
        RedrawOverlay(g);
        const std::string value = std::string(unit) == "U" ? "0.120" : "120.000";
        EXPECT_EQ(Texts(pic.overlay, value + " " + unit + ",  63.6ohms").size(), 1u) << unit;
        EXPECT_EQ(Texts(pic.overlay, "-5.0000 ns, -1.4990 m").size(), 1u) << unit;
    }
}

TEST_F(Markers, ImpedanceReadoutWithFloors) {
    auto& ch = m.Disp.GraphSet[1];
    ch.Parameter = "S11";
    ch.Format = "Real";
    ch.Units = "U";
    m.Mark.ZReadout[1] = true;
    DrawGraphFrame(g, 1, kPosSingle, true);
    m.Trace.ReflValues(1, 5, 0) = 0; // matched: 50 ohm
    m.Trace.ReflValues(1, 9, 0) = 0;
    SetMarker(g, 0, kTraceData, 5, MarkerRef, 0);
    SetMarker(g, 0, kTraceData, 9, MarkerActive, 1);
    RedrawOverlay(g);
    // A reflection of 0 is 50 ohm, or 1 / 50 = 0.020 mho, printed for both markers. Their
    // difference of 0 ohm is raised to 1e-7 before inverting, giving 1e7 mho.
    EXPECT_EQ(Texts(pic.overlay, "50.000R, 0.020mho").size(), 2u);
    EXPECT_EQ(Texts(pic.overlay, "0.000R, 10000000.000mho").size(), 1u) << "a zero difference floors at 1e-7";
}

TEST_F(Markers, OnGraphReadoutsPerLayout) {
    m.Disp.DisplayLayout = "all";
    auto& ch = m.Disp.GraphSet[1];
    ch.Active = false;
    DrawGraphFrame(g, 1, kPosUpperLeft, true);
    for (int slot = 0; slot < 8; ++slot) SetMarker(g, 0, kTraceData, 1 + 10 * slot, MarkerShown, slot);
    RedrawOverlay(g);
    const auto first = Texts(pic.overlay, "1: -0.1");
    ASSERT_EQ(first.size(), 1u);
    // A quarter graph prints on-graph read-outs in font 6 from (0.025 kW, 0.485 kH). Each entry
    // sits 1.2 widths of "2:-120.00" right of the one before; slot 2 is marker 3 at point 21, -2.1
    // dB.
    EXPECT_EQ(first[0].fontSize, 6);
    EXPECT_DOUBLE_EQ(first[0].at[0], 0.025 * kW);
    EXPECT_DOUBLE_EQ(first[0].at[1], 0.485 * kH);
    const auto third = Texts(pic.overlay, "3: -2.1");
    ASSERT_EQ(third.size(), 1u);
    EXPECT_DOUBLE_EQ(third[0].at[0], 0.025 * kW + 2 * 1.2 * Tw("2:-120.00", 6));
    EXPECT_FALSE(HasTextStarting(pic.overlay, "Graph")) << "an inactive graph has no panel";

    // A Smith chart shows markers 1 to 6 only.
    ch.Format = "Smith";
    ch.Parameter = "S11";
    DrawGraphFrame(g, 1, kPosUpperLeft, true);
    for (int slot = 0; slot < 8; ++slot) SetMarker(g, 0, kTraceData, 1 + 10 * slot, MarkerShown, slot);
    pic.overlay.clear();
    RedrawOverlay(g);
    int onGraph = 0;
    for (const auto& o : Of(pic.overlay, CanvasOp::Text)) onGraph += o.text.find(": ") == 1;
    // Only texts with ": " after their first character count as on-graph read-outs.
    EXPECT_EQ(onGraph, 6);

    // One-two: charts list their read-outs one under another.
    m.Disp.DisplayLayout = "one-two";
    DrawGraphFrame(g, 1, kPosUpperHalf, true);
    for (int slot = 0; slot < 2; ++slot) SetMarker(g, 0, kTraceData, 1, MarkerShown, slot);
    pic.overlay.clear();
    RedrawOverlay(g);
    // Both slots sit on point 1, a reflection of -0.1, so the Smith read-out is 50 x 0.9 / 1.1 =
    // 40.91 ohm with no reactance. Entries stack 1.2 text heights apart from (0.05 kW, 0.05 kH) in
    // font 8.
    const auto second = Texts(pic.overlay, "2:  40.91,  0j");
    ASSERT_EQ(second.size(), 1u) << testing::PrintToString(AllTexts(pic.overlay));
    EXPECT_EQ(second[0].fontSize, 8);
    EXPECT_DOUBLE_EQ(second[0].at[0], 0.05 * kW);
    EXPECT_DOUBLE_EQ(second[0].at[1], 0.05 * kH + 1.2 * Th(8));

    // Layout one: nothing inside the graph.
    m.Disp.DisplayLayout = "one";
    pic.overlay.clear();
    RedrawOverlay(g);
    for (const auto& o : Of(pic.overlay, CanvasOp::Text)) EXPECT_NE(o.text.find(": "), 1u) << o.text;
}

TEST_F(Markers, LimitFailMarksNeedLimitsAlarmAndFailure) {
    m.Lim.LimitFail[1] = true;
    m.Lim.LimitFailPoint[1] = 30;
    for (int bits = 0; bits < 8; ++bits) {
        m.Lim.LimitsOn = bits & 1;
        m.Lim.LimitAlarm = bits & 2;
        m.Lim.LimitFailAny = bits & 4;
        pic.overlay.clear();
        RedrawOverlay(g);
        const auto marks = Of(pic.overlay, CanvasOp::Polyline);
        // A second polyline, in red, marks the failure only when limits, alarm and LimitFailAny
        // are all set; the first polyline is the data trace.
        EXPECT_EQ(marks.size(), bits == 7 ? 2u : 1u) << bits;
        if (bits == 7) {
            EXPECT_EQ(marks[1].pen.Colour, RGBColour(255, 0, 0));
        }
    }
}
