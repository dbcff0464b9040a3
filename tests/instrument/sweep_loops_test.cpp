/*
 * Tests the measurement loops MeasureS11, MeasureS11S21, MeasureS21 and MeasureAll against a
 * SweepRig virtual instrument. The Hook fakes wrap the graph, shell and dialogs so a test can act
 * from inside a loop's own calls (plotting a point, writing a status panel, showing a message),
 * the way window handlers run while a loop passes events. LoopKind bundles each loop with its
 * sweep command letters, a limit-set name and the calibration flags it needs. Start sets those
 * flags and runs the loop, and StopAt clears SweepRunning at a chosen point to play the STOP
 * button. The tests then read back the commands sent, the plots, the panel-5 history, the dialogs
 * shown and the run flags, covering normal ends, aborts, time-outs, trigger waits, pending
 * requests and refusals at set-up.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "instrument/instrument_settings.h"
#include "instrument/sweep_loops.h"
#include "instrument/sweep_rig.h"
#include "instrument/usb_link.h"

using namespace tam;

namespace {

// Fakes whose calls can act, as the window's handlers do while a loop pumps events.
struct HookGraph : test::FakeGraph {
    // Runs after the base has recorded the call, so plots.back() is the point just plotted.
    std::function<void(const test::PlotCall&)> onPlot;
    void PlotPoint(double re, double im, int point, const std::string& p, int trace, bool last) override {
        FakeGraph::PlotPoint(re, im, point, p, trace, last);
        if (onPlot)
            onPlot(plots.back());
    }
};

struct HookShell : test::FakeShell {
    std::function<void(int, const std::string&)> onPanel;
    // The hook sees the text only after the base has stored it, so a handler that reads the panel
    // sees the new text.
    void SetStatusPanel(int panel, const std::string& text) override {
        FakeShell::SetStatusPanel(panel, text);
        if (onPanel)
            onPanel(panel, text);
    }
};

// Forwards every dialog to ScriptedDialogs, whose shown list the tests inspect. Only MsgBox has a
// hook, and it fires before the scripted answer is returned.
struct HookDialogs : Dialogs {
    ScriptedDialogs inner;
    std::function<void(const std::string&)> onMessage;
    MsgResult MsgBox(const std::string& text, MsgButtons b, MsgIcon i, const std::string& title) override {
        if (onMessage)
            onMessage(text);
        return inner.MsgBox(text, b, i, title);
    }
    std::string InputBox(const std::string& p, const std::string& t, const std::string& d) override {
        return inner.InputBox(p, t, d);
    }
    std::string FileOpen(const std::string& t, const std::string& f, const std::string& i,
                         const std::string& n) override {
        return inner.FileOpen(t, f, i, n);
    }
    std::string FileSave(const std::string& t, const std::string& f, const std::string& i,
                         const std::string& n) override {
        return inner.FileSave(t, f, i, n);
    }
    std::optional<int32_t> ChooseColour(int32_t c) override { return inner.ChooseColour(c); }
    bool ChoosePrinter() override { return inner.ChoosePrinter(); }
};

using Loop = void (*)(Session&);

// Everything a test needs to run one loop like START: the function, the letters of its sweep
// command, a limit-set name and a function that switches on the calibration flags the loop
// requires.
struct LoopKind {
    const char* name;
    Loop run;
    const char* sweepCommand;
    const char* limitSet;
    void (*calibrate)(CalState&);
};

const LoopKind kS11{"MeasureS11", MeasureS11, "F", "S11", [](CalState& c) { c.CalOn = c.S11CalOn = true; }};
const LoopKind kS11S21{"MeasureS11S21", MeasureS11S21, "F", "S121",
                       [](CalState& c) { c.CalOn = c.S11S21CalOn = true; }};
const LoopKind kS21{"MeasureS21", MeasureS21, "F", "S21",
                    [](CalState& c) { c.CalOn = c.ThruCalDone = c.S21CalOn = true; }};
const LoopKind kAll{"MeasureAll", MeasureAll, "A", "ALL", [](CalState& c) { c.CalOn = c.FullCalOn = true; }};

// Tests that build their own SweepRig use that rig's fakes. The Hook fakes below serve only the
// fixture's own rig r.
class SweepLoops : public ::testing::Test {
  protected:
    test::SweepRig r;
    HookGraph graph;
    HookShell shell;
    HookDialogs dialogs;
    // s and m refer into r, which works only because r is declared and built before them.
    Session& s = r.s();
    DataModel& m = r.m();

    void SetUp() override {
        s.SetGraph(&graph);
        s.SetShell(&shell);
        s.SetDialogs(&dialogs);
        r.ts.clock.SetStepPerRead(1); // every reading of the clock lets a millisecond pass
        // Ten points per sweep. The plot counts below depend on it, for example three sweeps
        // giving 30 plots.
        r.Plan(10, 1e9, 1e8);
        r.vi.Dut = sim::Bandpass(1.5e9, 0.5e9);
        r.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
        m.Run.SweepStopped = false; // as START leaves it
        m.Run.SweepRunning = false;
    }

    // START's part for a loop: its calibration flag, then the loop.
    void Start(const LoopKind& k) {
        k.calibrate(m.Cal);
        m.Run.SweepStopped = false;
        k.run(s);
    }
    // Clears SweepRunning (STOP) at the given point of the given sweep (from 1).
    void StopAt(int sweep, int point, std::function<void()> also = {}) {
        // seen counts sweeps. A plot of point 1 starts a new sweep unless the plot before it was
        // also point 1, so a loop that plots several parameters per point counts once per sweep.
        // Since the base has already appended the call, plots[size - 2] is the previous plot.
        // Checking SweepRunning makes the stop and also() happen once.
        graph.onPlot = [=, this, seen = 0](const test::PlotCall& c) mutable {
            if (c.point == 1 && (graph.plots.size() == 1 || graph.plots[graph.plots.size() - 2].point != 1))
                ++seen;
            if (seen == sweep && c.point == point && m.Run.SweepRunning) {
                m.Run.SweepRunning = false;
                if (also)
                    also();
            }
        };
    }
    std::vector<std::string> Letters() const { return r.vi.CommandLetters(); }
    int Count(const std::string& letters) const {
        const auto l = Letters();
        return static_cast<int>(std::count(l.begin(), l.end(), letters));
    }
    // Consecutive repeats of the same text collapse, so the log keeps only the changes to panel 5.
    std::vector<std::string> Panel5() const {
        std::vector<std::string> v;
        for (const auto& [p, t] : shell.panelLog)
            if (p == 5 && (v.empty() || v.back() != t))
                v.push_back(t);
        return v;
    }
    // A sweep command the instrument takes without answering.
    void IgnoreSweeps(const char* letters, uint32_t* sentAt = nullptr) {
        // The first lambda gives the command no argument bytes. The handler only records the
        // clock, so no sweep starts and nothing is sent back.
        r.vi.AddCommand({letters, [](const sim::Bytes&) { return size_t{0}; },
                         [this, sentAt](sim::VirtualInstrument&, const sim::Bytes&) {
                             if (sentAt)
                                 *sentAt = r.Now();
                         }});
    }
};

TEST_F(SweepLoops, SweepsFollowEachOtherUntilStopThenTheEndSteps) {
    StopAt(3, 10);
    Start(kS11);
    // One Q before the sweeps, one F per sweep, and YN once as an end step.
    EXPECT_EQ(Letters(), (std::vector<std::string>{"Q", "F", "F", "F", "YN"}));
    EXPECT_EQ(graph.plots.size(), 30u);
    EXPECT_TRUE(m.Run.SweepStopped);
    EXPECT_FALSE(m.Run.SweepRunning);
    EXPECT_EQ(m.Run.SweepStatusText, "Sweep Off");
    EXPECT_EQ(Panel5(), (std::vector<std::string>{"SWEEP ON", "Sweep Off"}));
    EXPECT_EQ(graph.redraws, std::vector<bool>{true});
    // Once per sweep, three in all, while the stop steps run only once.
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "HideUpdating"), 3);
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "HideSweepStopping"), 1);
    EXPECT_TRUE(shell.timer1);
    EXPECT_TRUE(dialogs.inner.shown.empty());
    EXPECT_FALSE(m.Inst.NoResponse);
}

TEST_F(SweepLoops, StopWithDataInFlightAbortsTheInstrumentsSweep) {
    shell.timer4 = true;
    StopAt(1, 3);
    Start(kS11);
    // STOP came while the instrument was still sweeping, so the loop sent O and emptied the queue.
    EXPECT_EQ(Letters(), (std::vector<std::string>{"Q", "F", "O", "YN"}));
    EXPECT_EQ(graph.plots.back().point, 3);
    EXPECT_FALSE(shell.timer4);
    EXPECT_FALSE(r.vi.Sweeping());
    EXPECT_EQ(RxQueueCount(s), 0);
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "HideUpdating"),
              1); // the after-sweep steps, once
    EXPECT_EQ(Panel5().back(), "Sweep Off");
}

TEST_F(SweepLoops, StopWhileTheInstrumentIsSilentEndsAtTheTimeOutWithoutMessage) {
    // The instrument sends 3 of the 10 points and falls silent; STOP comes with the third.
    r.vi.Plan.resize(3);
    StopAt(1, 3);
    const uint32_t t0 = r.Now();
    Start(kS11);
    EXPECT_EQ(Letters(), (std::vector<std::string>{"Q", "F"})); // no abort, no rest point
    EXPECT_EQ(graph.plots.size(), 3u);
    EXPECT_TRUE(dialogs.inner.shown.empty());
    EXPECT_GE(r.Now() - t0, 250u * 6 + 10 * 10);
    EXPECT_TRUE(m.Inst.NoResponse);
    EXPECT_TRUE(m.Run.SweepStopped);
    EXPECT_EQ(Panel5().back(), "Sweep Off");
    // A timed-out loop skips the end redraw.
    EXPECT_TRUE(graph.redraws.empty());
}

TEST_F(SweepLoops, TriggerModesWaitWithoutTimeOutAndStopAbortsTheWait) {
    m.Enh.TriggerMode = m.Enh.TriggerModeReq = 1;
    r.vi.settings.TriggerMode = 1;
    // The first sweep waits 20 s for its edge, the second is stopped while it waits.
    int passes = 0;
    // The replaced F counts passes and sends nothing itself. The sweep it starts delivers its
    // points only after vi.Trigger(), as the single sweep of 10 plots shows.
    r.vi.AddCommand({"F", [](const sim::Bytes&) { return size_t{0}; },
                     [&](sim::VirtualInstrument& vi, const sim::Bytes&) {
                         vi.StartSweep(false);
                         ++passes;
                     }});
    bool triggered = false;
    const uint32_t t0 = r.Now();
    // On the first pass the clock runs 20 s before the edge comes, and the loop must still not
    // give up. On the second pass the wait is stopped, which must abort the instrument's sweep
    // with O and still end with YN.
    shell.onPanel = [&](int panel, const std::string& text) {
        if (panel == 5 && text == "Trig?" && !triggered && passes == 1) {
            // Let the wait last well beyond the time-out of 350 ms before the edge comes.
            while (r.Now() - t0 < 20000)
                r.ts.clock.Advance(1000);
            triggered = true;
            r.vi.Trigger();
        } else if (panel == 5 && text == "Trig?" && passes == 2) {
            r.ts.clock.Advance(30000);
            m.Run.SweepRunning = false;
        }
    };
    Start(kS11);
    EXPECT_EQ(Letters(), (std::vector<std::string>{"Q", "F", "F", "O", "YN"}));
    EXPECT_EQ(graph.plots.size(), 10u);
    // The streamed message is built only if the expectation fails, so front() is called only when
    // shown is non-empty.
    EXPECT_TRUE(dialogs.inner.shown.empty()) << dialogs.inner.shown.front().text;
    EXPECT_EQ(Panel5(), (std::vector<std::string>{"SWEEP ON", "Trig?", "SWEEP ON", "Trig?", "Sweep Off"}));
    EXPECT_FALSE(r.vi.Sweeping());
}

// Every pass without data in a trigger mode shows "Trig?", whatever a handler wrote to panel 5 while
// the loop passed events.
TEST_F(SweepLoops, EveryPassWaitingForTheTriggerShowsTrig) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // The loop passes events through Qt while it waits, so queued calls to tick run inside it.
    QCoreApplication app(argc, argv);
    m.Enh.TriggerMode = m.Enh.TriggerModeReq = 1;
    r.vi.settings.TriggerMode = 1;
    int pass = 0;
    std::string shownAtPass3;
    // Each tick queues the next one until pass 3. Pass 1 overwrites panel 5 as a handler might,
    // and pass 3 reads the panel and then releases the trigger.
    std::function<void()> tick = [&] {
        ++pass;
        if (pass == 1)
            shell.SetStatusPanel(5, "Computing TD");
        if (pass == 3) {
            shownAtPass3 = shell.StatusPanel(5);
            r.vi.Trigger();
        } else {
            QMetaObject::invokeMethod(&app, tick, Qt::QueuedConnection);
        }
    };
    QMetaObject::invokeMethod(&app, tick, Qt::QueuedConnection);
    StopAt(1, 10);
    Start(kS11);
    EXPECT_EQ(shownAtPass3, "Trig?");
    EXPECT_EQ(graph.plots.size(), 10u);
    // Runs whatever is still queued before app is destroyed.
    QCoreApplication::processEvents();
}

TEST_F(SweepLoops, TimeOutEndsTheLoopWithoutTheEndSteps) {
    struct Case {
        const LoopKind* kind;
        int bw;
        uint32_t timeout;
        const char* title;
        MsgIcon icon;
        int points;
    };
    // Each time-out is measured from sending the sweep command to showing the message, with 20 ms
    // allowed on top. The icon depends on the loop: Exclamation only for the S11 loop.
    const Case cases[] = {
        {&kS11, 0, 1010, "Measure S11", MsgIcon::Exclamation, 101},
        {&kS11, 10, 3510, "Measure S11", MsgIcon::Exclamation, 101},
        {&kS11S21, 2, 1510, "Measure S11+S21", MsgIcon::Critical, 101},
        {&kS21, 3, 1760, "Measure S21...", MsgIcon::Critical, 101},
        {&kAll, 6, 11500, "Measure All", MsgIcon::Critical, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind->name + std::string(" bw ") + std::to_string(c.bw));
        test::SweepRig rig;
        HookShell sh;
        HookDialogs dl;
        rig.s().SetShell(&sh);
        rig.s().SetDialogs(&dl);
        rig.ts.clock.SetStepPerRead(1);
        rig.Plan(c.points, 1e9, 1e6);
        rig.SetBandwidthIndex(c.bw);
        uint32_t sentAt = 0, shownAt = 0;
        // The replaced sweep command answers nothing and records when it was sent.
        rig.vi.AddCommand({c.kind->sweepCommand, [](const sim::Bytes&) { return size_t{0}; },
                           [&](sim::VirtualInstrument&, const sim::Bytes&) { sentAt = rig.Now(); }});
        // Bytes that arrive while the message is up: purged again, except by the S21 loop.
        dl.onMessage = [&](const std::string&) {
            shownAt = rig.Now();
            rig.vi.Reply({'*', '1', '2'});
        };
        c.kind->calibrate(rig.m().Cal);
        rig.m().Run.SweepStopped = false;
        c.kind->run(rig.s());
        ASSERT_EQ(dl.inner.shown.size(), 1u);
        EXPECT_EQ(dl.inner.shown[0].text, "No Response");
        EXPECT_EQ(dl.inner.shown[0].title, c.title);
        EXPECT_EQ(dl.inner.shown[0].icon, c.icon);
        EXPECT_GE(shownAt - sentAt, c.timeout);
        EXPECT_LE(shownAt - sentAt, c.timeout + 20);
        EXPECT_EQ(RxQueueCount(rig.s()), c.kind == &kS21 ? 3 : 0);
        EXPECT_TRUE(rig.m().Inst.NoResponse);
        EXPECT_FALSE(rig.m().Run.SweepRunning);
        EXPECT_TRUE(rig.m().Run.SweepStopped);
        EXPECT_EQ(sh.StatusPanel(5), "Sweep Off");
        const auto letters = rig.vi.CommandLetters();
        EXPECT_EQ(std::count(letters.begin(), letters.end(), "YN"), 0) << "no end steps after a time-out";
        // No loop presses STOP itself: the faces and trigger options stay as START left them.
        EXPECT_EQ(std::count(sh.events.begin(), sh.events.end(), "StopMeasurement"), 0);
    }
}

TEST_F(SweepLoops, APulledCableEndsInNoResponse) {
    // Four 32-byte records and 10 bytes of the fifth get out, so exactly four points are plotted.
    r.vi.UnplugAfterOutput(4 * 32 + 10); // within point 5 of the first sweep
    Start(kS11);
    ASSERT_FALSE(dialogs.inner.shown.empty());
    EXPECT_EQ(dialogs.inner.shown.back().text, "No Response");
    EXPECT_EQ(graph.plots.size(), 4u);
    EXPECT_TRUE(m.Run.SweepStopped);
    EXPECT_FALSE(m.Run.SweepRunning);
}

TEST_F(SweepLoops, PendingRequestsAreAppliedBetweenSweeps) {
    m.Plan.LevelMode = 0;
    m.Enh.AveragesPending = true;
    m.Enh.AverSetting = 4;
    shell.averOn = true;
    m.Lim.LimitAlarm = m.Lim.LimitsOn = true;
    m.Disp.DisplayMode = "Data+";
    r.ts.settings.holdOff = false;
    s.SetSettings(&r.ts.settings);
    // Requests made while sweep 1 runs; STOP during sweep 2.
    graph.onPlot = [&](const test::PlotCall& c) {
        if (graph.plots.size() == 2)
            RequestBandwidth(s, 3);
        if (graph.plots.size() == 15)
            m.Run.SweepRunning = false;
    };
    Start(kS11);
    const auto l = Letters();
    const auto first = std::find(l.begin(), l.end(), "F");
    const auto second = std::find(first + 1, l.end(), "F");
    const auto yw = std::find(l.begin(), l.end(), "YW");
    // Requests are applied only between sweeps, so the YW command lies between the two F commands.
    EXPECT_TRUE(first < yw && yw < second) << "the bandwidth goes out between the sweeps";
    EXPECT_EQ(m.Enh.BWIndex, 3);
    EXPECT_EQ(r.vi.settings.BWIndex, 3);
    EXPECT_FALSE(m.Enh.BWPending);
    EXPECT_EQ(m.Enh.NumAverages, 4);
    EXPECT_FALSE(m.Enh.AveragesPending);
    ASSERT_TRUE(m.MovAvObjects[0].has_value());
    // The pending average count is applied too, sizing the first averaging object to 4.
    EXPECT_EQ(m.MovAvObjects[0]->N(), 4);
    // One limit test per sweep.
    EXPECT_EQ(graph.limitTests, (std::vector<std::string>{"S11", "S11"}));
    EXPECT_EQ(graph.redraws, (std::vector<bool>{true, true, true})); // two trace-hold redraws and the end
}

TEST_F(SweepLoops, SetUpRefusalsReturnIdle) {
    enum class Fault { NoCalibration, SilentInstrument, NoPlanLoaded };
    struct Case {
        const LoopKind* kind;
        Fault fault;
        const char* text;
        const char* title;
        MsgIcon icon;
    };
    using F = Fault;
    const Case cases[] = {
        {&kS11, F::NoCalibration, "No Calibration", "Measure S11", MsgIcon::Exclamation},
        {&kS21, F::NoCalibration, "No Thru Calibration", "Measure S21.", MsgIcon::Exclamation},
        {&kAll, F::NoCalibration, "No Calibration", "Measure All", MsgIcon::Exclamation},
        {&kS11, F::SilentInstrument, "No Response", "Measure S11", MsgIcon::Exclamation},
        {&kS11S21, F::SilentInstrument, "No Response", "Measure S11+S21", MsgIcon::Critical},
        {&kS21, F::SilentInstrument, "No Response", "Measure S21..", MsgIcon::Critical},
        {&kAll, F::SilentInstrument, "No Response", "Measure All", MsgIcon::Critical},
        // No plan in the instrument (a failed or refused upload): START says so.
        {&kS11, F::NoPlanLoaded, "Sweep Not Set", "Measure S11", MsgIcon::Exclamation},
        {&kS11S21, F::NoPlanLoaded, "Sweep Not Set", "Measure S11+S21", MsgIcon::Exclamation},
        {&kS21, F::NoPlanLoaded, "Sweep Not Set", "Measure S21.", MsgIcon::Exclamation},
        {&kAll, F::NoPlanLoaded, "Sweep Not Set", "Measure All", MsgIcon::Exclamation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind->name + std::string(" ") + c.text);
        test::SweepRig rig;
        // Only the NoCalibration cases leave the loop's flags off.
        if (c.fault != F::NoCalibration)
            c.kind->calibrate(rig.m().Cal);
        if (c.fault == F::SilentInstrument)
            rig.vi.AliveReply = "Z"; // and nothing answers the reopen by model name
        if (c.fault == F::NoPlanLoaded)
            rig.m().Plan.SweepSet = false;
        rig.m().Run.SweepStopped = false;
        rig.m().Run.CalFormAfterSweep = true; // left for a normal end
        c.kind->run(rig.s());
        // A refusal must not consume a request that is meant for a normal end.
        EXPECT_TRUE(rig.m().Run.CalFormAfterSweep);
        EXPECT_EQ(std::count(rig.ts.shell.events.begin(), rig.ts.shell.events.end(), "ShowCalibration"), 0);
        ASSERT_EQ(rig.ts.dialogs.shown.size(), 1u);
        EXPECT_EQ(rig.ts.dialogs.shown[0].text, c.text);
        EXPECT_EQ(rig.ts.dialogs.shown[0].title, c.title);
        EXPECT_EQ(rig.ts.dialogs.shown[0].icon, c.icon);
        EXPECT_TRUE(rig.m().Run.SweepStopped);
        EXPECT_FALSE(rig.m().Run.SweepRunning);
        EXPECT_EQ(rig.ts.shell.StatusPanel(5), "Sweep Off");
        // Unlike a time-out, a refusal at set-up ends with the StopMeasurement step.
        EXPECT_EQ(rig.ts.shell.events.back(), "StopMeasurement");
        const auto letters = rig.vi.CommandLetters();
        EXPECT_EQ(std::count(letters.begin(), letters.end(), c.kind->sweepCommand), 0);
    }
}

TEST_F(SweepLoops, AfterANoResponseAtSetUpStartRunsAgain) {
    r.vi.AliveReply = "Z";
    // The alive check gets no answer, so no sweep command goes out.
    Start(kS11);
    EXPECT_EQ(Count("F"), 0);
    // Once the instrument answers again, the same START runs a full sweep.
    r.vi.AliveReply = "R";
    StopAt(1, 10);
    Start(kS11);
    EXPECT_EQ(Count("F"), 1);
    EXPECT_EQ(graph.plots.size(), 10u);
}

// A byte left queued by an earlier exchange is what the alive check reads first: not an answer, so
// the check opens by the model name, which no device carries: "No Response", the link left closed.
// The next START's first write recovers the link by its description, and the sweep runs.
TEST_F(SweepLoops, AByteLeftQueuedMeetsTheAliveCheck) {
    r.vi.Reply({'\x05'});
    Start(kS11);
    EXPECT_EQ(Letters(), (std::vector<std::string>{"Q"}));
    EXPECT_EQ(graph.plots.size(), 0u);
    ASSERT_EQ(dialogs.inner.shown.size(), 1u);
    EXPECT_EQ(dialogs.inner.shown[0].text, "No Response");
    EXPECT_TRUE(m.Inst.NoResponse);

    dialogs.inner.shown.clear();
    StopAt(1, 10);
    Start(kS11);
    EXPECT_EQ(Count("F"), 1);
    EXPECT_EQ(graph.plots.size(), 10u);
    EXPECT_TRUE(dialogs.inner.shown.empty());
}

TEST_F(SweepLoops, CalibrationButtonAndExitDuringASweepEndTheLoopNormally) {
    // The Calibration button: the dialog opens once the loop has ended.
    StopAt(1, 4, [this] { m.Run.CalFormAfterSweep = true; });
    Start(kS11S21);
    EXPECT_EQ(shell.events.back(), "ShowCalibration");
    EXPECT_FALSE(m.Run.CalFormAfterSweep);
    // Exit: the loop ends with its end steps and leaves the request for START, which shuts down.
    shell.events.clear();
    StopAt(1, 4, [this] { m.Run.ExitRequested = true; });
    Start(kS11S21);
    // The exit request is left set for START to act on.
    EXPECT_TRUE(m.Run.ExitRequested);
    EXPECT_TRUE(m.Run.SweepStopped);
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "ShowCalibration"), 0);
    EXPECT_EQ(Letters().back(), "YN");
}

// The instrument falls silent just as the Calibration button is pressed: the loop ends at its
// time-out without its end steps, and the request waits for the next normal end.
TEST_F(SweepLoops, CalibrationRequestOfASweepThatTimesOutWaitsForTheNextNormalEnd) {
    // With three points the sweep times out, as in the silent-instrument test above.
    r.vi.Plan.resize(3);
    StopAt(1, 3, [this] { m.Run.CalFormAfterSweep = true; });
    Start(kS11);
    EXPECT_TRUE(m.Inst.NoResponse); // the loop timed out
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "ShowCalibration"), 0);
    EXPECT_TRUE(m.Run.CalFormAfterSweep);

    // Restoring ten points lets the next sweep end normally, and only then does the calibration
    // dialog open.
    r.Plan(10, 1e9, 1e8);
    StopAt(1, 4);
    Start(kS11);
    EXPECT_EQ(Letters().back(), "YN"); // a normal end
    EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "ShowCalibration"), 1);
    EXPECT_FALSE(m.Run.CalFormAfterSweep);
}

TEST_F(SweepLoops, FullTwoPortLoopSettlesAfterYEAndFollowsTheCalibrationKind) {
    for (int bw : {5, 6}) {
        SCOPED_TRACE(bw);
        test::SweepRig rig;
        HookGraph g;
        rig.s().SetGraph(&g);
        rig.ts.clock.SetStepPerRead(1);
        rig.Plan(4, 1e9, 1e8);
        rig.SetBandwidthIndex(bw);
        rig.vi.Dut = sim::Bandpass(1.2e9, 0.5e9);
        rig.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
        // Both unknown-thru boxes are identity matrices.
        rig.UnknownThruTerms([](double) {
            return std::pair{sim::SParams{0, 1, 1, 0}, sim::SParams{0, 1, 1, 0}};
        });
        uint32_t yeAt = 0, aAt = 0;
        rig.vi.AddCommand({"YE", [](const sim::Bytes&) { return size_t{0}; },
                           [&](sim::VirtualInstrument&, const sim::Bytes&) { yeAt = rig.Now(); }});
        rig.vi.AddCommand({"A", [](const sim::Bytes&) { return size_t{0}; },
                           [&](sim::VirtualInstrument& vi, const sim::Bytes&) {
                               // Only the first A counts, so aAt - yeAt is the settling wait after
                               // YE.
                               if (!aAt)
                                   aAt = rig.Now();
                               // The calibration changes kind between the sweeps.
                               rig.m().Cal.UTCalOn = !rig.m().Cal.UTCalOn;
                               vi.StartSweep(true);
                           }});
        int sweeps = 0;
        g.onPlot = [&](const test::PlotCall& c) {
            // STOP comes at the last parameter of the last point of the second sweep.
            if (c.point == 4 && c.parameter == "S22" && ++sweeps == 2)
                rig.m().Run.SweepRunning = false;
        };
        kAll.calibrate(rig.m().Cal);
        rig.m().Run.SweepStopped = false;
        MeasureAll(rig.s());
        // The wait expected from YE to the first sweep: 1000 ms from bandwidth index 6 up, 350 ms
        // below, with 30 ms allowed on top.
        const uint32_t wait = bw >= 6 ? 1000 : 350;
        EXPECT_GE(aAt - yeAt, wait);
        EXPECT_LE(aAt - yeAt, wait + 30);
        EXPECT_EQ(rig.vi.CommandLetters(), (std::vector<std::string>{"Q", "YE", "A", "A", "YN"}));
        // Sweep 1 ran with the unknown-thru processor (whose identity boxes leave the raw values),
        // sweep 2 with the 12-term one (which removes the box).
        EXPECT_LT(std::abs(rig.m().Meas.S21[3] - rig.Device(3).S21), 2e-6);
        EXPECT_GE(rig.vi.link.Purges, 1);
    }
}

TEST_F(SweepLoops, AveragingObjectsOfEachLoopAreSizedAtTheStart) {
    // How many averaging objects each loop must size: one per measured parameter trace it keeps.
    const std::pair<const LoopKind*, int> cases[] = {{&kS11, 1}, {&kS11S21, 2}, {&kS21, 2}, {&kAll, 4}};
    for (auto [kind, objects] : cases) {
        SCOPED_TRACE(kind->name);
        test::SweepRig rig;
        HookGraph g;
        rig.s().SetGraph(&g);
        rig.ts.clock.SetStepPerRead(1);
        rig.Plan(3, 1e9, 1e8);
        rig.Box(sim::IdealErrorModel());
        rig.m().Enh.NumAverages = 3;
        g.onPlot = [&](const test::PlotCall& c) {
            if (c.point == 3)
                rig.m().Run.SweepRunning = false;
        };
        kind->calibrate(rig.m().Cal);
        rig.m().Run.SweepStopped = false;
        kind->run(rig.s());
        for (int i = 0; i < 4; ++i) {
            const auto& av = rig.m().MovAvObjects[static_cast<size_t>(i)];
            // Objects past the loop's count must stay empty or differ in size, and the ones in use
            // must match NumAverages and the plan's 3 points.
            EXPECT_EQ(av.has_value() && av->N() == 3 && av->Points() == 3, i < objects) << i;
        }
    }
}

} // namespace

TEST_F(SweepLoops, APlanDamagedByAWriteOutsideItIsUploadedAgainBeforeTheSweep) {
    // The plan must be uploaded again before the sweep starts.
    m.Plan.PlanReloadPending = true;
    StopAt(1, 3);
    Start(kS11);
    const auto l = Letters();
    const auto firstB = std::find(l.begin(), l.end(), "B");
    const auto firstF = std::find(l.begin(), l.end(), "F");
    ASSERT_NE(firstB, l.end());
    EXPECT_LT(firstB - l.begin(), firstF - l.begin());
    // The upload sends one B command per plan point.
    EXPECT_EQ(Count("B"), m.Plan.NumPoints);
    EXPECT_FALSE(m.Plan.PlanReloadPending);
    EXPECT_TRUE(m.Plan.SweepSet);
}
