#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "graph/graph_frame.h"
#include "graph/graph_markers.h"
#include "graph/graph_redraw.h"
#include "model/complex_math.h"
#include "picture_fixture.h"

using namespace tam;
using namespace tam::test;

namespace {

// Four channels over a 101-point sweep whose corrected data are known: S11 with magnitude 0.5,
// S21 with magnitude 0.1 i (so -20 dB + 20 log10 i), S12 and S22 small.
class Redraw : public PictureFixture {
protected:
    Redraw() {
        for (int i = 0; i < 101; ++i) {
            m.Meas.S11[i] = std::polar(0.5, 0.01 * i);
            m.Meas.S21[i] = std::polar(0.1 * (i + 1), -0.02 * i);
            m.Meas.S12[i] = {0.01, 0};
            m.Meas.S22[i] = {0.2, 0.1};
        }
        Channel(1, "S21", "LogMag", "dB");
        Channel(2, "S11", "LogMag", "dB");
        Channel(3, "S11", "Smith", "U");
        Channel(4, "S21", "Phase", "deg");
        m.Disp.GraphSet[1].Active = true;
    }
    void Channel(int c, const std::string& parameter, const std::string& format, const std::string& unit) {
        auto& ch = m.Disp.GraphSet[c];
        ch.Parameter = parameter;
        ch.Format = format;
        ch.Units = unit;
    }
    // Channel c holds a memory of its parameter whose value at every point is v.
    void Memory(int c, cdouble v, const std::string& parameter = "") {
        auto& ch = m.Disp.GraphSet[c];
        ch.MemValid = true;
        ch.MemParameter = parameter.empty() ? ch.Parameter : parameter;
        for (int i = 1; i <= 101; ++i) {
            m.Trace.MemData(c, i, 0) = v.real();
            m.Trace.MemData(c, i, 1) = v.imag();
        }
    }
    // A 512-point sweep for the time domain, display point 201 at 5 ns; S11 is a reflection of 0.5
    // behind 8 ns (-6.021 dB at every point, 0 at 5 ns), the dc termination reflects 0.5.
    void TimeDomainSweep() {
        m.Plan.NumPoints = 512;
        m.Plan.StartFreq = m.Plan.StepFreq = 6e9 / 512;
        m.Plan.StopFreq = 6e9;
        m.TD.TDMaxSpan = float(511 / (m.Plan.StopFreq - m.Plan.StartFreq) * 1e9);
        m.TD.TDStart = -5;
        m.TD.TDStep = 0.05;
        m.TD.TDTermination = "Res";
        m.TD.TDTermRes = 150;
        m.TD.TDWindow = "KaiserB";
        m.TD.KaiserOrder = 6;
        for (int i = 1; i <= 512; ++i)
            m.Meas.S11[i - 1] = std::polar(0.5, -2 * std::numbers::pi * i * m.Plan.StepFreq * 8e-9);
    }
    static bool HasPolylineIn(const Ops& ops, int32_t colour) {
        return std::any_of(ops.begin(), ops.end(),
                           [&](const CanvasOp& o) { return o.kind == CanvasOp::Polyline && o.pen.Colour == colour; });
    }
};

} // namespace

TEST_F(Redraw, EveryLayout) {
    struct Case {
        std::string layout, stored;
        int divs;
        std::vector<int> positions; // per graph 0 to 3; -1 hidden
    } cases[] = {
        {"", "all", 10, {kPosUpperLeft, kPosUpperRight, kPosLowerLeft, kPosLowerRight}},
        {"all", "all", 10, {kPosUpperLeft, kPosUpperRight, kPosLowerLeft, kPosLowerRight}},
        {"one", "one", 12, {kPosSingle, -1, -1, -1}},
        {"one-two", "one-two", 10, {kPosUpperHalf, kPosLowerHalf, -1, -1}},
        {"three-four", "three-four", 10, {-1, -1, kPosUpperHalf, kPosLowerHalf}},
    };
    for (const auto& c : cases) {
        m.Disp.DisplayLayout = c.layout;
        g.RedrawGraphs(true);
        EXPECT_EQ(m.Disp.DisplayLayout, c.stored);
        EXPECT_EQ(m.Disp.GridDivs, c.divs) << c.layout;
        int frames = 0;
        for (int graph = 0; graph < 4; ++graph) {
            const auto& a = g.st.Axes[graph];
            EXPECT_EQ(a.Visible, c.positions[graph] >= 0) << c.layout << " graph " << graph;
            if (c.positions[graph] >= 0) {
                ++frames;
                EXPECT_EQ(a.Position, c.positions[graph]) << c.layout << " graph " << graph;
                EXPECT_TRUE(g.st.Trace(graph, kTraceData).Style.Valid);
            }
        }
        // One outline per rectangular graph (the Smith chart has none).
        const int rectangular = frames - (c.positions[2] >= 0 ? 1 : 0);
        EXPECT_EQ(Of(pic.background, CanvasOp::Rectangle).size(), size_t(rectangular)) << c.layout;
        EXPECT_TRUE(m.Disp.ReplotPass);
    }
}

TEST_F(Redraw, HiddenGraphsKeepTheirTracesAndUnknownLayoutsDrawNoFrame) {
    m.Disp.DisplayLayout = "all";
    g.RedrawGraphs(true);
    const auto keptValue = g.st.Trace(3, kTraceData).Value[50];
    const auto keptRect = g.st.Axes[3].PlotRect;
    m.Disp.DisplayLayout = "one";
    g.RedrawGraphs(true);
    EXPECT_FALSE(g.st.Axes[3].Visible);
    EXPECT_EQ(g.st.Trace(3, kTraceData).Value[50], keptValue);
    EXPECT_EQ(g.st.Axes[3].PlotRect.Left, keptRect.Left) << "a hidden graph keeps its rectangle";
    const auto overlay = pic.overlay;
    EXPECT_EQ(Of(overlay, CanvasOp::Polyline).size(), 1u) << "only graph 1's data trace";

    m.Disp.DisplayLayout = "two";
    const auto axesBefore = g.st.Axes[0];
    g.RedrawGraphs(true);
    EXPECT_EQ(m.Disp.DisplayLayout, "two");
    EXPECT_EQ(m.Disp.GridDivs, 10);
    EXPECT_TRUE(Of(pic.background, CanvasOp::Rectangle).empty()) << "no frame";
    EXPECT_EQ(g.st.Axes[0].Visible, axesBefore.Visible);
    EXPECT_EQ(g.st.Axes[0].Position, axesBefore.Position);
    EXPECT_TRUE(m.Disp.ReplotPass) << "the replot still runs";
}

TEST_F(Redraw, BackgroundHoldsFramesMemoryAndLimitsAndTheOverlayTheRest) {
    m.Disp.DisplayMode = "Data+";
    m.Lim.LimitsOn = true;
    m.Disp.GraphSet[1].LimitOn = true;
    m.Mark.MarkerPanelOn = true;
    Marker(1, true, false, true, 30);
    Memory(1, {0.5, 0});
    g.RedrawGraphs(false);

    const auto& back = pic.background;
    EXPECT_FALSE(Of(back, CanvasOp::Rectangle).empty());
    EXPECT_EQ(Texts(back, "S21 LogMag").size(), 1u);
    EXPECT_EQ(Texts(back, "Marker  1").size(), 1u) << "legends are background";
    EXPECT_TRUE(HasPolylineIn(back, m.Col.ColMemory));
    EXPECT_TRUE(HasPolylineIn(back, m.Col.ColLimit));
    EXPECT_FALSE(HasPolylineIn(back, m.Col.ColData));
    EXPECT_FALSE(HasTextStarting(back, "Graph 1"));

    const auto& over = pic.overlay;
    EXPECT_TRUE(HasPolylineIn(over, m.Col.ColData));
    EXPECT_EQ(Texts(over, " 1").size(), 4u) << "marker 1's symbol on each graph";
    EXPECT_EQ(Texts(over, "Graph 1 S21").size(), 1u);
    EXPECT_FALSE(HasPolylineIn(over, m.Col.ColMemory));

    // A clear during a sweep removes only the overlay.
    const auto backBefore = back.size();
    pic.Clear();
    EXPECT_TRUE(pic.overlay.empty());
    EXPECT_EQ(pic.background.size(), backBefore);
}

// The panel's legends (background) and read-outs (overlay) must stand in the same rows: marker 1 as
// reference at 600.3 MHz, marker 2 at 3000.3 MHz, with and without an active marker (a loaded file
// can leave none).
TEST_F(Redraw, EachPanelReadingStandsUnderItsOwnLegend) {
    m.Plan.StepFreq = 60e6; // points 11 and 51 at 600.3 and 3000.3 MHz
    m.Plan.StopFreq = 300e3 + 100 * 60e6;
    m.Disp.DisplayLayout = "one";
    m.Mark.MarkerPanelOn = true;
    const double th = Th(8);
    // The panel row of a text printed on a line (1 legend, 2 stimulus) of its block.
    auto rowOf = [&](const Ops& ops, const std::string& text, double line) {
        const auto t = Texts(ops, text);
        EXPECT_EQ(t.size(), 1u) << text;
        return t.empty() ? -1.0 : std::round(((t[0].at[1] - 0.15 * kH) / th - line) / 3.6 * 1000) / 1000;
    };
    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "marker 2 active" : "no active marker");
        Marker(1, true, true, false, 11);
        Marker(2, true, false, active, 51);
        g.RedrawGraphs(false);
        const Ops& back = pic.background;
        const Ops& over = pic.overlay;
        EXPECT_DOUBLE_EQ(rowOf(over, "600.3000 MHz", 2), rowOf(back, "Marker  1", 1));
        EXPECT_DOUBLE_EQ(rowOf(over, "3000.3000 MHz", 2), rowOf(back, "Marker  2", 1));
        EXPECT_DOUBLE_EQ(rowOf(back, "Marker  2", 1), 2) << "the delta block takes row 0";
    }
}

TEST_F(Redraw, MaxHoldChangesTheMemoryInPlaceOnlyWhereItApplies) {
    m.Disp.DisplayMode = "Data+";
    t.settings.holdOff = false;
    t.settings.holdMax = true;
    // S21 magnitude at point i is 0.1 i: memory 0.55 is beaten from point 6 on.
    Memory(1, {0.55, 0});
    g.RedrawGraphs(true);
    for (int i : {1, 5}) EXPECT_DOUBLE_EQ(m.Trace.MemData(1, i, 0), 0.55) << i;
    for (int i : {6, 50}) {
        EXPECT_DOUBLE_EQ(m.Trace.MemData(1, i, 0), m.Meas.S21[i - 1].real()) << i;
        EXPECT_DOUBLE_EQ(m.Trace.MemData(1, i, 1), m.Meas.S21[i - 1].imag()) << i;
    }
    const auto& memTrace = g.st.Trace(0, kTraceMemory);
    EXPECT_TRUE(memTrace.Style.Valid);
    EXPECT_NEAR(memTrace.Value[50][0], MagdB(m.Meas.S21[49]), 1e-9) << "the held memory is drawn";

    // Not under Holdoff, not on a TD channel, not for a memory of another parameter.
    struct Case {
        const char* why;
        bool holdOff;
        const char* format;
        const char* memParameter;
        bool drawn;
    } cases[] = {{"hold off", true, "LogMag", "S21", true},
                 {"time domain", false, "TD", "S21", true},
                 {"other parameter", false, "LogMag", "S11", false}};
    for (const auto& c : cases) {
        t.settings.holdOff = c.holdOff;
        m.Disp.GraphSet[1].Format = c.format;
        Memory(1, {0.55, 0}, c.memParameter);
        g.RedrawGraphs(true);
        EXPECT_DOUBLE_EQ(m.Trace.MemData(1, 50, 0), 0.55) << c.why;
        EXPECT_EQ(g.st.Trace(0, kTraceMemory).Style.Valid, c.drawn) << c.why;
    }
}

TEST_F(Redraw, MemoryIsDrawnOnlyInDataPlus) {
    Memory(1, {0.5, 0});
    for (const char* mode : {"Data", "Memory+"}) {
        m.Disp.DisplayMode = mode;
        g.RedrawGraphs(true);
        EXPECT_FALSE(g.st.Trace(0, kTraceMemory).Style.Valid) << mode;
        EXPECT_FALSE(HasPolylineIn(pic.Visible(), m.Col.ColMemory)) << mode;
    }
}

TEST_F(Redraw, LimitLinesAlongThePlotEdgesAndNeverOnSmith) {
    m.Lim.LimitsOn = true;
    for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].LimitOn = true;
    g.RedrawGraphs(true);
    const auto r = g.st.Axes[0].PlotRect;
    const auto& upper = g.st.Trace(0, kTraceUpper);
    const auto& lower = g.st.Trace(0, kTraceLower);
    ASSERT_TRUE(upper.Style.Valid);
    for (int i : {1, 50, 101}) {
        EXPECT_EQ(upper.Pixel[i].y, r.Top) << "+1000 along the top";
        EXPECT_EQ(lower.Pixel[i].y, r.Bottom) << "-1000 along the bottom";
    }
    EXPECT_EQ(upper.Pixel[101].x, r.Right);
    EXPECT_FALSE(g.st.Trace(2, kTraceUpper).Style.Valid) << "Smith";
    EXPECT_FALSE(g.st.Trace(2, kTraceLower).Style.Valid);
    EXPECT_TRUE(g.st.Trace(3, kTraceUpper).Style.Valid);

    // Limits off: the lines of the last redraw are no longer drawn.
    m.Lim.LimitsOn = false;
    g.RedrawGraphs(true);
    EXPECT_FALSE(g.st.Trace(0, kTraceUpper).Style.Valid);
    EXPECT_FALSE(HasPolylineIn(pic.Visible(), m.Col.ColLimit));
}

TEST_F(Redraw, FirstRedrawResetsTheTracesThenTheReplotShowsTheData) {
    // Channel 2 in time domain over a point count that has no transform: the replot leaves its
    // trace alone, so it shows what step 10 did to it.
    Channel(2, "S11", "TD", "U");
    m.Disp.GraphSet[2].RefValue = 0.25;
    auto& td = g.st.Trace(1, kTraceData);
    for (int i = 1; i <= 101; ++i) td.Value[i][0] = 7;
    EXPECT_FALSE(g.st.TracesInitialised);
    g.RedrawGraphs(true);
    EXPECT_TRUE(g.st.TracesInitialised);
    EXPECT_DOUBLE_EQ(td.Value[40][0], 0.25) << "reset to the reference line";
    // The replot stores the corrected data in the channels' formats.
    EXPECT_NEAR(g.st.Trace(0, kTraceData).Value[40][0], MagdB(m.Meas.S21[39]), 1e-9);
    EXPECT_NEAR(g.st.Trace(2, kTraceData).Value[40][0], m.Meas.S11[39].real(), 1e-12);
    EXPECT_NEAR(g.st.Trace(3, kTraceData).Value[40][0], PhaseDeg(m.Meas.S21[39]), 1e-4);
    // The overlay after the replot shows the data: its polyline of graph 1 runs through the new pixels.
    const auto lines = Of(pic.overlay, CanvasOp::Polyline);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].points[39], g.st.Trace(0, kTraceData).Pixel[40]);

    // Later redraws map the stored values onto the new axes instead.
    for (int i = 1; i <= 101; ++i) td.Value[i][0] = 7;
    m.Disp.GraphSet[2].RefValue = 7;
    g.RedrawGraphs(true);
    EXPECT_DOUBLE_EQ(td.Value[40][0], 7);
    const auto r = g.st.Axes[1].PlotRect;
    EXPECT_EQ(td.Pixel[40].y, std::nearbyint(r.Top + 0.4 * (r.Bottom - r.Top))) << "7 sits on the reference line 4";
}

TEST_F(Redraw, KeepPlacesMarkersFromSettingsOrLeavesThemWhereTheyAre) {
    m.Disp.DisplayLayout = "one";
    m.Mark.MarkerPanelOn = true;
    Marker(1, true, true, false, 20);
    Marker(2, true, false, true, 0);
    Marker(3, true, false, false, 250);
    g.RedrawGraphs(false);
    EXPECT_EQ(MarkerState(g, 1, 1), MarkerRef);
    EXPECT_EQ(MarkerState(g, 1, 2), MarkerActive);
    EXPECT_EQ(MarkerState(g, 1, 3), MarkerShown);
    EXPECT_EQ(MarkerState(g, 1, 4), MarkerOff);
    EXPECT_EQ(MarkerPointIndex(g, 0, 0), 20);
    EXPECT_EQ(MarkerPointIndex(g, 0, 1), 51) << "point 0: the middle";
    EXPECT_EQ(MarkerPointIndex(g, 0, 2), 51) << "beyond the sweep: the middle";
    EXPECT_NEAR(g.st.Markers[0][0].ValueRe, MagdB(m.Meas.S21[19]), 1e-9) << "the overlay after the replot";

    // A marker moved onto the memory trace stays there with keep; the fixed reference stays fixed.
    g.st.Markers[0][1].Trace = kTraceMemory;
    g.st.Markers[0][1].Point = 70;
    g.st.Markers[0][0].State = MarkerFixedRef;
    g.RedrawGraphs(true);
    EXPECT_EQ(g.st.Markers[0][1].Trace, kTraceMemory);
    EXPECT_EQ(MarkerPointIndex(g, 0, 1), 70);
    EXPECT_EQ(MarkerState(g, 1, 1), MarkerFixedRef);

    // keep 0 puts it back on the data trace at its settings point.
    g.RedrawGraphs(false);
    EXPECT_EQ(g.st.Markers[0][1].Trace, kTraceData);
    EXPECT_EQ(MarkerPointIndex(g, 0, 1), 51);
    EXPECT_EQ(MarkerState(g, 1, 1), MarkerFixedRef);

    g.SyncMarkerPoints();
    EXPECT_EQ(m.Mark.MarkerSettings[3].Point, 51);
}

TEST_F(Redraw, ReplotOncePerParameterMatchesReplottingForEveryChannel) {
    // Three channels of S21 (group delay, smoothed log magnitude, phase) and one of S11.
    Channel(1, "S21", "Group Delay", "ns");
    Channel(2, "S21", "LogMag", "dB");
    Channel(3, "S21", "Phase", "deg");
    Channel(4, "S11", "LogMag", "dB");
    m.Enh.SmoothPercent = 5;
    t.shell.smoothOn = true;
    g.RedrawGraphs(true);
    const auto values = m.Trace.DispValues.data;
    const auto smooth = m.Trace.DispValuesSmooth.data;
    const auto gd = g.st.GDPrevPhase;
    std::vector<PixelPoint> pixels;
    for (int graph = 0; graph < 4; ++graph)
        pixels.insert(pixels.end(), g.st.Trace(graph, kTraceData).Pixel.begin(), g.st.Trace(graph, kTraceData).Pixel.end());

    // The replot as every channel asks for it: its parameter once per channel and pass.
    for (const auto& [ifShown, otherwise] : {std::pair{"S11", "S21"}, std::pair{"S22", "S12"}})
        for (int c = 1; c <= 4; ++c) {
            const std::string p = m.Disp.GraphSet[c].Parameter == ifShown ? ifShown : otherwise;
            const CVec& data = p == "S11" ? m.Meas.S11 : p == "S21" ? m.Meas.S21 : p == "S22" ? m.Meas.S22 : m.Meas.S12;
            for (int i = 1; i <= 101; ++i) g.PlotPoint(data[i - 1].real(), data[i - 1].imag(), i, p, kTraceData, false);
        }
    EXPECT_TRUE(m.Trace.DispValues.data == values);
    EXPECT_TRUE(m.Trace.DispValuesSmooth.data == smooth);
    EXPECT_EQ(g.st.GDPrevPhase, gd);
    std::vector<PixelPoint> again;
    for (int graph = 0; graph < 4; ++graph)
        again.insert(again.end(), g.st.Trace(graph, kTraceData).Pixel.begin(), g.st.Trace(graph, kTraceData).Pixel.end());
    EXPECT_TRUE(again == pixels);
}

// Channel 1 shows S11 in the time domain with its memory trace, channel 2 the same S11 as log
// magnitude. The data are a reflection of 0.5 behind 8 ns, the memory one of 0.5 at the reference
// plane: at 5 ns the data read 0 and the memory 0.5.
TEST_F(Redraw, TimeDomainDataAndMemoryAreEachTransformedOncePerRedraw) {
    TimeDomainSweep();
    Channel(1, "S11", "TD", "U");
    Channel(2, "S11", "LogMag", "dB");
    Channel(3, "S21", "LogMag", "dB");
    Channel(4, "S21", "LogMag", "dB");
    m.Disp.GraphSet[1].MemValid = true;
    m.Disp.GraphSet[1].MemParameter = "S11";
    for (int i = 1; i <= 512; ++i) {
        m.Trace.MemData(1, i, 0) = 0.5;
        m.Trace.MemData(1, i, 1) = 0;
    }
    m.Disp.DisplayMode = "Data+";
    struct Row {
        bool sweeping;
        int bw;
    };
    // Every redraw transforms the memory and the data, whatever the sweeps' rhythm.
    for (const Row& r : {Row{true, 3}, Row{true, 8}, Row{false, 3}}) {
        SCOPED_TRACE(testing::Message() << "sweeping " << r.sweeping << ", bandwidth " << r.bw);
        m.Run.SweepRunning = r.sweeping;
        m.Enh.BWIndexReq = r.bw;
        g.st.TDAlternate.fill(false);
        for (int redraw = 0; redraw < 4; ++redraw) {
            t.shell.panelLog.clear();
            g.RedrawGraphs(true);
            int transforms = 0;
            for (const auto& [panel, text] : t.shell.panelLog) transforms += panel == 5 && text == "Computing TD";
            EXPECT_EQ(transforms, 2) << "redraw " << redraw;
            EXPECT_NEAR(g.st.Trace(0, kTraceMemory).Value[201][0], 0.5, 0.02) << "memory, redraw " << redraw;
            EXPECT_NEAR(m.Trace.DispValues(1, 201, 0), 0, 0.02) << "data, redraw " << redraw;
            EXPECT_NEAR(g.st.Trace(0, kTraceData).Value[201][0], 0, 0.02) << "data, redraw " << redraw;
        }
    }
}

// Channel 1 shows S11 (0.5 behind 8 ns: -6.021 dB at every point, 0 at 5 ns in the time domain)
// while the sweep runs fast, so its transform runs on every second sweep only. Switched to LogMag
// for a sweep and back, the redraw must show the transform of the data whatever that rhythm says,
// in the drawn trace and in the values that markers and the limit test read.
TEST_F(Redraw, BackIntoTheTimeDomainTheRedrawShowsTheTransform) {
    TimeDomainSweep();
    m.Disp.DisplayLayout = "one";
    // A sweep as the engine delivers it: every point of every parameter through PlotPoint.
    auto sweep = [&] {
        for (const auto& [p, data] : {std::pair{"S11", &m.Meas.S11}, std::pair{"S21", &m.Meas.S21},
                                      std::pair{"S12", &m.Meas.S12}, std::pair{"S22", &m.Meas.S22}})
            for (int i = 1; i <= 512; ++i) g.PlotPoint((*data)[i - 1].real(), (*data)[i - 1].imag(), i, p, kTraceData, false);
    };
    for (int tdSweeps : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << tdSweeps << " time-domain sweeps before the switch");
        m.Run.SweepRunning = true;
        m.Enh.BWIndexReq = 3;
        g.st.TDAlternate.fill(false);
        Channel(1, "S11", "TD", "U");
        g.RedrawGraphs(true);
        for (int s = 0; s < tdSweeps; ++s) sweep();
        Channel(1, "S11", "LogMag", "dB");
        g.RedrawGraphs(true);
        sweep();
        ASSERT_NEAR(m.Trace.DispValues(1, 201, 0), -6.021, 0.01);
        Channel(1, "S11", "TD", "U");
        g.RedrawGraphs(true);
        EXPECT_NEAR(g.st.Trace(0, kTraceData).Value[201][0], 0, 0.02) << "drawn";
        EXPECT_NEAR(m.Trace.DispValues(1, 201, 0), 0, 0.02) << "the channel's values";

        // Between sweeps the rhythm still spares every second transform.
        t.shell.panelLog.clear();
        for (int s = 0; s < 4; ++s) sweep();
        int transforms = 0;
        for (const auto& [panel, text] : t.shell.panelLog) transforms += panel == 5 && text == "Computing TD";
        EXPECT_EQ(transforms, 2);
        EXPECT_NEAR(m.Trace.DispValues(1, 201, 0), 0, 0.02);
    }
}

TEST_F(Redraw, UserLabelWidthIsWhatTheRedrawLeft) {
    g.RedrawGraphs(true);
    const auto last = g.st.Axes[3].PlotRect;
    EXPECT_EQ(g.st.WorkRect.Left, last.Left) << "no marker read-outs: the last graph's plot";
    EXPECT_EQ(g.st.WorkRect.Right, last.Right);

    m.Mark.MarkerPanelOn = true;
    Marker(1, true, false, true, 10);
    g.RedrawGraphs(true);
    EXPECT_EQ(g.st.WorkRect.Left, 0) << "read-outs printed last: the whole picture";
    EXPECT_EQ(g.st.WorkRect.Right, kW);
    pic.overlay.clear();
    PrintUserLabel(g, "X");
    const auto label = Texts(pic.overlay, "X");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_DOUBLE_EQ(label[0].at[0], std::floor(0.204 * kW - Tw("X", pic.FontSize()) / 2));
}

// The dB and phase conversions are remembered between redraws. Whatever input changes, a module
// that remembers them must draw exactly what the same module draws with nothing remembered.
TEST_F(Redraw, RememberedConversionsNeverOutliveTheirInput) {
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"one data point", [this] { m.Meas.S21[50] *= 2.0; }},
        {"a data point becomes NaN", [this] { m.Meas.S21[20] = {std::nan(""), 0}; }},
        {"every data point", [this] { for (auto& z : m.Meas.S11) z *= 0.5; }},
        {"format on the same data",
         [this] {
             Channel(1, "S21", "Phase", "deg");
             Channel(4, "S21", "LogMag", "dB");
         }},
        {"group delay on the same data", [this] { Channel(2, "S11", "Group Delay", "ns"); }},
        {"memory data under memory math",
         [this] {
             for (int i = 1; i <= 101; ++i) m.Trace.MemData(1, i, 0) = 0.05;
         }},
        {"memory math operation", [this] { m.Disp.MemMathOp = "Divide"; }},
        {"scale", [this] { m.Disp.GraphSet[1].ScalePerDiv = 2; }},
        {"smoothing",
         [this] {
             m.Enh.SmoothPercent = 5;
             t.shell.smoothOn = true;
         }},
    };
    struct Drawn {
        std::vector<double> values;
        std::vector<float> smooth;
        std::vector<std::array<double, 2>> traceValues;
        std::vector<PixelPoint> pixels;
        std::vector<std::string> texts;
    };
    auto drawn = [&] {
        Drawn d{m.Trace.DispValues.data, m.Trace.DispValuesSmooth.data, {}, {}, AllTexts(pic.Visible())};
        for (int graph = 0; graph < kGraphs; ++graph)
            for (int kind = kTraceData; kind <= kTraceMemory; ++kind) {
                const auto& tr = g.st.Trace(graph, kind);
                d.traceValues.insert(d.traceValues.end(), tr.Value.begin(), tr.Value.end());
                d.pixels.insert(d.pixels.end(), tr.Pixel.begin(), tr.Pixel.end());
            }
        return d;
    };
    // Bit for bit, so that NaN values compare too.
    auto sameBits = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };

    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        m.Disp.DisplayMode = "Memory+";
        m.Disp.MemMathOp = "Subtract";
        Memory(1, {0.02, 0.01});
        g.RedrawGraphs(true);
        // The same history twice: once remembering, once forgetting just before the last redraw.
        const DataModel model = m;
        const GraphState state = g.st;
        const bool smoothOn = t.shell.smoothOn;
        Drawn runs[2];
        for (bool remember : {true, false}) {
            m = model;
            g.st = state;
            t.shell.smoothOn = smoothOn;
            g.RedrawGraphs(true);
            change.apply();
            if (!remember) g.st.Conversions = {};
            g.RedrawGraphs(true);
            runs[remember] = drawn();
        }
        EXPECT_TRUE(sameBits(runs[1].values, runs[0].values));
        EXPECT_TRUE(sameBits(runs[1].smooth, runs[0].smooth));
        EXPECT_TRUE(sameBits(runs[1].traceValues, runs[0].traceValues));
        EXPECT_EQ(runs[1].pixels, runs[0].pixels);
        EXPECT_EQ(runs[1].texts, runs[0].texts);
    }
}
