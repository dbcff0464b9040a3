/*
 * Drives a Form1Engine through a fixture that joins it to a simulated sweep rig, a view that
 * records what the window is asked to do, and a graph fake whose plot hook can act mid-sweep.
 * START runs the sweep loop inside the click, so a test stops it from within a chosen plot through
 * StopAt and makes its checks once the click returns. Checks read three things: command letters
 * from the virtual instrument's transcript, texts from the scripted dialogs, and the engine's
 * control state in e.c (faces, timers, panels, ticks). The state in DataModel m is shared by the
 * engine, the rig and each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <functional>

#include "app/core/form1_engine.h"
#include "instrument/instrument_settings.h"
#include "instrument/sweep_rig.h"
#include "instrument/usb_link.h"

using namespace tam;
using O = Form1Option;

namespace {

// The window side as the engine sees it, recording what it is asked to do.
struct RecordingView : Form1View {
    // Ordered log of view actions as strings. Coordinates are put into the text so a test can
    // compare whole sequences with one equality.
    std::vector<std::string> calls;
    // Every ShowForm request is logged with its modal flag, including requests for names that are
    // not registered.
    std::vector<std::pair<std::string, bool>> shown;
    // Names the view claims to hold; ShowForm and HasForm both answer from it. It stays empty
    // unless a test fills it, so ShowForm then answers false.
    std::set<std::string> registered;
    // The answer MarkerPanelClick gives. When true, the engine stops at the panel and does not go
    // on to EditScaleAtClick.
    bool panelClickHits = false;
    // Runs each time the engine publishes a control change, so a test can inspect e.c at that
    // moment. ControlsChanged itself is not logged in calls.
    std::function<void()> onChange;
    void ControlsChanged() override {
        if (onChange) onChange();
    }
    void RepaintUpdating() override { calls.push_back("RepaintUpdating"); }
    void Beep() override { calls.push_back("Beep"); }
    bool ShowForm(const std::string& name, bool modal) override {
        shown.push_back({name, modal});
        return registered.count(name) != 0;
    }
    void HideForm(const std::string& name) override { calls.push_back("Hide " + name); }
    bool HasForm(const std::string& name) const override { return registered.count(name) != 0; }
    // Receives coordinates already rounded to int16 by the engine; the picture test checks that
    // rounding through these strings.
    void GraphMouseDown(int16_t x, int16_t y) override {
        calls.push_back("Down " + std::to_string(x) + "," + std::to_string(y));
    }
    void GraphMouseMove(int16_t x, int16_t y) override {
        calls.push_back("Move " + std::to_string(x) + "," + std::to_string(y));
    }
    void GraphMouseUp() override { calls.push_back("Up"); }
    // std::to_string prints floats with six decimals, so 10.5 is logged as "10.500000"; the raw,
    // unrounded click position reaches the panel and the scale editor.
    bool MarkerPanelClick(float x, float y) override {
        calls.push_back("Panel " + std::to_string(x) + "," + std::to_string(y));
        return panelClickHits;
    }
    void EditScaleAtClick(float x, float y) override {
        calls.push_back("Edit " + std::to_string(x) + "," + std::to_string(y));
    }
    void ResetMarkersToData() override { calls.push_back("ResetMarkers"); }
    void ShutDown() override { calls.push_back("ShutDown"); }
};

// Fakes whose plots can act, as a click does while a loop processes events.
struct HookGraph : test::FakeGraph {
    std::function<void(const test::PlotCall&)> onPlot;
    // Records through FakeGraph first, so plots.back() passed to the hook is this very call.
    void PlotPoint(double re, double im, int point, const std::string& p, int trace, bool last) override {
        FakeGraph::PlotPoint(re, im, point, p, trace, last);
        if (onPlot) onPlot(plots.back());
    }
};

// Members are built in declaration order: the engine uses r.s() and view, which come before it,
// and m and dialogs are references into the rig.
class Form1EngineTest : public ::testing::Test {
protected:
    test::SweepRig r;
    RecordingView view;
    HookGraph graph;
    std::vector<int> exits;
    // The exit callback records each code instead of ending the process, so QueryUnload's exit can
    // be asserted.
    Form1Engine e{r.s(), view, [this](int code) { exits.push_back(code); }};
    DataModel& m = r.m();
    ScriptedDialogs& dialogs = r.ts.dialogs;

    void SetUp() override {
        // With the engine as shell, code reached through r.s() (SetTriggerMode, shell().SetTimer5,
        // SelectMainOption) calls back into this engine.
        r.s().SetShell(&e);
        r.s().SetGraph(&graph);
        r.ts.clock.SetStepPerRead(1);
        // The data model is reset before the tests' own settings, so the lines after it override
        // the defaults.
        InitGlobalsData(m, Profile::Program);
        m.Emb.SysZo = 50;
        r.SetBandwidthIndex(6);
        r.Plan(10, 1e9, 1e8);
        r.vi.Dut = sim::Bandpass(1.5e9, 0.5e9);
        r.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
        // Fills e.c.Faces with their idle colours. IdleFaces reads them with at(), which throws on
        // a missing key.
        e.ApplyButtonFaces();
    }
    // Clicks STOP during the given sweep (from 1), at its point `point`.
    void StopAt(int sweep, int point, std::function<void()> also = {}) {
        // The lambda owns its own `seen` counter, so each StopAt call starts counting sweeps
        // afresh. It replaces any hook set earlier.
        graph.onPlot = [=, this, seen = 0](const test::PlotCall& c) mutable {
            // A sweep is counted when a point-1 plot follows a plot that was not point 1, or is
            // the first plot, so several traces plotting point 1 in a row count once. Example:
            // points 1,1,2,…,10,1 give seen = 1, 1, …, then 2.
            if (c.point == 1 && (graph.plots.size() == 1 || graph.plots[graph.plots.size() - 2].point != 1)) ++seen;
            // The SweepRunning check keeps later plots at the same sweep and point from clicking
            // STOP again once it has taken effect. `also` runs before STOP.
            if (seen == sweep && c.point == point && m.Run.SweepRunning) {
                if (also) also();
                e.StopMeasurement_Click();
            }
        };
    }
    std::vector<std::string> Letters() const { return r.vi.CommandLetters(); }
    // Counts exact matches only, so "YE" and "Ye" are told apart and "A" does not match inside
    // "YE".
    int Count(const std::string& l) const {
        const auto v = Letters();
        return static_cast<int>(std::count(v.begin(), v.end(), l));
    }
    // The idle look: START in the button colour and STOP in the done colour. A running loop swaps
    // the two.
    bool IdleFaces() const {
        return e.c.Faces.at("StartMeasurement") == m.Col.ColButton &&
               e.c.Faces.at("StopMeasurement") == m.Col.DoneColour;
    }
    // With FullCalOn as the only detailed flag, the loop choice test shows START sends one "YE"
    // and then an "A" per sweep.
    void Full() { m.Cal.CalOn = m.Cal.FullCalOn = true; }
};

} // namespace

// ---- START and STOP ---------------------------------------------------------------------------

TEST_F(Form1EngineTest, StartWithoutCalibrationWarnsAndLeavesTheWindowIdle) {
    // With no calibration flag set, START refuses before any command is sent.
    e.StartMeasurement_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "No Calibration");
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(dialogs.shown[0].title, "Start Measurement");
    EXPECT_TRUE(m.Run.SweepStopped);
    EXPECT_TRUE(e.c.TriggerOptionsEnabled);
    EXPECT_TRUE(IdleFaces());
    // Timer4 is armed at 300 ms even though the start was refused.
    EXPECT_TRUE(e.c.Timers[4].Enabled);
    EXPECT_EQ(e.c.Timers[4].Interval, 300);
    EXPECT_TRUE(Letters().empty());
    // Timer4 left running sets nothing without a sweep.
    e.Timer4_Timer();
    EXPECT_FALSE(m.Run.RedrawDue);
}

TEST_F(Form1EngineTest, StartRunsTheFullLoopUntilStopAndEndsIdle) {
    Full();
    bool sawStarting = false;
    // Catches the first change in which the sweep is neither stopped nor running, which is the
    // setting-up phase, and checks that the faces are swapped and the trigger options are disabled
    // there.
    view.onChange = [&] {
        if (!m.Run.SweepStopped && !m.Run.SweepRunning && !sawStarting) {
            sawStarting = true;
            EXPECT_FALSE(e.c.TriggerOptionsEnabled);
            EXPECT_EQ(e.c.Faces.at("StartMeasurement"), m.Col.DoneColour);
            EXPECT_EQ(e.c.Faces.at("StopMeasurement"), m.Col.ColButton);
        }
    };
    // Stops at point 10 of the third sweep. One "YE" before the loop and one "A" per sweep give 1
    // and 3.
    StopAt(3, 10);
    e.StartMeasurement_Click();
    EXPECT_TRUE(sawStarting);
    EXPECT_EQ(Count("YE"), 1);
    EXPECT_EQ(Count("A"), 3);
    EXPECT_EQ(Count("F"), 0);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(m.Run.SweepStopped);
    EXPECT_FALSE(m.Run.SweepRunning);
    // Status panel 5 shows the sweep off once the loop has ended.
    EXPECT_EQ(e.c.Panels[5], "Sweep Off");
    EXPECT_TRUE(e.c.TriggerOptionsEnabled);
    EXPECT_TRUE(IdleFaces());
}

TEST_F(Form1EngineTest, LoopChoiceFollowsTheFirstCalibrationFlag) {
    struct Case {
        void (*cal)(CalState&);
        const char* sweep;
        const char* preSweep;
    };
    // Each case pairs a set of calibration flags with the sweep letter it expects and the
    // pre-sweep letter, if any.
    const Case cases[] = {
        {[](CalState& c) { c.CalOn = c.S11CalOn = c.FullCalOn = true; }, "F", nullptr},
        {[](CalState& c) { c.CalOn = c.ThruCalDone = c.S21CalOn = c.S11S21CalOn = true; }, "F", "Ye"},
        {[](CalState& c) { c.CalOn = c.S11S21CalOn = c.FullCalOn = true; }, "F", nullptr},
        {[](CalState& c) { c.CalOn = c.FullCalOn = true; }, "A", "YE"},
    };
    for (const Case& k : cases) {
        // The trace label joins the two letters, for example "FYe", so a failing case can be
        // identified.
        SCOPED_TRACE(k.sweep + std::string(k.preSweep ? k.preSweep : ""));
        r.vi.ClearTranscript();
        graph.plots.clear();
        // Clearing m.Cal keeps flags from the previous case from leaking into this one. Transcript
        // and plots are cleared for the same reason.
        m.Cal = {};
        k.cal(m.Cal);
        // A fresh StopAt restarts its sweep counter, so each case runs exactly one sweep up to
        // point 10.
        StopAt(1, 10);
        e.StartMeasurement_Click();
        EXPECT_EQ(Count(k.sweep), 1);
        // The "Ye" and "YE" counts are checked separately, because a wrong pre-sweep letter would
        // still send one command.
        EXPECT_EQ(Count("Ye"), std::string(k.preSweep ? k.preSweep : "") == "Ye" ? 1 : 0);
        EXPECT_EQ(Count("YE"), std::string(k.preSweep ? k.preSweep : "") == "YE" ? 1 : 0);
        EXPECT_TRUE(m.Run.SweepStopped);
    }
}

TEST_F(Form1EngineTest, StartWhileALoopRunsOrSetsUpDoesNothing) {
    Full();
    // The three refused states are setting up (not stopped, not running), running, and both flags
    // set. Only stopped-and-not-running lets START proceed.
    for (auto [stopped, running] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, true}}) {
        m.Run.SweepStopped = stopped;
        m.Run.SweepRunning = running;
        // Timer4 is cleared first, so an arming by this START would show as Enabled.
        e.c.Timers[4] = {};
        e.StartMeasurement_Click();
        EXPECT_TRUE(Letters().empty());
        EXPECT_FALSE(e.c.Timers[4].Enabled);
        EXPECT_TRUE(dialogs.shown.empty());
    }
    // Also from inside a running loop: a nested START starts no second loop.
    m.Run.SweepStopped = true, m.Run.SweepRunning = false;
    // A START clicked at point 5 of sweep 2, inside the loop, adds neither a second "YE" nor extra
    // sweeps: 2 "A" commands come from sweeps 1 and 2.
    StopAt(2, 5, [&] { e.StartMeasurement_Click(); });
    e.StartMeasurement_Click();
    EXPECT_EQ(Count("YE"), 1);
    EXPECT_EQ(Count("A"), 2);
}

TEST_F(Form1EngineTest, StartTakesTheInstrumentBackFromTheSignalGenerator) {
    m.Inst.SigGenActive = true;
    e.SetTimer(1, false, 10000);
    // No calibration is set here, yet START still clears the signal-generator flag and re-enables
    // Timer1.
    e.StartMeasurement_Click();
    EXPECT_FALSE(m.Inst.SigGenActive);
    EXPECT_TRUE(e.c.Timers[1].Enabled);
}

TEST_F(Form1EngineTest, StopTwiceDuringASweepAndStopWhenIdle) {
    // When idle: options enabled and faces recoloured; the notice is not touched, nothing sent.
    e.c.TriggerOptionsEnabled = false;
    e.c.UpdatingVisible = true;
    e.c.Faces["StartMeasurement"] = m.Col.DoneColour;
    e.StopMeasurement_Click();
    EXPECT_TRUE(e.c.TriggerOptionsEnabled);
    EXPECT_TRUE(IdleFaces());
    EXPECT_TRUE(e.c.UpdatingVisible);
    EXPECT_TRUE(Letters().empty());

    Full();
    // Sets the notice while sweep 2 runs, so the check below can show that the loop's STOP hides
    // it.
    StopAt(2, 10, [&] { e.c.UpdatingVisible = true; });
    // Wraps the StopAt hook. The check runs only on the plot where SweepRunning goes from true to
    // false, that is, right after the first STOP took effect.
    graph.onPlot = [this, inner = graph.onPlot, stops = 0](const test::PlotCall& c) mutable {
        const bool wasRunning = m.Run.SweepRunning;
        inner(c);
        if (wasRunning && !m.Run.SweepRunning) {
            EXPECT_FALSE(e.c.UpdatingVisible) << "STOP during a sweep hides the notice";
            // Copies the whole control state, so the second STOP can be shown to change neither
            // the faces nor the trigger options.
            const auto before = e.c;
            e.StopMeasurement_Click();
            EXPECT_EQ(e.c.Faces, before.Faces);
            EXPECT_EQ(e.c.TriggerOptionsEnabled, before.TriggerOptionsEnabled);
            ++stops;
        }
    };
    e.StartMeasurement_Click();
    // Two sweeps ran, each sending one "A".
    EXPECT_EQ(Count("A"), 2);
    EXPECT_EQ(Count("O"), 0) << "the loop, not STOP, talks to the instrument";
    EXPECT_TRUE(IdleFaces());
}

// A loop that times out returns without pressing STOP: the faces and the trigger options stay as
// START set them until STOP is pressed.
TEST_F(Form1EngineTest, FullLoopTimeOutLeavesFacesAndOptionsUntilStop) {
    Full();
    // Replaces the A command with handlers that do nothing; the test expects this to end in the
    // loop's No Response time-out.
    r.vi.AddCommand({"A", [](const sim::Bytes&) { return size_t{0}; }, [](sim::VirtualInstrument&, const sim::Bytes&) {}});
    e.StartMeasurement_Click();
    ASSERT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
    EXPECT_TRUE(m.Run.SweepStopped);
    EXPECT_EQ(e.c.Faces.at("StartMeasurement"), m.Col.DoneColour);
    EXPECT_EQ(e.c.Faces.at("StopMeasurement"), m.Col.ColButton);
    EXPECT_FALSE(e.c.TriggerOptionsEnabled);
    e.StopMeasurement_Click();
    EXPECT_TRUE(IdleFaces());
    EXPECT_TRUE(e.c.TriggerOptionsEnabled);
}

TEST_F(Form1EngineTest, StartWithTheInstrumentUnpluggedCanBePressedAgainOnceItIsBack) {
    Full();
    // With the link unplugged, the link shows its own advice first, so only the last dialog is
    // checked for No Response.
    r.vi.Unplug();
    e.StartMeasurement_Click();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().text, "No Response"); // after the link's own replug advice
    EXPECT_TRUE(m.Run.SweepStopped);
    EXPECT_FALSE(m.Run.SweepRunning);
    // The engine must be idle again for the second START to be accepted.
    EXPECT_TRUE(e.Idle());
    r.vi.Replug();
    // The transcript is cleared so the count below covers only the sweep after replugging.
    r.vi.ClearTranscript();
    StopAt(1, 10);
    e.StartMeasurement_Click();
    EXPECT_EQ(Count("A"), 1);
    EXPECT_TRUE(IdleFaces());
}

TEST_F(Form1EngineTest, ExitDuringASweepShutsDownWhenTheLoopReturns) {
    Full();
    // ExitRequested is set at point 3 of sweep 1, just before STOP, so shutdown can only come from
    // the code that runs once the loop returns.
    StopAt(1, 3, [&] { m.Run.ExitRequested = true; });
    e.StartMeasurement_Click();
    EXPECT_EQ(view.calls.back(), "ShutDown");
    // The shutting-down notice stays up until the program ends.
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "Hide ShuttingDown"), 0);
}

// ---- Timers -----------------------------------------------------------------------------------

TEST_F(Form1EngineTest, Timer1CountsSixtyTicksAtTenSecondsThenTicksEveryMinute) {
    e.SetTimer(1, true, 10000);
    // Ticks 1 to 59 keep the 10000 ms interval.
    for (int tick = 1; tick <= 59; ++tick) e.Timer1_Timer();
    EXPECT_EQ(m.Run.Timer1Ticks, 59);
    EXPECT_EQ(e.c.Timers[1].Interval, 10000);
    e.Timer1_Timer(); // the 60th tick is the last at 10 s
    EXPECT_EQ(m.Run.Timer1Ticks, 60);
    EXPECT_EQ(e.c.Timers[1].Interval, 60000);
    EXPECT_TRUE(e.c.Timers[1].Enabled);
    // Disabling and re-enabling does not reset the count. Tick 61 leaves Timer1Ticks at 60 and the
    // interval at one minute, so the count stops at 60.
    e.SetTimer1Enabled(false), e.SetTimer1Enabled(true), e.Timer1_Timer();
    EXPECT_EQ(m.Run.Timer1Ticks, 60);
    EXPECT_EQ(e.c.Timers[1].Interval, 60000);

    EXPECT_FALSE(m.Run.Timer1Flag);
    // Timer1Flag is raised only when the sweep is not stopped; the tick above, with the sweep
    // stopped, left it false.
    m.Run.SweepStopped = false;
    e.Timer1_Timer();
    EXPECT_TRUE(m.Run.Timer1Flag);
}

TEST_F(Form1EngineTest, Timer2RestoresTheCalibrationState) {
    struct Case {
        void (*set)(DataModel&);
        const char* panel;
    };
    const Case cases[] = {
        {[](DataModel&) {}, "UNCAL"},
        {[](DataModel& m) { m.Cal.KeepCal = true; }, "UNCAL?"},
        {[](DataModel& m) { m.Cal.S11CalOn = true; }, "S11 Cal"},
        {[](DataModel& m) { m.Cal.S21CalOn = m.Cal.FullCalOn = m.Cal.S11S21CalOn = true; }, "S11+S21 Cal"},
        // The flags overwrite in the order S21, S11, 12-term, S11+S21: the last one set wins.
        {[](DataModel& m) { m.Cal.S11CalOn = m.Cal.S21CalOn = true; }, "S11 Cal"},
        {[](DataModel& m) { m.Cal.S11CalOn = m.Cal.FullCalOn = true; }, "12 Term Cal"},
        {[](DataModel& m) { m.Cal.FullCalOn = m.Cal.UTCalOn = true; }, "12 Term Cal (U/T)"},
        {[](DataModel& m) { m.Cal.FullCalOn = m.Cal.UTCalOn = m.Cal.KeepCal = true; }, "12 Term Cal (U/T)?"},
        // Only a kept calibration marks it; a test level other than the calibration's does not.
        {[](DataModel& m) { m.Cal.FullCalOn = true, m.Plan.TestLevel = -10; }, "12 Term Cal"},
        {[](DataModel& m) { m.Cal.S21CalOn = true, m.Cal.KeepCal = true; }, "S21 Cal?"}, // no blank
    };
    // Worked case: with S21, 12-term and S11+S21 all set, S11+S21 is applied last, so the panel
    // reads "S11+S21 Cal".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // Levels are reset with the flags so a case's TestLevel change does not carry over.
        m.Cal = {}, m.Plan.TestLevel = 0, m.Plan.CalLevel = 0;
        c.set(m);
        e.SetTimer(2, false, 5000);
        // Panel 3 holds an overload notice for Timer2 to replace with the calibration text.
        e.SetStatusPanel(3, "Port 2 Overload!");
        e.StartTimer2();
        EXPECT_TRUE(e.Timer2Enabled());
        e.Timer2_Timer();
        EXPECT_EQ(e.c.Panels[3], c.panel);
        EXPECT_FALSE(e.Timer2Enabled());
        // The tick disables Timer2 but keeps the interval it was given.
        EXPECT_EQ(e.c.Timers[2].Interval, 5000);
    }
}

TEST_F(Form1EngineTest, Timers3And4ActOnlyWhileSweepingAndTimer5Blinks) {
    // With the sweep not running, neither timer logs a call or sets RedrawDue.
    e.Timer3_Timer(), e.Timer4_Timer();
    EXPECT_TRUE(view.calls.empty());
    EXPECT_FALSE(m.Run.RedrawDue);
    m.Run.SweepRunning = true;
    e.Timer3_Timer(), e.Timer4_Timer();
    // Running, the two ticks together produce exactly one Beep and raise RedrawDue.
    EXPECT_EQ(view.calls, std::vector<std::string>{"Beep"});
    EXPECT_TRUE(m.Run.RedrawDue);

    std::vector<int> blink;
    // Each Timer5 tick flips EditBlink; starting from the reset model the values go 1,0,1,0.
    for (int i = 0; i < 4; ++i) e.Timer5_Timer(), blink.push_back(m.Edit.EditBlink);
    EXPECT_EQ(blink, (std::vector<int>{1, 0, 1, 0}));

    // The graph's in-place editor runs Timer5 through the shell services.
    ShellServices& shell = r.s().shell();
    // SetTimer5 on the shell writes straight into e.c.Timers[5], both the enabled flag and the
    // interval.
    shell.SetTimer5(true, 300);
    EXPECT_TRUE(e.c.Timers[5].Enabled);
    EXPECT_EQ(e.c.Timers[5].Interval, 300);
    shell.SetTimer5(false, 300);
    EXPECT_FALSE(e.c.Timers[5].Enabled);
}

// ---- The graph picture --------------------------------------------------------------------------

TEST_F(Form1EngineTest, PictureEventsRoundHalvesToEvenAndRightClicksAskThePanelFirst) {
    struct Case {
        const char* event;
        int button;
        float x, y;
        bool panelHits;
        std::vector<std::string> calls;
    };
    // Rounding examples: 10.5 to 10, 11.5 to 12, 2.5 to 2, −0.5 to 0, 7.5 to 8, 8.5 to 8. Button 2
    // down asks the panel and only on a miss edits the scale. Button 4 down and button 2 up do
    // nothing. A move is passed on whatever the button.
    const Case cases[] = {
        {"down", 1, 10.5f, 11.5f, false, {"Down 10,12"}},
        {"down", 1, 2.5f, -0.5f, false, {"Down 2,0"}},
        {"down", 1, 3.4f, 3.6f, false, {"Down 3,4"}},
        {"down", 2, 10.5f, 20.25f, true, {"Panel 10.500000,20.250000"}},
        {"down", 2, 10.5f, 20.25f, false, {"Panel 10.500000,20.250000", "Edit 10.500000,20.250000"}},
        {"down", 4, 1, 1, false, {}},
        {"move", 0, 7.5f, 8.5f, false, {"Move 8,8"}},
        {"move", 3, 0.5f, 1.5f, false, {"Move 0,2"}},
        {"up", 1, 5, 5, false, {"Up"}},
        {"up", 2, 5, 5, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + std::to_string(c.button));
        view.calls.clear();
        view.panelClickHits = c.panelHits;
        // Only one of these three branches matches each case's event name.
        if (std::string(c.event) == "down") e.PicGraph_MouseDown(c.button, 0, c.x, c.y);
        if (std::string(c.event) == "move") e.PicGraph_MouseMove(c.button, 0, c.x, c.y);
        if (std::string(c.event) == "up") e.PicGraph_MouseUp(c.button, 0, c.x, c.y);
        EXPECT_EQ(view.calls, c.calls);
    }
    // The key handlers only store the key for the graph editor; the shift argument of KeyDown is
    // not checked here.
    e.PicGraph_KeyPress('7');
    e.PicGraph_KeyDown(37, 1);
    EXPECT_EQ(m.Edit.EditKeyAscii, '7');
    EXPECT_EQ(m.Edit.EditKeyCode, 37);
}

// ---- Window-opening handlers --------------------------------------------------------------------

TEST_F(Form1EngineTest, HandlersRefuseWithTheirMessageOrOpenTheirWindow) {
    struct Case {
        const char* name;
        void (*state)(DataModel&);
        void (Form1Engine::*click)();
        const char* text; // message expected, or null
        MsgIcon icon;
        const char* title;
        const char* form; // window expected, or null
        bool modal;
    };
    // Running with SweepStopped false is the state every "sweeping" refusal is checked against.
    auto sweeping = [](DataModel& m) { m.Run.SweepStopped = false, m.Run.SweepRunning = true; };
    auto idleSet = [](DataModel& m) { m.Plan.SweepSet = true; };
    const auto E = MsgIcon::Exclamation;
    // A null text with a form name means the window opens with no dialog. A null form means one
    // dialog is expected; a null text there checks only its icon and title.
    const Case cases[] = {
        {"kit", [](DataModel&) {}, &Form1Engine::CalKit_Click, nullptr, {}, "", "CalKitForm", false},
        {"load zo", [](DataModel& m) { m.Emb.ConvertZo = true; }, &Form1Engine::LoadMeasFile_Click,
         "Switch off System Zo Conversion (Enhancement) before loading data.", MsgIcon::Information, "Load Data",
         nullptr, false},
        {"load", [](DataModel&) {}, &Form1Engine::LoadMeasFile_Click, nullptr, {}, "", "LoadMeas", false},
        {"diag sweeping", sweeping, &Form1Engine::Diagnostics_Click, "Stop Measurement First", E, "Diagnostic Tests",
         nullptr, false},
        {"diag stopping", [](DataModel& m) { m.Run.SweepRunning = true, m.Plan.SweepSet = true; },
         &Form1Engine::Diagnostics_Click, "Stop Measurement First", E, "Diagnostic Tests", nullptr, false},
        {"diag no plan", [](DataModel&) {}, &Form1Engine::Diagnostics_Click, "Set Sweep First", E,
         "Diagnostic Tests", nullptr, false},
        {"diag", idleSet, &Form1Engine::Diagnostics_Click, nullptr, {}, "", "DiagnosticsTests", true},
        {"p1db sweeping", sweeping, &Form1Engine::P1dB_Click, "Stop Sweep First", E, "P1dB Test", nullptr, false},
        {"p1db uncal", [](DataModel& m) { m.Cal.S11CalOn = true; }, &Form1Engine::P1dB_Click, "No S21 Calibration",
         E, "P1dB Test", nullptr, false},
        {"p1db ut", [](DataModel& m) { m.Cal.FullCalOn = m.Cal.UTCalOn = true; }, &Form1Engine::P1dB_Click,
         "No S21 Calibration (Unknown Thru' cal not supported)", E, "P1dB Test", nullptr, false},
        {"p1db ut with s21", [](DataModel& m) { m.Cal.FullCalOn = m.Cal.UTCalOn = m.Cal.S21CalOn = true; },
         &Form1Engine::P1dB_Click, nullptr, {}, "", "P1dBForm", true},
        {"p1db full", [](DataModel& m) { m.Cal.FullCalOn = true; }, &Form1Engine::P1dB_Click, nullptr, {}, "",
         "P1dBForm", true},
        {"p1db both", [](DataModel& m) { m.Cal.S11S21CalOn = true; }, &Form1Engine::P1dB_Click, nullptr, {}, "",
         "P1dBForm", true},
        {"ampm sweeping", sweeping, &Form1Engine::AMtoPMConversion_Click, "Stop Sweep First", E, "AM to PM Test",
         nullptr, false},
        {"ampm ut", [](DataModel& m) { m.Cal.FullCalOn = m.Cal.UTCalOn = true; },
         &Form1Engine::AMtoPMConversion_Click, "No S21 Calibration", E, "AM to PM Test", nullptr, false},
        {"ampm s21", [](DataModel& m) { m.Cal.S21CalOn = true; }, &Form1Engine::AMtoPMConversion_Click, nullptr,
         {}, "", "AMtoPM", true},
        {"restore demo", [](DataModel& m) { m.Inst.DemoActive = true, m.Run.SweepRunning = true; },
         &Form1Engine::RestoreEEPROM_Click, "This function is not available in demo mode.", MsgIcon::None, "",
         nullptr, false},
        {"restore sweeping", sweeping, &Form1Engine::RestoreEEPROM_Click, "Stop Sweep First", E, "Restore EEPROM",
         nullptr, false},
        {"restore", [](DataModel&) {}, &Form1Engine::RestoreEEPROM_Click, nullptr, {}, "", "EepromRest", true},
        {"backup demo", [](DataModel& m) { m.Inst.DemoActive = true; }, &Form1Engine::SaveEEPROM_Click,
         "This function is not available in demo mode.", MsgIcon::None, "", nullptr, false},
        {"backup sweeping", sweeping, &Form1Engine::SaveEEPROM_Click, "Stop Sweep First", E, "BackUp EEPROM",
         nullptr, false},
        {"backup", [](DataModel&) {}, &Form1Engine::SaveEEPROM_Click, nullptr, {}, "", "EepromBk", true},
        {"hardware id sweeping", sweeping, &Form1Engine::HardwareID_Click, "Stop Sweep First", E,
         "VNA Hardware Info", nullptr, false},
        {"hardware id", [](DataModel& m) { m.Run.SweepStopped = true; }, &Form1Engine::HardwareID_Click, nullptr,
         {}, "", "HardwareInfo", false},
        {"hardware id demo", [](DataModel& m) { m.Run.SweepStopped = m.Inst.DemoActive = true; },
         &Form1Engine::HardwareID_Click, nullptr, {}, "", "HardwareInfo", false},
        {"about", [](DataModel&) {}, &Form1Engine::About_Click, nullptr, MsgIcon::Information, "VNA Control",
         nullptr, false},
    };
    // Each case runs the member-function pointer on a freshly initialised model, clearing
    // calibration and demo mode after the reset so no earlier case leaks in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitGlobalsData(m, Profile::Program);
        m.Cal = {}, m.Inst.DemoActive = false;
        c.state(m);
        dialogs.Clear();
        view.shown.clear();
        (e.*c.click)();
        if (c.form) {
            EXPECT_TRUE(dialogs.shown.empty());
            // Exactly one window is requested, with the expected modal flag.
            EXPECT_EQ(view.shown, (std::vector<std::pair<std::string, bool>>{{c.form, c.modal}}));
            continue;
        }
        EXPECT_TRUE(view.shown.empty());
        // Exactly one dialog is shown, and no window is requested.
        ASSERT_EQ(dialogs.shown.size(), 1u);
        if (c.text) { EXPECT_EQ(dialogs.shown[0].text, c.text); }
        EXPECT_EQ(dialogs.shown[0].icon, c.icon);
        EXPECT_EQ(dialogs.shown[0].title, c.title);
    }
}

TEST_F(Form1EngineTest, AboutNamesTheProgramAndTheDocumentsFolder) {
    test::TempDocs docs;
    // docs is created before the text is built, and the last segment is compared with its path.
    const std::string t = Form1Engine::AboutText();
    EXPECT_EQ(t.rfind("GT58-72-61 VNA Control\rV1.28 Aug 19\rTambrel ", 0), 0u);
    // Three carriage returns split the text into four lines; the last line is the documents
    // folder.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\r'), 3);
    // A trailing '/' is appended to the folder path only when it is missing.
    EXPECT_EQ(t.substr(t.rfind('\r') + 1), docs.path().back() == '/' ? docs.path() : docs.path() + "/");
}

TEST_F(Form1EngineTest, CompareDataNeedsTheFourParametersInMemoryInOrder) {
    const char* params[] = {"", "S11", "S21", "S12", "S22"};
    // Channels 1 to 4 get valid memories holding S11, S21, S12 and S22; params[0] only pads index
    // 0.
    for (int n = 1; n <= 4; ++n) m.Disp.GraphSet[n].MemValid = true, m.Disp.GraphSet[n].MemParameter = params[n];
    e.CompareData_Click();
    EXPECT_EQ(view.shown, (std::vector<std::pair<std::string, bool>>{{"CompareDataForm", false}}));

    // Channel 3 shows S12 but its memory came from S21.
    m.Disp.GraphSet[3].Parameter = "S12";
    m.Disp.GraphSet[3].MemParameter = "S21";
    e.CompareData_Click();
    m.Disp.GraphSet[3].MemParameter = "S12";
    m.Disp.GraphSet[4].MemValid = false;
    e.CompareData_Click();
    // Two refusals, each with the same text, and still only the first window request.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    for (const auto& d : dialogs.shown) {
        EXPECT_EQ(d.text, "This utility requires display 1 (top left) to be set to S11, display 2 (top right) to "
                          "S21, 3 to S12 and 4 to S22. Finally reload reference data to memory.");
        EXPECT_EQ(d.icon, MsgIcon::None);
        EXPECT_EQ(d.title, "");
    }
    EXPECT_EQ(view.shown.size(), 1u);
}

TEST_F(Form1EngineTest, MarkersAndLimitButtonsTakeTheDoneColour) {
    e.Cursors_Click();
    e.LimiLines_Click();
    EXPECT_EQ(e.c.Faces.at("Cursors"), m.Col.DoneColour);
    EXPECT_EQ(e.c.Faces.at("LimiLines"), m.Col.DoneColour);
    // Only the two buttons clicked take the done colour; SetCal keeps the button colour.
    EXPECT_EQ(e.c.Faces.at("SetCal"), m.Col.ColButton);
    EXPECT_EQ(view.shown,
              (std::vector<std::pair<std::string, bool>>{{"MarkersSet", false}, {"NewLimitsSet", false}}));
}

// ---- Options ----------------------------------------------------------------------------------

TEST_F(Form1EngineTest, DisplayModesNeedMemoryDataAndFallBackToData) {
    e.SelectOption(O::DisplayData);
    // The Data handler resets the markers and asks for one redraw with true.
    EXPECT_EQ(view.calls, std::vector<std::string>{"ResetMarkers"});
    EXPECT_EQ(graph.redraws, std::vector<bool>{true});
    view.calls.clear(), graph.redraws.clear();

    // Without memory data: the message, then back to "Data" with its handler.
    e.SelectOption(O::DisplayMem_Data);
    e.SelectOption(O::MemoryMath);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, "No Data in Memory");
    EXPECT_EQ(dialogs.shown[0].title, "Display Memory");
    EXPECT_EQ(dialogs.shown[1].text, "No Data in Memory");
    EXPECT_EQ(dialogs.shown[1].title, "Memory Math");
    EXPECT_EQ(dialogs.shown[1].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(e.c.IsTicked(O::DisplayData));
    EXPECT_FALSE(e.c.IsTicked(O::MemoryMath));
    EXPECT_EQ(m.Disp.DisplayMode, "Data");
    // Each refusal ran the Data handler, which gives one ResetMarkers per refusal, two in all.
    EXPECT_EQ(view.calls.size(), 2u) << "the Data handler ran after each refusal";

    // With memory data: Memory Math puts the markers back; Data and Memory keeps them.
    m.Disp.MemLoaded = true;
    view.calls.clear(), graph.redraws.clear();
    e.SelectOption(O::MemoryMath);
    // Memory Math sets mode "Memory+" and enables applying memory math; Data and Memory sets
    // "Data+" and disables it.
    EXPECT_EQ(m.Disp.DisplayMode, "Memory+");
    EXPECT_TRUE(e.ApplyMemoryMathEnabled());
    e.SelectOption(O::DisplayMem_Data);
    EXPECT_EQ(m.Disp.DisplayMode, "Data+");
    EXPECT_FALSE(e.ApplyMemoryMathEnabled());
    // Only Memory Math reset the markers; both selections redrew.
    EXPECT_EQ(view.calls, std::vector<std::string>{"ResetMarkers"});
    EXPECT_EQ(graph.redraws, (std::vector<bool>{true, true}));

    // An option already ticked runs nothing, also when another window selects it by name.
    e.SelectOption(O::DisplayMem_Data);
    // Selecting by name goes through the same rule: an option already ticked adds no redraw.
    r.s().shell().SelectMainOption("DisplayMem_Data");
    EXPECT_EQ(graph.redraws.size(), 2u);
    r.s().shell().SelectMainOption("MemoryMath");
    EXPECT_EQ(m.Disp.DisplayMode, "Memory+");
    r.s().shell().SelectMainOption("NoSuchOption");
    // The count of 3 comes from the MemoryMath selection; the unknown name added no redraw.
    EXPECT_EQ(graph.redraws.size(), 3u);
}

TEST_F(Form1EngineTest, AveragingAppliesAtOnceWhenStoppedAndAtTheSweepsEndOtherwise) {
    m.Enh.AverSetting = 8;
    e.SelectOption(O::AverOn);
    // While stopped, On applies AverSetting at once and writes it to panel 9.
    EXPECT_EQ(m.Enh.NumAverages, 8);
    EXPECT_EQ(e.c.Panels[9], "Averages: 8");
    e.SelectOption(O::AverOff);
    EXPECT_EQ(m.Enh.NumAverages, 1);
    EXPECT_EQ(e.c.Panels[9], "Averages: 1");
    EXPECT_FALSE(e.c.UpdatingVisible);

    // During a sweep: Off, then On before the sweep ends; On decides, the Off request stays set.
    m.Enh.AverSetting = 4;
    Full();
    bool shownDuringSweep = false;
    // Inside sweep 1 at point 5: On, Off, then On again. After the Off both pending flags are set.
    StopAt(1, 5, [&] {
        e.SelectOption(O::AverOn);
        e.SelectOption(O::AverOff);
        EXPECT_TRUE(m.Enh.AverOffPending && m.Enh.AveragesPending);
        e.SelectOption(O::AverOn);
        shownDuringSweep = e.c.UpdatingVisible;
    });
    e.StartMeasurement_Click();
    EXPECT_TRUE(shownDuringSweep);
    EXPECT_TRUE(dialogs.shown.empty());
    // At the sweep's end the pending On applies 4 averages and is cleared; the Off request stays
    // set and the notice is hidden again.
    EXPECT_EQ(m.Enh.NumAverages, 4);
    EXPECT_EQ(e.c.Panels[9], "Averages: 4");
    EXPECT_FALSE(m.Enh.AveragesPending);
    EXPECT_TRUE(m.Enh.AverOffPending);
    EXPECT_FALSE(e.c.UpdatingVisible);

    // On during a sweep with one average set: the message, and the change stays pending.
    m.Enh.AverSetting = 1;
    // Not stopped counts as sweeping for the averaging handlers.
    m.Run.SweepStopped = false;
    e.SelectOption(O::AverOff);
    e.c.UpdatingVisible = false;
    // With one average set, On during a sweep is refused and stays pending, and the notice stays
    // hidden.
    e.SelectOption(O::AverOn);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Averages currently set to 1");
    EXPECT_EQ(dialogs.shown[0].title, "Set Averages");
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(m.Enh.AveragesPending);
    EXPECT_FALSE(e.c.UpdatingVisible);
}

TEST_F(Form1EngineTest, TriggerOptionsActOnlyWhenStopped) {
    // Collects the mode byte of each three-character command starting with "YT", in the order
    // sent.
    auto yt = [&] {
        std::vector<int> modes;
        for (const auto& c : r.vi.Commands())
            if (c.size() == 3 && c[0] == 'Y' && c[1] == 'T') modes.push_back(c[2]);
        return modes;
    };
    e.SelectOption(O::PosTrigger);
    // A stopped trigger change sends the mode and stores it in both the model and the instrument's
    // settings.
    EXPECT_EQ(yt(), std::vector<int>{1});
    EXPECT_EQ(m.Enh.TriggerMode, 1);
    EXPECT_EQ(r.vi.settings.TriggerMode, 1);

    // Selected by the instrument settings from code: its handler sends the mode once more.
    m.Enh.TriggerModeReq = 2;
    SetTriggerMode(r.s());
    // SetTriggerMode sends mode 2, then ticks NegTrigger, whose handler sends 2 again, so the list
    // becomes {1, 2, 2}.
    EXPECT_EQ(yt(), (std::vector<int>{1, 2, 2}));
    EXPECT_TRUE(e.c.IsTicked(O::NegTrigger));

    // During a sweep the option is ticked but nothing is requested or sent.
    m.Run.SweepStopped = false;
    e.SelectOption(O::FreeRun);
    // While sweeping, FreeRun is ticked but sends nothing and leaves the requested mode at 2.
    EXPECT_EQ(yt().size(), 3u);
    EXPECT_EQ(m.Enh.TriggerModeReq, 2);

    // No answer: the message, and the mode stays.
    m.Run.SweepStopped = true;
    // A silent instrument makes the trigger change fail; the message's title names the trigger
    // mode and the stored mode stays 2.
    r.vi.Silent = true;
    e.SelectOption(O::ManTrigger);
    ASSERT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
    EXPECT_EQ(dialogs.shown[0].title, "Trigger mode");
    EXPECT_EQ(m.Enh.TriggerMode, 2);
}

TEST_F(Form1EngineTest, ManualSendsDOnlyInManualModeWithItsOptionTicked) {
    struct Case {
        int16_t mode;
        bool ticked;
        int sent;
    };
    for (const Case& c : {Case{4, true, 1}, Case{4, false, 0}, Case{1, true, 0}}) {
        r.vi.ClearTranscript();
        m.Enh.TriggerMode = c.mode;
        // Ticks are cleared, then exactly one option is ticked, indexed by its enum value.
        e.c.Ticked = {};
        e.c.Ticked[static_cast<int>(c.ticked ? O::ManTrigger : O::FreeRun)] = true;
        // The sweep is not stopped, which shows that D needs no stopped state; mode 4 and the
        // ManTrigger tick both decide.
        m.Run.SweepStopped = false; // also during a sweep
        e.ManTrigButton_Click();
        EXPECT_EQ(Count("D"), c.sent);
    }
}

// ---- Close request ----------------------------------------------------------------------------

TEST_F(Form1EngineTest, CloseAsksOutsideDemoModeAndEndsWithTheLinkClosed) {
    test::TempDocs docs;
    // The link is opened so the close count can show that only a confirmed exit closes it.
    ASSERT_EQ(OpenUSB(r.s(), kUSBDescription), "OK");
    const int closes = r.vi.link.Closes;
    // The first question is answered No and the second Yes.
    dialogs.msgAnswers = {MsgResult::No, MsgResult::Yes};
    // After No, QueryUnload returns true, with no exit recorded and the link still open.
    EXPECT_TRUE(e.QueryUnload());
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(r.vi.link.Closes, closes);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "This will exit the program without saving the current calibration. Continue? ");
    EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(dialogs.shown[0].title, "");

    // After Yes it returns false, exits with code 0, closes the link once, and writes no
    // DefCal.cal into the documents folder.
    EXPECT_FALSE(e.QueryUnload());
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(r.vi.link.Closes, closes + 1);
    EXPECT_FALSE(std::filesystem::exists(docs.path() + "/DefCal.cal"));

    m.Inst.DemoActive = true;
    dialogs.Clear();
    // In demo mode no question is asked and the exit goes ahead, so a second exit code is
    // recorded.
    EXPECT_FALSE(e.QueryUnload());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(exits.size(), 2u);
}
