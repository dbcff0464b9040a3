#include <array>
#include <cmath>
#include <numbers>

#include "graph/limit_test.h"
#include "graph/trace_values.h"
#include "graph_fixture.h"

using namespace tam;
using tam::test::GraphFixture;

namespace {

constexpr double kUnset = 777.0;
const std::string kParams[] = {"S11", "S21", "S12", "S22"};

bool IsRefl(const std::string& p) { return p == "S11" || p == "S22"; }

} // namespace

class TraceValues : public GraphFixture {
protected:
    TraceValues() { m.Disp.DisplayLayout = "one"; }

    // Point 5 of one parameter through channel 1 in the given format and unit.
    void PlotOne(const std::string& parameter, const std::string& format, const std::string& unit, cdouble z) {
        Channel(1, parameter, format, unit);
        for (int plane = 0; plane < 2; ++plane) {
            m.Trace.DispValues(1, 5, plane) = kUnset;
            m.Trace.ReflValues(1, 5, plane) = kUnset;
        }
        g.st.Trace(0, kTraceData).Value[5] = {kUnset, kUnset};
        PlotPoint(g, z.real(), z.imag(), 5, parameter, kTraceData);
    }

    // A group-delay-like pass: z = a e^(-j 2 pi f tau) at the plan's points.
    void LinearPhasePass(const std::string& parameter, double tau, double a = 0.5) {
        for (int p = 1; p <= m.Plan.NumPoints; ++p) {
            const double f = m.Plan.StartFreq + (p - 1) * m.Plan.StepFreq;
            const cdouble z = std::polar(a, -2 * std::numbers::pi * f * tau);
            PlotPoint(g, z.real(), z.imag(), p, parameter, kTraceData);
        }
    }

    // A pass whose plotted LinMag value at point p is v(p).
    template <typename F>
    void RampPass(F v) {
        for (int p = 1; p <= m.Plan.NumPoints; ++p) PlotPoint(g, v(p), 0, p, "S21", kTraceData);
    }
};

TEST_F(TraceValues, EveryFormatOfEveryParameterInItsUnit) {
    const cdouble z(0.3, 0.4); // magnitude 0.5
    struct Row {
        std::string format, unit;
        bool reflOnly;
        double reflValue, reflIm, transValue, transIm; // planes 0 and 1 (kUnset: plane 1 not written)
    };
    const double dB = 20 * std::log10(0.5);
    const double deg = double(float(std::atan2(0.4, 0.3) * 180 / 3.14159265));
    const Row rows[] = {
        {"LogMag", "dB", false, dB, kUnset, dB, kUnset},
        {"Phase", "deg", false, deg, kUnset, deg, kUnset},
        {"Smith", "U", true, 0.3, 0.4, 0, 0},
        {"Polar linear", "U", false, 0.3, 0.4, 0.3, 0.4},
        {"Polar linear", "mU", false, 0.3, 0.4, 0.3 / 0.001, 0.4 / 0.001}, // only transmission scales
        {"SWR", "U", true, double((1 + 0.5f) / (1 - 0.5f)), kUnset, 0, 0},
        {"SWR", "mU", true, 3 / 0.001, kUnset, 0, 0},
        {"LinMag", "U", false, 0.5, kUnset, 0.5, kUnset},
        {"LinMag", "mU", false, 0.5 / 0.001, kUnset, 0.5 / 0.001, kUnset},
        {"Real", "U", false, 0.3, kUnset, 0.3, kUnset},
        {"Real", "mU", false, 0.3 / 0.001, kUnset, 0.3 / 0.001, kUnset},
        {"Imag", "U", false, 0.4, kUnset, 0.4, kUnset},
        {"Imag", "mU", false, 0.4 / 0.001, kUnset, 0.4 / 0.001, kUnset},
        {"Bogus", "U", true, kUnset, kUnset, 0, 0}, // a format not produced stores nothing
    };
    for (const auto& r : rows) {
        for (const auto& param : kParams) {
            SCOPED_TRACE(r.format + " " + r.unit + " " + param);
            PlotOne(param, r.format, r.unit, z);
            const bool refl = IsRefl(param);
            const bool produced = r.format != "Bogus" && (refl || !r.reflOnly);
            const double v0 = refl ? r.reflValue : r.transValue, v1 = refl ? r.reflIm : r.transIm;
            if (!produced) {
                EXPECT_EQ(Value(1, 5, 0), kUnset);
                EXPECT_EQ(Trace(0).Value[5][0], kUnset) << "nothing plotted";
                continue;
            }
            const double tol = r.format == "Phase" ? 1e-5 : 1e-12; // phase: single precision
            EXPECT_NEAR(Value(1, 5, 0), v0, tol * std::max(1.0, std::fabs(v0)));
            EXPECT_NEAR(Value(1, 5, 1), v1, tol * std::max(1.0, std::fabs(v1)));
            // The plotter gets plane 0 and, for the complex formats, plane 1 (else 0).
            EXPECT_EQ(Trace(0).Value[5][0], Value(1, 5, 0));
            EXPECT_EQ(Trace(0).Value[5][1], v1 == kUnset ? 0.0 : Value(1, 5, 1));
            // Reflection read-outs keep the complex value of the magnitude and part formats.
            const bool keepsRefl = refl && (r.format == "LinMag" || r.format == "Real" || r.format == "Imag");
            EXPECT_EQ(m.Trace.ReflValues(1, 5, 0), keepsRefl ? 0.3 : kUnset);
        }
    }
}

TEST_F(TraceValues, SwrCapsTheMagnitudeInSinglePrecision) {
    PlotOne("S11", "SWR", "U", {1.2, 0});
    EXPECT_EQ(Value(1, 5), double((1 + 0.99f) / (1 - 0.99f)));
    EXPECT_NEAR(Value(1, 5), 199, 0.01);
    PlotOne("S22", "SWR", "mU", {0, -3});
    EXPECT_EQ(Value(1, 5), double((1 + 0.99f) / (1 - 0.99f)) / 0.001);
}

TEST_F(TraceValues, MemoryMathCombinesWithTheChannelsMemoryPoint) {
    struct Row {
        std::string mode, op;
        bool valid;
        cdouble mem, expected;
        std::string memParam = "S11";
    };
    const cdouble z(0.3, 0.4);
    const Row rows[] = {
        {"Memory+", "Plus", true, {0.1, 0.2}, {0.4, 0.6}},
        {"Memory+", "Subtract", true, {0.1, 0.2}, {0.2, 0.2}},
        {"Memory+", "Divide", true, {0.1, 0.2}, z / cdouble(0.1, 0.2)},
        {"Memory+", "Divide", true, {0, 0}, {0, 0}}, // floored divisor: no failure
        {"Memory+", "Other", true, {0.1, 0.2}, z},
        {"Memory+", "Plus", false, {0.1, 0.2}, z}, // no valid memory: plain data
        {"Data+", "Plus", true, {0.1, 0.2}, z},
        {"Memory+", "Subtract", true, {0.1, 0.2}, z, "S21"}, // a memory of another parameter: plain data
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode + " " + r.op);
        m.Disp.DisplayMode = r.mode;
        m.Disp.MemMathOp = r.op;
        m.Disp.GraphSet[1].MemValid = r.valid;
        m.Disp.GraphSet[1].MemParameter = r.memParam;
        m.Trace.MemData(1, 5, 0) = r.mem.real();
        m.Trace.MemData(1, 5, 1) = r.mem.imag();
        PlotOne("S11", "Smith", "U", z);
        EXPECT_NEAR(Value(1, 5, 0), r.expected.real(), 1e-12);
        EXPECT_NEAR(Value(1, 5, 1), r.expected.imag(), 1e-12);
    }
}

// Memory stored while channel 1 showed S11, then the channel switched to S21 (the display window
// warns that the memory cannot be displayed): S21 at -20 dB stays -20 dB for the trace and the
// limit test, where S21 plus the S11 memory would read 20 log10(0.2) = -13.98 dB and fail.
TEST_F(TraceValues, AMemoryOfAnotherParameterEntersNeitherTheTraceNorTheLimitTest) {
    m.Plan.NumPoints = 11;
    m.Disp.DisplayMode = "Memory+";
    m.Disp.MemMathOp = "Plus";
    Channel(1, "S21", "LogMag", "dB");
    auto& ch = m.Disp.GraphSet[1];
    ch.MemValid = true;
    ch.LimitOn = true;
    for (int p = 1; p <= 11; ++p) {
        m.Trace.MemData(1, p, 0) = 0.1, m.Trace.MemData(1, p, 1) = 0;
        m.Trace.LimitValues(1, p, 0) = -15, m.Trace.LimitValues(1, p, 1) = -25;
    }
    struct Row {
        const char* memParam;
        double dB;
        bool fails;
    };
    for (const Row& r : {Row{"S11", -20, false}, Row{"S21", 20 * std::log10(0.2), true}}) {
        SCOPED_TRACE(r.memParam);
        ch.MemParameter = r.memParam;
        for (int p = 1; p <= 11; ++p) PlotPoint(g, 0.1, 0, p, "S21", kTraceData);
        EXPECT_NEAR(Value(1, 5), r.dB, 1e-9);
        LimitTest(g, "S21");
        EXPECT_EQ(m.Lim.LimitFailAny, r.fails);
    }
}

TEST_F(TraceValues, LayoutChoosesTheChannelsThatGetThePoint) {
    for (int c = 1; c <= 4; ++c) Channel(c, c % 2 ? "S11" : "S21", "LinMag", "U");
    struct Row {
        std::string layout;
        bool ch1, ch3;
    };
    for (const Row& r : {Row{"three-four", false, true}, Row{"all", true, true}, Row{"one", true, false},
                         Row{"one-two", true, false}, Row{"", false, false}, Row{"none", false, false}}) {
        SCOPED_TRACE(r.layout);
        m.Disp.DisplayLayout = r.layout;
        m.Trace.DispValues(1, 7, 0) = m.Trace.DispValues(3, 7, 0) = kUnset;
        PlotPoint(g, 0.25, 0, 7, "S11", kTraceData);
        EXPECT_EQ(Value(1, 7), r.ch1 ? 0.25 : kUnset);
        EXPECT_EQ(Value(3, 7), r.ch3 ? 0.25 : kUnset);
        EXPECT_EQ(m.Disp.DisplayLayout, r.layout) << "the layout text is not changed here";
    }
}

TEST_F(TraceValues, GroupDelayOfALinearPhaseInEachUnit) {
    m.Plan.NumPoints = 201;
    m.Plan.StartFreq = 1e6;
    m.Plan.StepFreq = 10e6; // 3.6 degrees per point at 1 ns: the phase wraps many times
    struct Row {
        std::string unit;
        double expected;
    };
    for (const Row& r : {Row{"ps", 1000}, Row{"ns", 1}, Row{"us", 0.001}, Row{"U", 1e-9}}) {
        SCOPED_TRACE(r.unit);
        Channel(1, "S21", "Group Delay", r.unit);
        LinearPhasePass("S21", 1e-9);
        for (int p = 2; p <= 201; ++p) ASSERT_NEAR(Value(1, p), r.expected, r.expected * 1e-4) << p;
        EXPECT_EQ(Value(1, 1), Value(1, 2)) << "the first point repeats the second";
    }
}

TEST_F(TraceValues, SmoothedGroupDelayStartsWithTheRepeatedSecondPoint) {
    // 4 % of 51 points: the window of point 2 holds points 1 and 2, and point 1 already repeats
    // point 2 of this pass, so a constant delay stays constant from the first pass on.
    t.shell.smoothOn = true;
    m.Enh.SmoothPercent = 4;
    m.Plan.NumPoints = 51;
    m.Plan.StartFreq = 1e6;
    m.Plan.StepFreq = 10e6;
    Channel(1, "S21", "Group Delay", "ns");
    m.Trace.DispValues(1, 1, 0) = 0; // what a previous pass left
    LinearPhasePass("S21", 1e-9);
    for (int p = 1; p <= 51; ++p) ASSERT_NEAR(m.Trace.DispValuesSmooth(1, p, 0), 1, 1e-4) << p;
}

TEST_F(TraceValues, GroupDelayChannelsKeepTheirOwnPreviousPhase) {
    m.Disp.DisplayLayout = "all";
    m.Plan.StepFreq = 5e6;
    Channel(1, "S11", "Group Delay", "ns");
    Channel(2, "S22", "Group Delay", "ns");
    Channel(3, "S11", "Group Delay", "ns");
    // Interleaved as the full two-port sweep delivers them: S11 and S22 of each point in turn.
    for (int p = 1; p <= m.Plan.NumPoints; ++p) {
        const double f = m.Plan.StartFreq + (p - 1) * m.Plan.StepFreq;
        const cdouble s11 = std::polar(0.5, -2 * std::numbers::pi * f * 2e-9);
        const cdouble s22 = std::polar(0.5, -2 * std::numbers::pi * f * 7e-9);
        PlotPoint(g, s11.real(), s11.imag(), p, "S11", kTraceData);
        PlotPoint(g, s22.real(), s22.imag(), p, "S22", kTraceData);
    }
    for (int p = 2; p <= m.Plan.NumPoints; ++p) {
        ASSERT_NEAR(Value(1, p), 2, 1e-3) << p;
        ASSERT_NEAR(Value(2, p), 7, 1e-3) << p;
        ASSERT_NEAR(Value(3, p), 2, 1e-3) << p;
    }
}

TEST_F(TraceValues, GroupDelayWithoutAFrequencyStepDrawsNothing) {
    m.Plan.CWMode = true;
    m.Plan.StepFreq = 0;
    Channel(1, "S21", "Group Delay", "ps");
    auto& trace = g.st.Trace(0, kTraceData);
    for (int p = 1; p <= m.Plan.NumPoints; ++p) {
        m.Trace.DispValues(1, p, 0) = 12.5;
        trace.Pixel[p] = {321, 123};
    }
    // A phase that moves from point to point, so the quotient would be infinite.
    for (int p = 1; p <= m.Plan.NumPoints; ++p) {
        const cdouble z = std::polar(0.5, 0.1 * p);
        PlotPoint(g, z.real(), z.imag(), p, "S21", kTraceData);
    }
    for (int p = 1; p <= m.Plan.NumPoints; ++p) {
        ASSERT_EQ(Value(1, p), 12.5) << p;
        ASSERT_TRUE(std::isfinite(trace.Value[p][0])) << p;
    }
    // Point 1 is plotted with the value it holds; the others keep their pixels.
    EXPECT_EQ(trace.Value[1][0], 12.5);
    EXPECT_EQ(trace.Pixel[50], (PixelPoint{321, 123}));
}

TEST_F(TraceValues, SmoothingCentresAWeightedWindowAndRepeatsTheEnds) {
    t.shell.smoothOn = true;
    m.Enh.SmoothPercent = 10;
    m.Plan.NumPoints = 101; // aperture 10 becomes 9, half 4
    Channel(1, "S21", "LinMag", "U");
    auto& sm = m.Trace.DispValuesSmooth;
    for (int p = 0; p <= 101; ++p) sm(1, p, 0) = -1;
    // Pixels start far from where points map, to see which points were plotted.
    auto& trace = g.st.Trace(0, kTraceData);
    for (int p = 1; p <= 101; ++p) trace.Pixel[p] = {-7, -7};

    for (int p = 1; p <= 8; ++p) PlotPoint(g, p, 0, p, "S21", kTraceData);
    for (int p = 1; p <= 101; ++p) ASSERT_EQ(sm(1, p, 0), -1.0f) << "nothing before the first window is full";
    PlotPoint(g, 9, 0, 9, "S21", kTraceData);
    for (int p = 1; p <= 5; ++p) EXPECT_FLOAT_EQ(sm(1, p, 0), 5.0f) << p; // symmetric weights on a ramp
    EXPECT_EQ(trace.Pixel[6], (PixelPoint{-7, -7})) << "point 6 waits for point 10";
    for (int p = 10; p <= 101; ++p) PlotPoint(g, p, 0, p, "S21", kTraceData);
    for (int p = 5; p <= 97; ++p) EXPECT_NEAR(sm(1, p, 0), p, 1e-4) << p;
    for (int p = 98; p <= 101; ++p) EXPECT_EQ(sm(1, p, 0), sm(1, 97, 0)) << p;
    for (int p = 1; p <= 101; ++p) ASSERT_NE(trace.Pixel[p].x, -7) << "every point drawn: " << p;
}

TEST_F(TraceValues, SmoothingWeightsAndApertures) {
    t.shell.smoothOn = true;
    Channel(1, "S21", "LinMag", "U");
    auto& sm = m.Trace.DispValuesSmooth;

    // 4 % of 51 points: two points of equal weight, centred on the earlier one.
    m.Enh.SmoothPercent = 4;
    m.Plan.NumPoints = 51;
    RampPass([](int p) { return double(p); });
    for (int p = 1; p <= 50; ++p) ASSERT_FLOAT_EQ(sm(1, p, 0), p + 0.5f) << p;
    EXPECT_EQ(sm(1, 51, 0), sm(1, 50, 0));

    // 1 % of 51 points: an aperture of one point, the values in single precision.
    m.Enh.SmoothPercent = 1;
    RampPass([](int p) { return 0.1 * p; });
    for (int p = 1; p <= 51; ++p) ASSERT_EQ(sm(1, p, 0), float(0.1 * p)) << p;

    // Weights of an aperture of 9 on a spike: 0.2, 0.4667, 0.7333, 1, 1, 1, 0.7333, 0.4667, 0.2.
    m.Enh.SmoothPercent = 10;
    m.Plan.NumPoints = 90; // 9 points
    RampPass([](int p) { return p == 20 ? 1.0 : 0.0; });
    const double w[9] = {0.2, 0.8 / 3 + 0.2, 1.6 / 3 + 0.2, 1, 1, 1, 1.6 / 3 + 0.2, 0.8 / 3 + 0.2, 0.2};
    double sum = 0;
    for (double x : w) sum += x;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(sm(1, 16 + k, 0), w[8 - k] / sum, 1e-6) << k;

    // A constant trace stays constant with the widest aperture (999 of 10001 points).
    m.Plan.NumPoints = 10001;
    RampPass([](int) { return 0.7; });
    for (int p = 1; p <= 10001; p += 250) ASSERT_NEAR(sm(1, p, 0), 0.7, 1e-6) << p;
}

TEST_F(TraceValues, SmoothingOnlyWhenSwitchedOnForSmoothedFormats) {
    m.Enh.SmoothPercent = 10;
    m.Plan.NumPoints = 101;
    auto& sm = m.Trace.DispValuesSmooth;
    struct Row {
        bool on;
        std::string format;
        bool smoothed;
    };
    for (const Row& r : {Row{false, "LinMag", false}, Row{true, "LinMag", true}, Row{true, "Smith", false},
                         Row{true, "Polar linear", false}, Row{true, "SWR", true}}) {
        SCOPED_TRACE(r.format);
        t.shell.smoothOn = r.on;
        Channel(1, "S11", r.format, "U");
        sm(1, 50, 0) = -1;
        for (int p = 1; p <= 101; ++p) PlotPoint(g, 0.25, 0, p, "S11", kTraceData);
        EXPECT_EQ(sm(1, 50, 0) != -1.0f, r.smoothed);
    }
}

class TimeDomainTrace : public TraceValues {
protected:
    TimeDomainTrace() {
        m.Plan.NumPoints = 512;
        m.Plan.StartFreq = m.Plan.StepFreq = 6e9 / 512;
        m.Plan.StopFreq = m.Plan.StartFreq + 511 * m.Plan.StepFreq;
        m.TD.TDMaxSpan = float((512 - 1) / (m.Plan.StopFreq - m.Plan.StartFreq) * 1e9);
        m.TD.TDStart = -5;
        m.TD.TDStep = 0.05;
        m.TD.TDTermination = "Res";
        m.TD.TDTermRes = 150; // dc reflection 0.5
        m.TD.TDWindow = "KaiserB";
        m.TD.KaiserOrder = 6;
        m.Run.SweepStatusText = "SWEEP ON";
        Channel(1, "S11", "TD", "U");
    }

    int Transforms() const {
        int n = 0;
        for (const auto& [panel, text] : t.shell.panelLog) n += panel == 5 && text == "Computing TD";
        return n;
    }
};

TEST_F(TimeDomainTrace, DelayedReflectionStepsAtItsRoundTripTime) {
    // A reflection of 0.5 behind a line of 2 ns round trip (0.3 m in air).
    LinearPhasePass("S11", 2e-9);
    // Display point i lies at -5 + (i - 1) x 0.05 ns.
    auto at = [&](double ns) { return Value(1, int(std::lround((ns + 5) / 0.05)) + 1); };
    EXPECT_NEAR(at(-2), 0, 0.02);
    EXPECT_NEAR(at(1), 0, 0.02);
    EXPECT_NEAR(at(3), 0.5, 0.02);
    EXPECT_NEAR(at(15), 0.5, 0.02);
    EXPECT_EQ(Trace(0).Value[100][0], Value(1, 100)) << "the trace is plotted at the last point";
    ASSERT_GE(t.shell.panelLog.size(), 2u);
    EXPECT_EQ(t.shell.panelLog.end()[-2], (std::pair<int, std::string>{5, "Computing TD"}));
    EXPECT_EQ(t.shell.panelLog.back(), (std::pair<int, std::string>{5, "SWEEP ON"}));

    Channel(1, "S11", "TD", "mU");
    LinearPhasePass("S11", 2e-9);
    EXPECT_NEAR(at(15), 500, 20);
}

TEST_F(TimeDomainTrace, FastSweepsTransformEverySecondPass) {
    struct Row {
        bool running;
        int bw;
        int transforms; // of four passes
    };
    for (const Row& r : {Row{true, 3, 2}, Row{true, 8, 4}, Row{false, 3, 4}}) {
        SCOPED_TRACE(r.bw);
        m.Run.SweepRunning = r.running;
        m.Enh.BWIndexReq = r.bw;
        t.shell.panelLog.clear();
        for (int pass = 0; pass < 4; ++pass) LinearPhasePass("S11", 1e-9);
        EXPECT_EQ(Transforms(), r.transforms);
    }
}

// Several time-domain channels sweeping fast: each is transformed on every second sweep, whatever
// the others do, so none keeps the picture from before the sweep until it stops.
TEST_F(TimeDomainTrace, EachChannelAlternatesOnItsOwn) {
    m.Run.SweepRunning = true;
    m.Enh.BWIndexReq = 3;
    m.Disp.DisplayLayout = "all";
    for (int c = 1; c <= 4; ++c)
        Channel(c, "S11", "TD", "U");
    std::array<int, 5> transformed{};
    for (int sweep = 0; sweep < 4; ++sweep) {
        for (int c = 1; c <= 4; ++c)
            m.Trace.DispValues(c, 1, 0) = kUnset;
        LinearPhasePass("S11", 1e-9);
        for (int c = 1; c <= 4; ++c)
            transformed[c] += Value(c, 1) != kUnset;
    }
    EXPECT_EQ(transformed, (std::array<int, 5>{0, 2, 2, 2, 2}));

    // The time domain moved to a channel that has not shown it yet is transformed at its first
    // sweep there, whatever the channel it left did on the sweep before.
    for (int c = 2; c <= 4; ++c)
        Channel(c, "S11", "LogMag", "dB");
    g.st.TDAlternate.fill(false);
    LinearPhasePass("S11", 1e-9);
    Channel(1, "S11", "LogMag", "dB");
    Channel(2, "S11", "TD", "U");
    t.shell.panelLog.clear();
    LinearPhasePass("S11", 1e-9);
    EXPECT_EQ(Transforms(), 1);
    LinearPhasePass("S11", 1e-9);
    EXPECT_EQ(Transforms(), 1);
}

// Two time-domain channels of one parameter, the second through memory math: computed together,
// each shows the step response of its own points, as when it is computed alone.
TEST_F(TimeDomainTrace, EachChannelTransformsItsOwnPoints) {
    Channel(3, "S11", "TD", "U");
    m.Disp.GraphSet[3].MemValid = true;
    m.Disp.GraphSet[3].MemParameter = "S11";
    for (int p = 1; p <= 512; ++p) m.Trace.MemData(3, p, 0) = 0.25, m.Trace.MemData(3, p, 1) = 0;
    m.Disp.DisplayMode = "Memory+";
    m.Disp.MemMathOp = "Plus";
    auto trace = [&](int channel) {
        std::vector<double> v;
        for (int p = 1; p <= 512; ++p) v.push_back(Value(channel, p));
        return v;
    };
    std::vector<double> alone[5];
    for (const auto& [layout, channel] : {std::pair{"one", 1}, std::pair{"three-four", 3}}) {
        m.Disp.DisplayLayout = layout;
        LinearPhasePass("S11", 2e-9);
        alone[channel] = trace(channel);
    }
    ASSERT_NE(alone[1], alone[3]);
    m.Disp.DisplayLayout = "all";
    LinearPhasePass("S11", 2e-9);
    EXPECT_EQ(trace(1), alone[1]);
    EXPECT_EQ(trace(3), alone[3]);
}

// The memory trace fed to a time-domain channel between its data passes, as the redraw feeds it:
// it is transformed on its own points whenever it comes, and neither the data's values nor their
// every-second-sweep rhythm move. Data: 0.5 behind 8 ns (0 at 5 ns); memory: 0.5 at the plane.
TEST_F(TimeDomainTrace, MemoryPointsKeepToTheirOwnTrace) {
    for (bool sweeping : {false, true}) {
        SCOPED_TRACE(sweeping ? "sweeping fast" : "stopped");
        m.Run.SweepRunning = sweeping;
        m.Enh.BWIndexReq = 3;
        g.st.TDAlternate.fill(false);
        g.st.Trace(0, kTraceMemory).Value[201] = {kUnset, kUnset};
        t.shell.panelLog.clear();
        LinearPhasePass("S11", 8e-9);
        for (int p = 1; p <= 512; ++p) PlotChannelPoint(g, 0.5, 0, p, "S11", kTraceMemory, 1);
        EXPECT_NEAR(Value(1, 201), 0, 0.02) << "data at 5 ns";
        EXPECT_NEAR(Trace(0, kTraceMemory).Value[201][0], 0.5, 0.02) << "memory at 5 ns";
        LinearPhasePass("S11", 8e-9);
        EXPECT_EQ(Transforms(), sweeping ? 2 : 3) << "the data's second pass is skipped while sweeping fast";
    }
}

TEST_F(TimeDomainTrace, OtherPointCountsStoreAndDrawNothing) {
    for (int32_t n : {1000, 10001}) {
        SCOPED_TRACE(n);
        m.Plan.NumPoints = n;
        m.Trace.DispValues(1, 1, 0) = kUnset;
        g.td.TDInRe.assign(g.td.TDInRe.size(), kUnset);
        LinearPhasePass("S11", 1e-9);
        EXPECT_EQ(Transforms(), 0);
        EXPECT_EQ(Value(1, 1), kUnset);
        for (double v : g.td.TDInRe) ASSERT_EQ(v, kUnset);
    }
}

// A whole pass at once must leave every channel as the same points one by one do: values,
// smoothing, group delay, pixels and each channel's time-domain input.
TEST_F(TimeDomainTrace, WholePassEqualsThePointsOneByOne) {
    t.shell.smoothOn = true;
    m.Enh.SmoothPercent = 5;
    m.Disp.DisplayMode = "Memory+";
    m.Disp.MemMathOp = "Subtract";
    Channel(1, "S11", "TD", "U");
    Channel(2, "S11", "Group Delay", "ns");
    Channel(3, "S21", "LogMag", "dB");
    Channel(4, "S11", "TD", "mU");
    m.Disp.GraphSet[4].MemValid = true;
    m.Disp.GraphSet[4].MemParameter = "S11";
    CVec data(m.Plan.NumPoints);
    for (int p = 1; p <= m.Plan.NumPoints; ++p) {
        const double f = m.Plan.StartFreq + (p - 1) * m.Plan.StepFreq;
        data[p - 1] = std::polar(0.4, -2 * std::numbers::pi * f * 1.5e-9);
        m.Trace.MemData(4, p, 0) = 0.1 * std::cos(p * 0.01);
        m.Trace.MemData(4, p, 1) = 0.05;
    }
    struct Snapshot {
        std::vector<double> values;
        std::vector<int32_t> pixels;
        bool operator==(const Snapshot&) const = default;
    };
    auto run = [&](bool whole) {
        for (int c = 1; c <= 4; ++c)
            for (int p = 0; p <= m.Plan.NumPoints; ++p)
                for (int plane = 0; plane < 2; ++plane) {
                    m.Trace.DispValues(c, p, plane) = kUnset;
                    m.Trace.DispValuesSmooth(c, p, plane) = float(kUnset);
                }
        for (auto& input : g.st.TDInput) input.assign(input.size(), kUnset);
        if (whole)
            PlotPoints(g, data, m.Plan.NumPoints, "S11", kTraceData);
        else
            for (int p = 1; p <= m.Plan.NumPoints; ++p)
                PlotPoint(g, data[p - 1].real(), data[p - 1].imag(), p, "S11", kTraceData);
        Snapshot s;
        for (int c = 1; c <= 4; ++c)
            for (int p = 1; p <= m.Plan.NumPoints; ++p) {
                s.values.insert(s.values.end(), {Value(c, p), m.Trace.DispValuesSmooth(c, p, 0),
                                                 Trace(c - 1).Value[p][0], Trace(c - 1).Value[p][1]});
                s.pixels.insert(s.pixels.end(), {Trace(c - 1).Pixel[p].x, Trace(c - 1).Pixel[p].y});
            }
        for (const auto& input : g.st.TDInput)
            for (size_t p = 1; p < input.size() && p <= size_t(m.Plan.NumPoints); ++p)
                s.values.insert(s.values.end(), {input[p].real(), input[p].imag()});
        s.values.push_back(g.st.GDPrevPhase[2]);
        return s;
    };
    for (const std::string layout : {"all", "one-two", "three-four", "none"}) {
        SCOPED_TRACE(layout);
        m.Disp.DisplayLayout = layout;
        const Snapshot one = run(false);
        EXPECT_TRUE(run(true) == one);
    }
    EXPECT_GT(Transforms(), 0) << "the time-domain channels were transformed";
}

TEST_F(GraphFixture, ServesTheEnginesPlotPointAndLimitTest) {
    t.s.SetGraph(&g);
    m.Disp.GraphSet[2].Parameter = "S21";
    m.Disp.GraphSet[2].Format = "LinMag";
    m.Disp.GraphSet[2].Units = "U";
    t.s.graph().PlotPoint(0.25, 0, 3, "S21", kTraceData, false);
    EXPECT_EQ(Value(2, 3), 0.25);

    m.Disp.GraphSet[2].LimitOn = true;
    m.Trace.LimitValues(2, 3, 0) = 0.2f;
    t.s.graph().LimitTest("S21");
    EXPECT_TRUE(m.Lim.LimitFail[2]);
}
