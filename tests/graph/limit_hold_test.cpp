/*
 * Exercises the limit test, its failure mark and the memory hold comparison on a GraphFixture. The
 * tests expect LimitTest to pick channels by a mode string, compare each tested point's displayed
 * or smoothed value against stored upper and lower limits, and record per-channel failure flags,
 * the last failing point and parameter, a status panel text, one beep and a running alarm timer.
 * ClearLimitFail reverses this and rebuilds the calibration status text. DrawLimitFailMark adds a
 * 29-vertex open outline around a failing point to the overlay, and HoldTest decides whether a
 * newest measurement replaces a held one under max or min hold.
 */
#include <cmath>
#include <numbers>

#include "graph/limit_test.h"
#include "graph/memory_hold.h"
#include "graph_fixture.h"

using namespace tam;
using tam::test::GraphFixture;

// Eleven points, S11 calibration on so a cleared status reads "S11 Cal", and limits enabled on
// channels 1 to 4.
class Limits : public GraphFixture {
protected:
    Limits() {
        m.Plan.NumPoints = 11;
        m.Cal.S11CalOn = true;
        for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].LimitOn = true;
    }
    // Plane 0 of LimitValues holds the upper limit and plane 1 the lower one.
    void Limit(int c, int point, float upper, float lower) {
        m.Trace.LimitValues(c, point, 0) = upper;
        m.Trace.LimitValues(c, point, 1) = lower;
    }
};

TEST_F(Limits, ValueEqualToALimitPasses) {
    struct Row {
        double value;
        float upper, lower;
        bool fails;
    };
    // A value equal to either limit passes and only a strict excess fails; 0.1f widened and raised
    // by 1e-12 still passes because the comparison is made in single precision.
    const Row rows[] = {
        {5, 5, -5, false},     {-5, 5, -5, false},  {5.0001, 5, -5, true}, {-5.0001, 5, -5, true},
        {1200, 1000, -1000, true}, // no limit at this point, but beyond +1000
        {double(0.1f) + 1e-12, 0.1f, 0, false}, // compared in single precision
        {999, 1000, -1000, false},
    };
    // Each row reruns LimitTest on the same point, and the expected flags alternate between rows,
    // so every run recomputes the flags rather than accumulating them.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        m.Trace.DispValues(1, 6, 0) = r.value;
        Limit(1, 6, r.upper, r.lower);
        LimitTest(g, "S11");
        EXPECT_EQ(m.Lim.LimitFailAny, r.fails);
        EXPECT_EQ(m.Lim.LimitFail[1], r.fails);
    }
}

// "ALL" tests every channel but the Smith one, "S11" and "S21" only channels with that parameter,
// "S121" both of those, and "S12" none, so the polar S12 channel is tested only under "ALL".
TEST_F(Limits, ModeChoosesTheChannelsTested) {
    Channel(1, "S11", "LogMag", "dB");
    Channel(2, "S21", "LogMag", "dB");
    Channel(3, "S12", "Polar linear", "U"); // tested on its first plane
    Channel(4, "S22", "Smith", "U");       // never tested
    // Every channel gets limits of plus and minus 1 at point 3 and a value of 2, so each tested
    // channel fails.
    for (int c = 1; c <= 4; ++c) {
        Limit(c, 3, 1, -1);
        m.Trace.DispValues(c, 3, 0) = 2;
    }
    struct Row {
        std::string mode;
        bool fail[4];
    };
    const Row rows[] = {{"ALL", {true, true, true, false}},   {"S11", {true, false, false, false}},
                        {"S21", {false, true, false, false}}, {"S121", {true, true, false, false}},
                        {"S12", {false, false, false, false}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        LimitTest(g, r.mode);
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(m.Lim.LimitFail[c], r.fail[c - 1]) << c;
    }
    m.Disp.GraphSet[1].LimitOn = false;
    LimitTest(g, "S11");
    EXPECT_FALSE(m.Lim.LimitFailAny) << "a channel without limits is not tested";
}

// Both channels fail at points 2, 4 and 7; point 7 is kept as the last failing point, and the
// status panel names the last failing channel.
TEST_F(Limits, FailureAnnouncesTheLastFailingChannelAndPoint) {
    Channel(1, "S11", "LogMag", "dB");
    Channel(3, "S21", "LogMag", "dB");
    for (int k : {2, 4, 7}) {
        m.Trace.DispValues(1, k, 0) = 2000;
        m.Trace.DispValues(3, k, 0) = -2000;
    }
    LimitTest(g, "ALL");
    EXPECT_EQ(m.Lim.LimitFailPoint[1], 7);
    EXPECT_EQ(m.Lim.LimitFailParam[3], "S21");
    EXPECT_EQ(t.shell.StatusPanel(3), "S21 fail, Ch  3");
    EXPECT_EQ(t.shell.beeps, 1);
    EXPECT_TRUE(t.shell.timer3);

    // While timer3 is still running a repeated failure does not beep again.
    LimitTest(g, "ALL"); // the alarm timer runs: no second beep at once
    EXPECT_EQ(t.shell.beeps, 1);

    // Once every value passes, the flags and timer are cleared and the status returns to the
    // calibration text, but the last failing point is left as it was.
    for (int k : {2, 4, 7}) m.Trace.DispValues(1, k, 0) = m.Trace.DispValues(3, k, 0) = 0;
    LimitTest(g, "ALL");
    EXPECT_FALSE(m.Lim.LimitFailAny);
    EXPECT_FALSE(m.Lim.LimitFail[1]);
    EXPECT_EQ(m.Lim.LimitFailPoint[1], 7) << "kept, meaningful only while failing";
    EXPECT_EQ(t.shell.StatusPanel(3), "S11 Cal");
    EXPECT_FALSE(t.shell.timer3);
}

// With smoothing on and SmoothPercent above 0 the smoothed value 0 is compared and passes; with 0
// percent the raw value 3 is compared and fails the limit of 1.
TEST_F(Limits, SmoothedValuesAreTestedWhereTheTraceIsSmoothed) {
    Channel(1, "S11", "LogMag", "dB");
    m.Trace.DispValues(1, 5, 0) = 3;
    m.Trace.DispValuesSmooth(1, 5, 0) = 0;
    Limit(1, 5, 1, -1);
    m.Enh.SmoothPercent = 5;
    t.shell.smoothOn = true;
    LimitTest(g, "S11");
    EXPECT_FALSE(m.Lim.LimitFailAny);
    m.Enh.SmoothPercent = 0; // smoothing switched on but not applied: the plotted values
    LimitTest(g, "S11");
    EXPECT_TRUE(m.Lim.LimitFailAny);
}

// The expected texts show the priority: full calibration wins and is refined by U/T or S11+S21,
// S11 wins when S11 and S21 are both on, "?" marks a kept calibration, and differing test and cal
// levels never change the text.
TEST_F(Limits, ClearingPutsTheCalibrationStateBack) {
    struct Row {
        bool s11, s21, full, ut, s11s21, keep;
        float test, cal;
        std::string text;
    };
    const Row rows[] = {
        {false, false, false, false, false, false, 0, 0, "UNCAL"},
        {false, false, false, false, false, true, 0, 0, "UNCAL?"},   // a kept calibration marks it too
        {false, false, false, false, false, false, -10, 0, "UNCAL"}, // a level alone does not
        {true, false, false, false, false, false, 0, 0, "S11 Cal"},
        {true, false, false, false, false, true, 0, 0, "S11 Cal?"}, // "?" appended with no blank
        {true, false, false, false, false, false, -10, 0, "S11 Cal"}, // nor a differing test level
        {true, true, false, false, false, false, 0, 0, "S11 Cal"},    // S11 overwrites S21
        {false, true, false, false, false, false, 0, 0, "S21 Cal"},
        {false, false, true, false, false, false, 0, 0, "12 Term Cal"},
        {false, false, true, true, false, false, -5, -6, "12 Term Cal (U/T)"},
        {false, false, true, false, true, false, 0, 0, "S11+S21 Cal"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        m.Cal.S11CalOn = r.s11, m.Cal.S21CalOn = r.s21, m.Cal.FullCalOn = r.full, m.Cal.UTCalOn = r.ut;
        m.Cal.S11S21CalOn = r.s11s21, m.Cal.KeepCal = r.keep;
        m.Plan.TestLevel = r.test;
        m.Plan.CalLevel = int16_t(r.cal);
        // The timer and failure flags are raised before every clear so each row proves they are
        // reset.
        t.shell.timer3 = true;
        m.Lim.LimitFailAny = m.Lim.LimitFail[2] = true;
        ClearLimitFail(g);
        EXPECT_EQ(t.shell.StatusPanel(3), r.text);
        EXPECT_FALSE(t.shell.timer3);
        EXPECT_FALSE(m.Lim.LimitFailAny || m.Lim.LimitFail[2]);
    }
}

// The mark uses a red pen in the trace's dot style at width 1, drawn as one 29-point overlay;
// after drawing, the picture's pen is trace 0's data pen.
TEST_F(Limits, FailureMarkHangsRoundTheFailingPoint) {
    auto& data = g.st.Trace(2, kTraceData);
    data.Pixel[6] = {300, 200};
    data.Style.Style = kPenDot;
    DrawLimitFailMark(g, 2, 6);
    ASSERT_EQ(pic.overlay.size(), 1u);
    const auto& mark = pic.overlay[0];
    EXPECT_EQ(mark.pen, (GraphPen{RGBColour(255, 0, 0), kPenDot, 1}));
    ASSERT_EQ(mark.points.size(), 29u);
    const float W = float(3 * pic.TextWidth("F")), H = float(pic.TextHeight("F"));
    // Maps shape coordinates to pixels: x adds floor(0.25 W a), y adds floor(-0.25 H b), so
    // positive b is above the point and W is three "F" widths.
    auto at = [&](float a, float b) {
        return PixelPoint{300 + int(std::floor(0.25f * W * a)), 200 + int(std::floor(-0.25f * H * b))};
    };
    EXPECT_EQ(mark.points[0], at(-3.5f, 7.5f));
    EXPECT_EQ(mark.points[12], at(0, -4)); // under the point
    EXPECT_EQ(mark.points[28], at(1.9f, 8));
    EXPECT_NE(mark.points[28], mark.points[0]) << "an open loop";
    EXPECT_EQ(pic.Pen(), g.st.Trace(0, kTraceData).Style.Pen());

    // Only the graphs of the layout are marked.
    struct Row {
        std::string layout;
        int graph;
        bool drawn;
    };
    // Graph 0 is marked under "one" and graph 3 under "three-four" and "all", while graph 1 under
    // "one" and "three-four" and graph 2 under "one-two" get no overlay.
    for (const Row& r : {Row{"one", 1, false}, Row{"one", 0, true}, Row{"one-two", 2, false},
                         Row{"three-four", 1, false}, Row{"three-four", 3, true}, Row{"all", 3, true}}) {
        pic.overlay.clear();
        m.Disp.DisplayLayout = r.layout;
        DrawLimitFailMark(g, r.graph, 6);
        EXPECT_EQ(pic.overlay.size(), r.drawn ? 1u : 0u) << r.layout << " " << r.graph;
    }
}

TEST_F(Limits, FailureMarkVerticesRoundDownFromTheExactProducts) {
    // The shape's numbers are single precision, the products with the quarter text sizes are not:
    // at the default font (H = 20) -0.25 x 20 x -4.6f is just below 23, so vertex 15 lies 22
    // pixels under the point, not 23.
    const float a[29] = {-3.5f, -2,   -0.8f, 0,     0.7f,  1,     1.3f,  1.5f,  1.4f,  1.3f,
                         1,     0.5f, 0,     -1,    -1.5f, -2,    -2.5f, -3,    -3.1f, -3.05f,
                         -3,    -2.6f, -2.3f, -1.9f, -1.4f, -0.9f, 0,     1,     1.9f};
    const float b[29] = {7.5f,  6.7f,  5.6f,  4.3f, 3.3f, 2.3f, 1,     0,     -1,    -2,
                         -2.9f, -3.7f, -4,    -4.5f, -4.6f, -4.5f, -4.2f, -3.3f, -2.8f, -1.8f,
                         -1,    0,     1,     2,     3,    4,    5.3f,  6.9f,  8};
    auto& data = g.st.Trace(1, kTraceData);
    data.Pixel[4] = {250, 180};
    // Repeated at two font sizes so rounding of both text metrics is checked, not only the default
    // one.
    for (double size : {12.0, 6.0}) {
        SCOPED_TRACE(size);
        pic.SetFontSize(size);
        pic.overlay.clear();
        DrawLimitFailMark(g, 1, 4);
        ASSERT_EQ(pic.overlay.size(), 1u);
        const auto& pts = pic.overlay[0].points;
        ASSERT_EQ(pts.size(), 29u);
        const double W = float(3 * pic.TextWidth("F")), H = float(pic.TextHeight("F"));
        for (int i = 0; i < 29; ++i) {
            // Expected vertices widen the float shape coordinates to double before multiplying,
            // then floor.
            EXPECT_EQ(pts[i].x, 250 + int(std::floor(0.25 * W * double(a[i])))) << i + 1;
            EXPECT_EQ(pts[i].y, 180 + int(std::floor(-0.25 * H * double(b[i])))) << i + 1;
        }
    }
    pic.SetFontSize(12);
    pic.overlay.clear();
    DrawLimitFailMark(g, 1, 4);
    EXPECT_EQ(pic.overlay[0].points[14].y, 180 + 22) << "vertex 15: floor(-0.25 x 20 x -4.6f) = 22";
}

// HoldTest reads the newest value from index 8 of the parameter's measurement array for point 9
// and compares it with the memory value by the format's measure; true means replace. Under max
// hold a measure at least as large replaces, under min hold one at most as large, so equal
// measures replace either way. Group Delay, Polar linear, TD and an unknown parameter never
// replace, and Smith compares SWR only for reflections.
TEST_F(GraphFixture, HoldReplacesByTheFormatsMeasure) {
    struct Row {
        std::string parameter, format;
        cdouble newest, memory;
        bool max, min; // answer under Max hold, under Min hold
    };
    const cdouble a(0.5, 0), sameMagnitude(0, -0.5), bigger(0.6, 0);
    // Angles on either side of the plus or minus 180 wrap show the phase is compared as a plain
    // number, -179 being below 179.
    const cdouble at179 = std::polar(1.0, 179 * std::numbers::pi / 180);
    const cdouble atMinus179 = std::polar(1.0, -179 * std::numbers::pi / 180);
    const Row rows[] = {
        {"S21", "LogMag", sameMagnitude, a, true, true}, // equal measures replace either way
        {"S11", "LogMag", a, bigger, false, true},
        {"S12", "LinMag", bigger, a, true, false},
        {"S22", "SWR", {0.995, 0}, {0.999, 0}, true, true}, // both capped at SWR 199
        {"S11", "Smith", {0.2, 0}, {0.5, 0}, false, true},
        {"S21", "Smith", {0.2, 0}, {0.5, 0}, false, false}, // no SWR of a transmission
        {"S21", "Phase", atMinus179, at179, false, true},    // -179 is below 179
        {"S11", "Real", {-0.1, 0.9}, {0.1, -0.9}, false, true},
        {"S22", "Imag", {-0.1, 0.9}, {0.1, -0.9}, true, false},
        {"S21", "Group Delay", a, bigger, false, false},
        {"S11", "Polar linear", a, bigger, false, false},
        {"S11", "TD", a, bigger, false, false},
        {"S33", "LogMag", a, bigger, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.parameter + " " + r.format);
        CVec& data = r.parameter == "S11"   ? m.Meas.S11
                     : r.parameter == "S22" ? m.Meas.S22
                     : r.parameter == "S12" ? m.Meas.S12
                                            : m.Meas.S21;
        data[8] = r.newest;
        t.settings.holdMax = true;
        EXPECT_EQ(HoldTest(t.s, 9, r.parameter, r.format, r.memory.real(), r.memory.imag()), r.max);
        t.settings.holdMax = false;
        EXPECT_EQ(HoldTest(t.s, 9, r.parameter, r.format, r.memory.real(), r.memory.imag()), r.min);
    }
}
