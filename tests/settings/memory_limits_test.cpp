/*
 * Tests two engines. The memory engine copies a channel's live S-parameter sweep into trace
 * memory, selects the memory maths and erases memory; a max-hold check runs against the stored
 * memory. The limit-line engine snaps typed segments onto the sweep and writes per-point upper and
 * lower limits. Each rig initialises globals and loads its engine's form. The fakes record
 * dialogs, redraws, shell events and button faces, so the tests can show that refusals change
 * nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "graph/memory_hold.h"
#include "settings/core/limits_engine.h"
#include "settings/core/memory_engine.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {

// Channels 1 to 4 show S11, S21, S12, S22; the live data of point k are k + j, 10k, 20k, 30k.
struct MemoryRig {
    MemoryRig() {
        ts.s.InitGlobals();
        m().Plan.NumPoints = 5;
        const char* p[] = {"S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c)
            m().Disp.GraphSet[c].Parameter = p[c - 1];
        // Six samples are filled for a five-point plan, and memory point 6 holds -7, so the tests
        // can see that storing stops at the plan's last point.
        for (int k = 0; k < 6; ++k) {
            m().Meas.S11[k] = {double(k), 1}, m().Meas.S21[k] = {10.0 * k, 0};
            m().Meas.S12[k] = {20.0 * k, 0}, m().Meas.S22[k] = {30.0 * k, 0};
        }
        m().Trace.MemData(1, 6, 0) = -7; // beyond the plan
        eng.FormLoad();
    }
    DataModel& m() { return ts.m(); }
    test::TestSession ts;
    MemoryEngine eng{ts.s};
};

TEST(MemoryPanel, StoreEraseAndMath) {
    struct Row {
        const char* name;
        int channel, math;
        std::string opBefore;
        std::vector<int> stored; // channels that hold a memory afterwards
        std::string opAfter;
        bool refused;
    };
    // Channel 0 selects none and is refused with a message; channel 5 stores all four channels.
    // Math 0 keeps the current operation, and math 2 selects Subtract.
    const Row rows[] = {
        {"NoChannel", 0, 2, "", {}, "", true},
        {"OneChannelNoMath", 2, 0, "Divide", {2}, "Divide", false},
        {"AllWithSubtract", 5, 2, "", {1, 2, 3, 4}, "Subtract", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MemoryRig t;
        t.m().Disp.MemMathOp = r.opBefore;
        t.eng.c.Channel = r.channel, t.eng.c.Math = r.math;
        t.eng.StoreData();
        EXPECT_EQ(t.ts.dialogs.MessageTexts(),
                  r.refused ? std::vector<std::string>{"No Channel Selected."} : std::vector<std::string>{});
        EXPECT_EQ(t.m().Disp.MemMathOp, r.opAfter);
        EXPECT_EQ(t.m().Disp.MemLoaded, !r.refused);
        EXPECT_EQ(t.ts.graph.redraws.size(), r.refused ? 0u : 1u);
        for (int c = 1; c <= 4; ++c) {
            const bool stored = std::find(r.stored.begin(), r.stored.end(), c) != r.stored.end();
            const auto& ch = t.m().Disp.GraphSet[c];
            EXPECT_EQ(ch.MemValid, stored) << c;
            if (!stored)
                continue;
            EXPECT_EQ(ch.MemParameter, ch.Parameter);
            // Channel c's live values are this scale times the index. Memory point p holds index p
            // - 1, and S11's imaginary part of 1 is kept.
            const double scale = c == 1 ? 1 : 10.0 * (c - 1);
            EXPECT_EQ(t.m().Trace.MemData(c, 5, 0), 4 * scale) << "point 5 holds index 4";
            EXPECT_EQ(t.m().Trace.MemData(c, 1, 1), c == 1 ? 1 : 0);
        }
        EXPECT_EQ(t.m().Trace.MemData(1, 6, 0), -7);
    }
    MemoryRig t;
    t.eng.c.Channel = 1;
    t.eng.StoreData();
    // Math option 3 selects Divide.
    t.eng.MathClick(3);
    EXPECT_EQ(t.m().Disp.MemMathOp, "Divide");
    t.eng.c.Hold = TraceHold::Max;
    // Erasing clears the loaded and valid flags, resets the hold to Off and asks the shell for
    // DisplayData.
    t.eng.EraseAll();
    EXPECT_FALSE(t.m().Disp.MemLoaded);
    EXPECT_FALSE(t.m().Disp.GraphSet[1].MemValid);
    EXPECT_EQ(t.m().Trace.MemData(1, 5, 0), 4) << "erasing leaves the values";
    EXPECT_EQ(t.ts.shell.events.back(), "DisplayData");
    EXPECT_EQ(t.eng.c.Hold, TraceHold::Off);
    t.m().Col.ColButton = 77;
    // Close paints the SetMemory button in the ColButton colour.
    t.eng.Close();
    EXPECT_EQ(t.ts.shell.buttonFaces["SetMemory"], 77);
}

TEST(MemoryPanel, MaxHoldOverThreeSweepsKeepsTheRunningMaximum) {
    MemoryRig t;
    t.ts.settings.holdMax = true;
    t.m().Disp.GraphSet[2].Format = "LogMag";
    t.eng.c.Channel = 2;
    t.eng.StoreData();
    const double sweeps[3][5] = {{5, 1, 9, 0.5, 2}, {1, 8, 1, 0.1, 3}, {2, 2, 2, 0.7, 1}};
    // Each sweep writes real parts only, and HoldTest decides per point whether the live value
    // replaces memory. Worked: point 1 starts at 0 and ends at max(0, 5, 1, 2) = 5, while point 3
    // stays at 20 because no sweep exceeds it.
    for (const auto& sweep : sweeps) {
        for (int k = 0; k < 5; ++k)
            t.m().Meas.S21[k] = sweep[k];
        for (int p = 1; p <= 5; ++p)
            if (HoldTest(t.ts.s, p, "S21", "LogMag", t.m().Trace.MemData(2, p, 0),
                         t.m().Trace.MemData(2, p, 1))) {
                t.m().Trace.MemData(2, p, 0) = t.m().Meas.S21[p - 1].real();
                t.m().Trace.MemData(2, p, 1) = t.m().Meas.S21[p - 1].imag();
            }
    }
    // The memory stored before the sweeps is S21 = 10 * index.
    const double stored[5] = {0, 10, 20, 30, 40};
    for (int p = 1; p <= 5; ++p) {
        double want = stored[p - 1];
        for (const auto& sweep : sweeps)
            want = std::max(want, sweep[p - 1]);
        EXPECT_EQ(t.m().Trace.MemData(2, p, 0), want) << p;
    }
}

// ---- Legacy limit window ----

struct LimitsRig {
    LimitsRig() {
        ts.s.InitGlobals();
        auto& p = ts.m().Plan;
        p.NumPoints = 101, p.StartFreq = 300e3, p.StepFreq = 59.997e6, p.StopFreq = 300e3 + 100 * 59.997e6;
        ts.m().Disp.ActiveChannel = 1;
        eng.FormLoad();
    }
    void Segment(int k, const char* start, const char* stop, const char* up, const char* low,
                 std::vector<int> chans) {
        // Segment k uses text boxes 4k - 3 to 4k for start, stop, upper and lower, so segment 4
        // starts at box 13. kSegmentChecks maps a segment and a channel to a check box.
        const int t = 4 * (k - 1) + 1;
        eng.c.Text[t] = start, eng.c.Text[t + 1] = stop, eng.c.Text[t + 2] = up, eng.c.Text[t + 3] = low;
        for (int ch : chans)
            eng.c.Check[kSegmentChecks[k][ch - 1]] = true;
    }
    float Upper(int ch, int p) { return ts.m().Trace.LimitValues(ch, p, 0); }
    float Lower(int ch, int p) { return ts.m().Trace.LimitValues(ch, p, 1); }
    test::TestSession ts;
    LimitsEngine eng{ts.s};
};

TEST(LimitsSetApply, SegmentsSnapOntoTheSweepAndLaterOnesOverwrite) {
    LimitsRig r;
    // Box 5 is "Show Limits".
    r.eng.c.Check[5] = true;
    // 400 MHz is 6.66 steps in and snaps down to point 7 (360.2820 MHz); 1000 MHz is 16.66 steps
    // and snaps to point 17 (960.2520 MHz).
    r.Segment(1, "400", "1000", "-1", "-30", {1, 3});
    // 600 MHz is 9.995 steps in, so this segment covers point 10 only and overwrites segment 1
    // there on channel 3.
    r.Segment(3, "600", "600", "5", "4", {3});
    EXPECT_TRUE(r.eng.Apply());
    EXPECT_TRUE(r.ts.dialogs.MessageTexts().empty());
    EXPECT_EQ(r.eng.c.Text[1], "360.2820") << "point 7";
    EXPECT_EQ(r.eng.c.Text[2], "960.2520") << "point 17";
    // Points outside every segment carry an upper limit of 100000.
    EXPECT_EQ(r.Upper(1, 6), 100000);
    EXPECT_EQ(r.Upper(1, 7), -1);
    EXPECT_EQ(r.Lower(1, 17), -30);
    EXPECT_EQ(r.Upper(1, 18), 100000);
    EXPECT_EQ(r.Upper(3, 10), 5) << "the single point of segment 3";
    EXPECT_EQ(r.Upper(3, 11), -1);
    EXPECT_TRUE(r.ts.m().Disp.GraphSet[3].LimitOn);
    EXPECT_FALSE(r.ts.m().Disp.GraphSet[2].LimitOn);
    EXPECT_TRUE(r.ts.m().Lim.LimitsOn);
    EXPECT_EQ(r.ts.graph.redraws.size(), 1u);
    // "Show Limits" unticked removes every limit and switches them off.
    r.eng.c.Check[5] = false;
    EXPECT_TRUE(r.eng.Apply());
    EXPECT_EQ(r.Upper(1, 7), 100000);
    EXPECT_FALSE(r.ts.m().Disp.GraphSet[1].LimitOn);
    EXPECT_FALSE(r.ts.m().Lim.LimitsOn);
}

// A refusal changes no limit: every segment is checked before any limit is reset or written, so
// the limits in force (here one of the six-segment window) stay as drawn and tested, with the
// limit-line switch as it was and nothing redrawn.
TEST(LimitsSetApply, RefusalsLeaveTheLimitsInForce) {
    struct Row {
        const char* name;
        std::function<void(LimitsRig&)> enter;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"DesignTexts", [](auto& r) { r.eng.c.Check[6] = true; }, "Seg 2: Invalid Start Freq"},
        {"StopBeforeStart", [](auto& r) { r.Segment(2, "500", "400", "1", "0", {1}); },
         "Seg 2: Stop Freq must be > Start Freq"},
        {"StopBeyondSweep", [](auto& r) { r.Segment(3, "500", "7000", "1", "0", {1}); }, "Invalid StopFreq"},
        {"EmptyLimit", [](auto& r) { r.Segment(4, "500", "600", "", "0", {4}); }, "Invalid Limit Value(s)"},
        {"EqualLimits", [](auto& r) { r.Segment(2, "500", "600", "3", "3", {4}); },
         "Invalid Limit Values(s)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LimitsRig r;
        r.ts.m().Trace.LimitValues(1, 50, 0) = 7; // from the six-segment window
        r.ts.m().Disp.GraphSet[1].LimitOn = true;
        r.ts.m().Lim.LimitsOn = true;
        r.eng.c.Check[5] = true;
        r.Segment(1, "100", "200", "9", "1", {2}); // a sound segment before the faulty one
        row.enter(r);
        EXPECT_FALSE(r.eng.Apply());
        ASSERT_EQ(r.ts.dialogs.shown.size(), 1u);
        EXPECT_EQ(r.ts.dialogs.shown[0].text, row.message);
        EXPECT_EQ(r.ts.dialogs.shown[0].title, "Limit Lines Set");
        EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(r.Upper(1, 50), 7);
        EXPECT_TRUE(r.ts.m().Disp.GraphSet[1].LimitOn);
        // Segment 1 spans points 2 to 4 on channel 2, so a write would have put 9 at point 3.
        EXPECT_EQ(r.Upper(2, 3), 1000) << "nor the sound segment before the faulty one";
        EXPECT_FALSE(r.ts.m().Disp.GraphSet[2].LimitOn);
        EXPECT_FALSE(r.eng.SegmentOn()[1]);
        EXPECT_TRUE(r.ts.m().Lim.LimitsOn);
        EXPECT_TRUE(r.ts.graph.redraws.empty());
    }
    // The failing segment's frequencies are already snapped when its limits are refused.
    LimitsRig r;
    r.eng.c.Check[5] = true;
    r.Segment(4, "400", "600", "", "0", {4});
    r.eng.Apply();
    // 400 MHz snaps to point 7 (360.2820 MHz), even though segment 4's empty upper limit is
    // refused afterwards.
    EXPECT_EQ(r.eng.c.Text[13], "360.2820");
}

// Loading the window switches limit lines off; an Apply without a segment keeps them off.
TEST(LimitsSetApply, LoadingSwitchesLimitLinesOff) {
    test::TestSession ts;
    ts.m().Lim.LimitsOn = true;
    LimitsEngine eng(ts.s);
    eng.FormLoad();
    // FormLoad switches limit lines off.
    EXPECT_FALSE(ts.m().Lim.LimitsOn);
    ts.m().Lim.LimitsOn = true;
    ts.m().Disp.ActiveChannel = 1;
    eng.c.Check[5] = true;
    // With Show Limits ticked but no segment entered, Apply still succeeds.
    EXPECT_TRUE(eng.Apply());
    EXPECT_FALSE(ts.m().Lim.LimitsOn) << "no segment applied";
}

} // namespace
