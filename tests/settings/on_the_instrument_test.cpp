// The panels as a user meets them on the virtual instrument: a band-pass filter swept through S21,
// a peak search with a -3 dB band, and limit lines that fail the sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "graph/graph_module.h"
#include "graph/recording_canvas.h"
#include "instrument/sweep_loops.h"
#include "instrument/sweep_rig.h"
#include "settings/core/marker_limit_settings.h"
#include "settings/core/memory_engine.h"

namespace tam::test {
namespace {

// Ends the loop after the first full sweep, as STOP pressed during its last point would; or, with
// `lastParameter` set, once that parameter's last point of sweep number `sweeps` is plotted.
struct OneSweepGraph : GraphModule {
    using GraphModule::GraphModule;
    std::string lastParameter;
    int sweeps = 1, ended = 0;
    std::function<void()> beforeLimitTest;
    // With stopAt set, STOP is pressed once that point is plotted, after atStop has run.
    int stopAt = 0;
    std::function<void()> atStop;
    void PlotPoint(double re, double im, int point, const std::string& parameter, int trace,
                   bool last) override {
        GraphModule::PlotPoint(re, im, point, parameter, trace, last);
        if (stopAt && point == stopAt && trace == 0) {
            if (atStop)
                atStop();
            m.Run.SweepRunning = false;
            return;
        }
        if (point != m.Plan.NumPoints || trace != 0)
            return;
        if (lastParameter.empty() || (parameter == lastParameter && ++ended == sweeps))
            m.Run.SweepRunning = false;
    }
    void LimitTest(const std::string& set) override {
        if (beforeLimitTest)
            beforeLimitTest();
        GraphModule::LimitTest(set);
    }
};

class OnTheInstrument : public ::testing::Test {
  protected:
    void SetUp() override {
        r.s().SetGraph(&g);
        r.s().SetSettings(&panels);
        r.ts.clock.SetStepPerRead(1);
        m.Disp.DisplayLayout = "one";
        m.Disp.GridDivs = 10;
        auto& ch = m.Disp.GraphSet[1];
        ch.Parameter = "S21", ch.Format = "LogMag", ch.Active = true;
        r.Plan(201, 1e9, 5e6);
        r.vi.Dut = sim::Bandpass(1.5e9, 0.5e9);
        r.Box(WithoutSwitchTerms(sim::DefaultErrorModel()));
        m.Cal.CalOn = m.Cal.ThruCalDone = m.Cal.S21CalOn = true;
        g.RedrawGraphs(false);
    }
    void Sweep() {
        m.Run.SweepStopped = false;
        MeasureS21(r.s());
    }
    // One limit segment on a channel, shown with its alarm.
    void Limit(int channel, const char* start, const char* stop, const char* upper, const char* lower) {
        LimitPanel& p = panels.limits;
        p.SetCheck(ShowLimitsBox(channel), 1);
        p.SetCheck(37, 1);
        p.SetCheck(38, 1);
        const char* texts[] = {start, stop, upper, lower};
        for (int f = 0; f < 4; ++f)
            p.c.Text[SegmentText(channel, 1, f)] = texts[f];
        ASSERT_TRUE(p.TabApply(channel));
        p.ApplyAndClose();
    }
    double Freq(int point) const { return m.Plan.StartFreq + (point - 1) * m.Plan.StepFreq; }
    double Value(int point) const { return m.Trace.DispValues(1, point, 0); }
    // The data trace of the 201-point plans is drawn on the overlay.
    bool TraceDrawn() const {
        return std::any_of(pic.overlay.begin(), pic.overlay.end(), [&](const CanvasOp& o) {
            return o.kind == CanvasOp::Polyline && o.points.size() == 201;
        });
    }
    // In data of another plan the peak search finds nothing (marker 1 stays at point 50) and the
    // memory panel stores nothing of channel 1.
    void ExpectNothingTaken(MemoryEngine& memory) {
        MarkerPanel& markers = panels.markers;
        const std::string entry = markers.c.Text1;
        markers.PeakSearch();
        EXPECT_EQ(m.Mark.MarkerSettings[1].Point, 50) << "the filter's centre of 1.5 GHz found at 2 GHz";
        EXPECT_EQ(markers.c.Text1, entry);
        memory.c.Channel = 1;
        memory.StoreData();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(),
                  std::vector<std::string>{"The data were measured on another sweep plan. Run a sweep on the plan in force first."});
        EXPECT_FALSE(m.Disp.GraphSet[1].MemValid);
    }

    SweepRig r;
    DataModel& m = r.m();
    RecordingCanvas pic{1760, 745};
    OneSweepGraph g{r.s(), pic};
    MarkerLimitSettings panels{r.s(), &r.ts.settings};
};

TEST_F(OnTheInstrument, FindPutsAMinus3dBBandOnABandPassFilter) {
    Sweep();
    ASSERT_NEAR(Value(101), 0, 0.2) << "the filter's centre passes";
    MarkerPanel& p = panels.markers;
    p.SetCheck(9, 1);
    p.PeakSearch();
    const auto& rec = m.Mark.MarkerSettings;
    double peak = -1e9;
    for (int k = 1; k <= 201; ++k)
        peak = std::max(peak, Value(k));
    EXPECT_EQ(Value(rec[1].Point), peak);
    EXPECT_NEAR(Freq(rec[1].Point), 1.5e9, 50e6);
    // Both band markers lie on their side of the peak, within half a point's change of -3 dB.
    EXPECT_LT(rec[2].Point, rec[1].Point);
    EXPECT_GT(rec[3].Point, rec[1].Point);
    EXPECT_NEAR(Value(rec[2].Point) - peak, -3, 0.07);
    EXPECT_NEAR(Value(rec[3].Point) - peak, -3, 0.04);
    EXPECT_EQ(p.c.Text1, p.StimulusText(rec[3].Point, false));
    // The graph's own markers follow the records.
    EXPECT_EQ(g.st.Markers[0][2].Point, rec[3].Point);
    EXPECT_EQ(g.st.Markers[0][2].State, MarkerActive);
    EXPECT_EQ(g.st.Markers[0][1].State, MarkerRef);
}

TEST_F(OnTheInstrument, LimitsFailASweepAndPassOnceWidened) {
    // The pass band must stay above -1 dB: the filter's skirts break it.
    Limit(1, "1400", "1600", "10", "-1");
    Sweep();
    EXPECT_TRUE(m.Lim.LimitFailAny);
    EXPECT_TRUE(m.Lim.LimitFail[1]);

    // A passing limit clears it at the next sweep.
    Limit(1, "1400", "1600", "10", "-20");
    Sweep();
    EXPECT_FALSE(m.Lim.LimitFailAny);
}

// Channel 3 has limits, its graph shown or hidden by the layout: each sweep judges it on its own
// values, so a failure is reported while it lasts and no longer once it has gone.
TEST_F(OnTheInstrument, AHiddenChannelIsJudgedOnThisSweep) {
    auto& ch3 = m.Disp.GraphSet[3];
    ch3.Parameter = "S21", ch3.Format = "LogMag";
    Limit(3, "1400", "1600", "10", "-1");
    // The filter's skirts break the limit; a thru keeps it.
    const sim::DutModel filter = r.vi.Dut;
    const struct {
        const char* layout;
        bool filtered;
    } steps[] = {{"one", true}, {"one", false}, {"all", true}, {"one", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.layout) + (step.filtered ? " filter" : " thru"));
        m.Disp.DisplayLayout = step.layout;
        r.vi.Dut = step.filtered ? filter : sim::Thru();
        Sweep();
        EXPECT_EQ(m.Lim.LimitFail[3], step.filtered);
        EXPECT_EQ(r.ts.shell.panels[3], step.filtered ? "S21 fail, Ch  3" : "S21 Cal");
    }
}

// A short on port 1 shown in the time domain, and port 2's open on a hidden time-domain channel
// with limits (a pair that only a status file can bring, the display panel allowing one
// time-domain channel): while sweeping, each channel's step response is that of its own port. At
// a bandwidth that transforms every sweep, as the program's one rhythm of fast sweeps is not
// made for two of them.
TEST_F(OnTheInstrument, HiddenTimeDomainChannelKeepsToItsOwnPort) {
    const double f = 6e9 / 512;
    r.Plan(512, f, f);
    r.SetBandwidthIndex(8);
    m.Enh.BWIndexReq = 8;
    r.Box(WithoutSwitchTerms(sim::DefaultErrorModel()));
    m.Cal.FullCalOn = true;
    m.TD.TDMaxSpan = float(1e9 / f);
    m.TD.TDStart = -5, m.TD.TDStep = 0.05; // display point i at -5 + (i - 1) x 0.05 ns
    m.TD.TDWindow = "KaiserB", m.TD.KaiserOrder = 6;
    m.TD.TDTermination = "Auto";
    m.Disp.GraphSet[1].Parameter = "S11", m.Disp.GraphSet[1].Format = "TD", m.Disp.GraphSet[1].Units = "U";
    m.Disp.GraphSet[3].Parameter = "S22", m.Disp.GraphSet[3].Format = "TD", m.Disp.GraphSet[3].Units = "U";
    m.Disp.DisplayLayout = "one";
    // Channel 3 must stay between 0.5 and 1.5 from 10 ns (point 301) on.
    Limit(3, "3527.35", "6000", "1.5", "0.5");
    ASSERT_EQ(m.Trace.LimitValues(3, 301, 1), 0.5f);
    ASSERT_EQ(m.Trace.LimitValues(3, 300, 1), -1000.0f);
    r.vi.Dut = sim::Reflects(-1, 1);
    g.lastParameter = "S22";
    g.sweeps = 2;
    double during[5] = {};
    g.beforeLimitTest = [&] {
        for (int c : {1, 3})
            during[c] = m.Trace.DispValues(c, 401, 0); // 15 ns
    };
    m.Run.SweepStopped = false;
    MeasureAll(r.s());
    EXPECT_NEAR(during[1], -1, 0.02) << "the short";
    EXPECT_NEAR(during[3], 1, 0.02) << "the open";
    EXPECT_FALSE(m.Lim.LimitFailAny);
    EXPECT_EQ(r.ts.shell.panels[3], "12 Term Cal");
}

// A plan applied with the sweep stopped (1.5 to 2.5 GHz here) leaves the last sweep's data of 1 to
// 2 GHz in the arrays: the memory panel stores none of them, the peak search finds nothing in
// them, and the graph shows neither a trace nor a marker reading of them at the new plan's
// frequencies, until a sweep on that plan.
TEST_F(OnTheInstrument, DataOfAnotherPlanAreNeitherStoredNorShown) {
    m.Mark.MarkerPanelOn = true;
    m.Mark.MarkerSettings[1] = {true, false, true, 50};
    Sweep();
    g.RedrawGraphs(false);
    auto shown = [&](const std::string& text) {
        return std::any_of(pic.overlay.begin(), pic.overlay.end(),
                           [&](const CanvasOp& o) { return o.kind == CanvasOp::Text && o.text == text; });
    };
    ASSERT_TRUE(shown("1245.0000 MHz"));
    ASSERT_TRUE(TraceDrawn());

    r.Plan(201, 1.5e9, 5e6);
    r.Box(WithoutSwitchTerms(sim::DefaultErrorModel()));
    g.RedrawGraphs(true); // as the plan's Apply redraws
    EXPECT_FALSE(shown("1745.0000 MHz")) << "1245 MHz's reading at 1745 MHz";
    EXPECT_FALSE(TraceDrawn());
    MemoryEngine memory(r.s());
    memory.FormLoad();
    ExpectNothingTaken(memory);

    Sweep();
    g.RedrawGraphs(true);
    EXPECT_TRUE(shown("1745.0000 MHz"));
    EXPECT_TRUE(TraceDrawn());
    memory.StoreData();
    EXPECT_TRUE(m.Disp.GraphSet[1].MemValid);
    EXPECT_EQ(m.Trace.MemData(1, 101, 0), m.Meas.S21[100].real());
    MarkerPanel& markers = panels.markers;
    markers.PeakSearch();
    double peak = -1e9;
    for (int k = 1; k <= 201; ++k) peak = std::max(peak, Value(k));
    EXPECT_EQ(Value(m.Mark.MarkerSettings[1].Point), peak) << "found again in this plan's sweep";
}

// A first sweep on a new plan shows its points as they come; stopped part way, the trace holds
// the old plan's points beyond the stop, and is neither shown nor stored nor searched (the
// filter's centre of 1.5 GHz, measured at point 101 of the old plan, would be placed at 2 GHz)
// until a whole sweep on the plan.
TEST_F(OnTheInstrument, AFirstSweepStoppedPartWayIsNotThePlans) {
    m.Mark.MarkerPanelOn = true;
    m.Mark.MarkerSettings[1] = {true, false, true, 50};
    Sweep();
    r.Plan(201, 1.5e9, 5e6);
    r.Box(WithoutSwitchTerms(sim::DefaultErrorModel()));
    g.RedrawGraphs(true); // as the plan's Apply redraws
    bool drawnWhileSweeping = false;
    g.stopAt = 60;
    g.atStop = [&] {
        pic.Clear();
        g.RedrawOverlay();
        drawnWhileSweeping = TraceDrawn();
    };
    Sweep();
    EXPECT_TRUE(drawnWhileSweeping);
    EXPECT_FALSE(m.Run.SweepRunning);
    EXPECT_FALSE(TraceDrawn()) << "points 61 to 201 of 1 to 2 GHz at 1.3 to 2.5 GHz";
    MemoryEngine memory(r.s());
    memory.FormLoad();
    ExpectNothingTaken(memory);

    g.stopAt = 0;
    Sweep();
    EXPECT_TRUE(TraceDrawn());
    memory.StoreData();
    EXPECT_TRUE(m.Disp.GraphSet[1].MemValid);
}

} // namespace
} // namespace tam::test
