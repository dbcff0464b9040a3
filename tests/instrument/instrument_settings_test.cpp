/*
 * These tests drive the instrument setting routines against a simulated instrument. Each test
 * builds a SimRig, or an UploadRig where a loaded sweep is needed, then calls a routine and checks
 * the transcript, the acknowledgement queue, the data model fields and the fake UI's texts, panels
 * and timer1. Silent-instrument cases check the dialog each routine shows and that timer1 is left
 * off. The last test covers the order used during a sweep: requests only set pending state, then
 * ApplyPendingTriggerAndCWTime sends trigger and CW time, and ApplyPendingBandwidthAndLevel sends
 * bandwidth and level.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "instrument/instrument_settings.h"
#include "instrument/plan_upload.h"
#include "upload_rig.h"

using namespace tam;
using test::UploadRig;

namespace {

// Letters and arguments of the commands sent, as text.
std::vector<std::string> Sent(const sim::VirtualInstrument& vi) {
    std::vector<std::string> out;
    for (const auto& c : vi.Commands()) out.push_back(test::Str(c));
    return out;
}

// Builds a string in which each int becomes one byte, so zeros and bytes above 127 can be written
// without escapes.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

} // namespace

TEST(SetCWMode, TimeClampedToMicrosecondsAndShown) {
    struct Case {
        bool on;
        float ms;
        std::string bytes;
        float time;
        const char* text;
    };
    // Times go out in microseconds, high byte first. 0.3 ms is raised to 0.5 ms (500 = 0x01F4), 70
    // ms is held at 65 ms (65000 = 0xFDE8), and turning CW off stores 10 ms whatever time was
    // asked for.
    const Case cases[] = {
        {true, 0.3f, "Y6" + B({1, 0x01, 0xF4}), 0.5f, "0.5"},
        {true, 70, "Y6" + B({1, 0xFD, 0xE8}), 65, "65"},
        {true, 2.5f, "Y6" + B({1, 0x09, 0xC4}), 2.5f, "2.5"},
        {false, 3, "Y6" + B({0, 0x27, 0x10}), 10, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        test::SimRig r;
        // timer1 starts off, so the check below proves the routine restores the prior value rather
        // than turning it on.
        r.ts.shell.timer1 = false;
        SetCWMode(r.s(), c.on, c.ms);
        EXPECT_EQ(Sent(r.vi), std::vector<std::string>{c.bytes});
        EXPECT_EQ(RxQueueCount(r.s()), 0); // acknowledgement taken
        EXPECT_EQ(r.m().Plan.CWMode, c.on);
        EXPECT_EQ(r.m().Plan.CWTime, c.time);
        EXPECT_EQ(r.m().Plan.CWTimeReq, c.time);
        EXPECT_EQ(r.ts.calWindow.text7, c.text);
        EXPECT_EQ(r.ts.settings.text3, c.text);
        EXPECT_FALSE(r.ts.shell.timer1); // restored as it was
        EXPECT_EQ(r.vi.settings.CWOn, c.on);
    }
}

// Outside CW mode both calls send nothing. In CW mode, forcing sets 700 µs and restoring returns
// to the 4 ms setting, one command each, and the model time stays 4.
TEST(ForceCWTime, OnlyInCWModeAndRestoredAfter) {
    test::SimRig r;
    ForceCWTime(r.s());
    RestoreCWTime(r.s());
    EXPECT_TRUE(r.vi.Commands().empty());
    SetCWMode(r.s(), true, 4);
    r.vi.ClearTranscript();
    ForceCWTime(r.s());
    EXPECT_EQ(r.vi.settings.CWTimeUs, 700);
    RestoreCWTime(r.s());
    EXPECT_EQ(r.vi.settings.CWTimeUs, 4000);
    EXPECT_EQ(r.m().Plan.CWTime, 4.0f);
    EXPECT_EQ(r.vi.Commands().size(), 2u);
}

TEST(SendYNWord, RestPointTwoThirdsIntoThePlan) {
    struct Case {
        int points;
        bool cw;
        std::string bytes;
    };
    // The rest point is two thirds of the points in integer arithmetic, high byte first: 101 gives
    // 67, 2 gives 1, and 10001 gives 6667 (0x1A0B). CW mode always gives 1.
    const Case cases[] = {{101, false, "YN" + B({0, 67})}, {2, false, "YN" + B({0, 1})},
                          {10001, false, "YN" + B({0x1A, 0x0B})}, {101, true, "YN" + B({0, 1})}};
    for (const Case& c : cases) {
        test::SimRig r;
        r.m().Plan.SweepSet = true;
        r.m().Plan.NumPoints = c.points;
        r.m().Plan.CWMode = c.cw;
        SendYNWord(r.s());
        EXPECT_EQ(Sent(r.vi), std::vector<std::string>{c.bytes}) << c.points;
    }
    test::SimRig r;
    // Without a sweep plan, or with the instrument closed, no YN word is sent.
    SendYNWord(r.s()); // no plan: nothing
    r.m().Plan.SweepSet = true;
    r.m().Inst.InstrumentOpen = false;
    SendYNWord(r.s());
    EXPECT_TRUE(r.vi.Commands().empty());
}

TEST(SetTriggerMode, SendsTheRequestAndSelectsItsOption) {
    test::SimRig r;
    r.m().Enh.TriggerModeReq = 2;
    const uint32_t t0 = r.Now();
    SetTriggerMode(r.s());
    // An alive check "Q" goes out first, the receive and transmit queues are purged in that order,
    // and at least 20 units of rig time pass.
    EXPECT_EQ(Sent(r.vi), (std::vector<std::string>{"Q", "YT" + B({2})}));
    EXPECT_EQ(r.vi.link.Purges, 2); // receive, then transmit
    EXPECT_GE(r.Now() - t0, 20u);
    EXPECT_EQ(RxQueueCount(r.s()), 0);
    EXPECT_EQ(r.m().Enh.TriggerMode, 2);
    EXPECT_EQ(r.vi.settings.TriggerMode, 2);
    EXPECT_EQ(r.ts.shell.triggerOption, 2);
    EXPECT_TRUE(r.ts.shell.timer1);

    r.vi.ClearTranscript();
    r.vi.Silent = true;
    r.m().Enh.TriggerModeReq = 0;
    SetTriggerMode(r.s());
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "Trigger mode");
    EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Critical);
    // On no reply the critical dialog is shown and the accepted mode stays at 2, so the model
    // still differs from the new request.
    EXPECT_EQ(r.m().Enh.TriggerMode, 2); // the request stays pending
    EXPECT_FALSE(r.ts.shell.timer1);
}

TEST(SetBandwidth, IndexSegmentTableAndSettlingByFirmware) {
    struct Case {
        int req;
        const char* firmware;
        bool planSet;
        std::vector<std::string> sent;
        int bwIndex;
        const char* panel;
    };
    // seg is the segment command without its final byte; each case appends the bandwidth index it
    // expects.
    const std::string seg = std::string("W\x08\0\0\0\x01\0\x01\0\0\x65\0", 12);
    const Case cases[] = {
        {3, "1.6", false, {"Q", "YW" + B({3}), "V"}, 3, "BW: 15kHz"},
        {3, "1.7", false, {"Q", "YW" + B({3}), "V", "Yd" + B({9})}, 3, "BW: 15kHz"},
        {10, "3.0", true, {"Q", "YW" + B({10}), seg + B({10}), "V", "Yd" + B({9})}, 10, "BW: 10Hz"},
        {11, "3.0", true, {"Q", seg + B({5}), "V", "Yd" + B({9})}, 5, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.req);
        test::SimRig r;
        r.vi.FirmwareVersion = c.firmware;
        r.m().Enh.BWIndex = 5;
        r.m().Enh.BWIndexReq = c.req;
        r.m().Plan.ExtraSettle = 9;
        r.m().Plan.NumPoints = 101;
        r.m().Plan.SweepSet = c.planSet;
        r.ts.shell.SetStatusPanel(8, "before");
        SetBandwidth(r.s());
        EXPECT_EQ(Sent(r.vi), c.sent);
        EXPECT_EQ(RxQueueCount(r.s()), 0);
        EXPECT_EQ(r.m().Enh.BWIndex, c.bwIndex);
        EXPECT_EQ(r.ts.shell.StatusPanel(8), c.panel);
        // Firmware strings are compared as text, which orders "1.6" before "1.7" and "3.0" after
        // it; from 1.7 on, ExtraSettle 9 is sent with "Yd" and shown.
        EXPECT_EQ(r.ts.settings.text5, std::string(c.firmware) >= "1.7" ? "9" : "");
        EXPECT_TRUE(r.ts.shell.timer1);
    }
    test::SimRig r;
    r.vi.Silent = true;
    SetBandwidth(r.s());
    EXPECT_EQ(r.ts.dialogs.shown.at(0).title, "Set bandwidth");
    EXPECT_FALSE(r.ts.shell.timer1);
}

TEST(SetDirectionAndAveraging, BytesAndPanel) {
    test::SimRig r;
    SetDirection(r.s(), "Reverse");
    SetDirection(r.s(), "Forward");
    // Reverse sends "YM" and Forward sends "YL". With the instrument closed nothing more is sent,
    // so the count stays at 2.
    EXPECT_EQ(Sent(r.vi), (std::vector<std::string>{"YM", "YL"}));
    r.m().Inst.InstrumentOpen = false;
    SetDirection(r.s(), "Reverse");
    EXPECT_EQ(r.vi.Commands().size(), 2u);

    r.m().Enh.NumAverages = 16;
    r.m().Enh.AveragesPending = true;
    // Restarting turns averaging on, clears the pending flag and shows the average count in panel
    // 9.
    RestartAveraging(r.s());
    EXPECT_TRUE(r.m().Enh.AveragingOn);
    EXPECT_FALSE(r.m().Enh.AveragesPending);
    EXPECT_EQ(r.ts.shell.StatusPanel(9), "Averages: 16");
}

TEST(SettingRequests, DuringASweepTheyWaitForItsEnd) {
    UploadRig r;
    r.Plan(1e6, 3e9, 51);
    LoadFreqSweep(r.s());
    r.vi.ClearTranscript();
    r.m().Run.SweepStopped = false;
    r.m().Plan.CWMode = true;
    r.m().Plan.CWTime = 2;

    RequestBandwidth(r.s(), 4);
    r.m().Plan.TestLevel = -10;
    RequestPort1Level(r.s());
    RequestTriggerMode(r.s(), 1);
    RequestCWTime(r.s(), 5);
    // While the sweep runs, all four requests send nothing; bandwidth and level are only marked
    // pending.
    EXPECT_TRUE(r.vi.Commands().empty());
    EXPECT_TRUE(r.m().Enh.BWPending);
    EXPECT_TRUE(r.m().Enh.LevelPending);

    ApplyPendingTriggerAndCWTime(r.s());
    // 5 ms goes out as 5000 µs (0x1388), and the graph is redrawn once with true.
    EXPECT_EQ(Sent(r.vi), (std::vector<std::string>{"Q", "YT" + B({1}), "Y6" + B({1, 0x13, 0x88})}));
    EXPECT_EQ(r.m().Enh.TriggerMode, 1);
    EXPECT_EQ(r.vi.settings.CWTimeUs, 5000);
    EXPECT_EQ(r.ts.graph.redraws, std::vector<bool>{true});

    r.vi.ClearTranscript();
    ApplyPendingBandwidthAndLevel(r.s());
    const auto letters = r.vi.CommandLetters();
    ASSERT_GE(letters.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(letters.begin(), letters.begin() + 6),
              (std::vector<std::string>{"Q", "YW", "W", "V", "Yd", "Q"}));
    EXPECT_EQ(letters[6], "N");
    EXPECT_EQ(r.vi.settings.BWIndex, 4);
    EXPECT_FALSE(r.m().Enh.BWPending);
    EXPECT_FALSE(r.m().Enh.LevelPending);
    EXPECT_NEAR(20 * std::log10(r.vi.Plan[10].Amplitude), -10, 0.1);

    // Once stopped, requests go out at once.
    r.vi.ClearTranscript();
    r.m().Run.SweepStopped = true;
    RequestBandwidth(r.s(), 6);
    EXPECT_EQ(r.vi.settings.BWIndex, 6);
    EXPECT_FALSE(r.m().Enh.BWPending);
    ApplyPendingBandwidthAndLevel(r.s()); // nothing pending
    const auto after = r.vi.CommandLetters();
    EXPECT_EQ(std::count(after.begin(), after.end(), "YW"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "N"), 0);
}
