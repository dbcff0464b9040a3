/*
 * Checks that a session's InitGlobals puts the data model into its start-up state: sweep plan,
 * per-point measurement, error-term and embedding arrays, trace limits, display channels, colours
 * and calibration kit. A second call resets some fields and keeps others, and the program and
 * library profiles differ in a few values and in the shell events they raise. Each test builds its
 * own TestSession and reaches the model through t.m() and the initializer through t.s. A last test
 * measures the heap one initialized session holds.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>

#include "testsupport/fakes.h"

using namespace tam;

TEST(InitGlobals, PlanDefaultsPutPoint101AtSixGigahertz) {
    test::TestSession t;
    t.s.InitGlobals();
    const auto& p = t.m().Plan;
    EXPECT_EQ(p.NumPoints, 101);
    EXPECT_DOUBLE_EQ(p.StepFreq, 59997000.0);
    // Exact equality, not DOUBLE_EQ: point 101 is index 100, and since 100 × 59997000 = 5999700000
    // the start frequency must be exactly 300 kHz for the sum to land on 6 GHz.
    EXPECT_EQ(p.StartFreq + 100 * p.StepFreq, 6000000000.0);
    EXPECT_DOUBLE_EQ(t.m().Terms.SavedStepFreq, p.StepFreq);
    EXPECT_FALSE(p.SweepSet);
    EXPECT_EQ(p.CWTime, 2.0f);
    EXPECT_EQ(p.LevelMode, 1);
}

TEST(InitGlobals, PerPointArraysAreSetOverAllPoints) {
    test::TestSession t;
    auto& m = t.m();
    // The last elements are dirtied first, so the checks below prove the defaults reach the end of
    // each array and not just its start.
    m.Meas.S11[kMaxPoints - 1] = 5;
    m.Terms.ED[kMaxPoints - 1] = 7;
    m.Trace.LimitValues(2, 0, 0) = 42; // element 0 is not touched by the defaults
    m.Trace.ReflValues(3, 0, 0) = 43;
    t.s.InitGlobals();
    // Reflections start at 1e-6 rather than 0, while transmissions and error terms start at 0 and
    // the port 2 network starts as a thru with S21 = 1.
    EXPECT_EQ(m.Meas.S11[kMaxPoints - 1], cdouble(0.000001, 0));
    EXPECT_EQ(m.Meas.S21[kMaxPoints - 1], cdouble(0, 0));
    EXPECT_EQ(m.Terms.ED[kMaxPoints - 1], cdouble(0, 0));
    EXPECT_EQ(m.Emb.Port2NetS21[kMaxPoints - 1], cdouble(1, 0));
    EXPECT_EQ(m.Emb.Port1NetS11[kMaxPoints - 1], cdouble(0, 0));
    EXPECT_EQ(m.Meas.MemConvS22[5000], cdouble(0.000001, 0));
    for (int c = 1; c <= 4; ++c) {
        // The trace arrays are read at index kMaxPoints, so their point dimension reaches it. Slot
        // 0 holds the upper limit of 1000 and slot 1 the lower limit of -1000.
        EXPECT_EQ(m.Trace.LimitValues(c, kMaxPoints, 0), 1000.0f);
        EXPECT_EQ(m.Trace.LimitValues(c, 1, 1), -1000.0f);
        EXPECT_EQ(m.Trace.ReflValues(c, kMaxPoints, 0), 1.0);
    }
    EXPECT_EQ(m.Trace.LimitValues(2, 0, 0), 42.0f);
    EXPECT_EQ(m.Trace.ReflValues(3, 0, 0), 43.0);
}

TEST(InitGlobals, SecondRunKeepsUnknownThruFlagAndUnnamedFields) {
    test::TestSession t;
    auto& m = t.m();
    t.s.InitGlobals();
    // Flags and values are changed after a first run so the second run shows which ones it resets
    // and which it leaves as they were.
    m.Cal.UTCalOn = true;
    m.Cal.FullCalOn = m.Cal.CalOn = m.Cal.S11CalOn = true;
    m.Terms.UTRoot[3] = 9;
    m.P1.ShortL = 1e-12;
    m.Enh.AverSetting = 16;
    m.Disp.DisplayLayout = "all";
    m.Disp.MemMathOp = "Divide";
    m.Mark.MarkerSettings[2].Point = 77;
    m.Mark.MarkerSettings[2].Shown = true;
    t.s.InitGlobals();
    // The unknown-thru flag survives while every other calibration flag is cleared.
    EXPECT_TRUE(m.Cal.UTCalOn);
    EXPECT_FALSE(m.Cal.FullCalOn);
    EXPECT_FALSE(m.Cal.CalOn);
    EXPECT_FALSE(m.Cal.S11CalOn);
    EXPECT_EQ(m.Terms.UTRoot[3], cdouble(9, 0));
    EXPECT_EQ(m.P1.ShortL, 1e-12);
    EXPECT_EQ(m.Enh.AverSetting, 16);
    EXPECT_EQ(m.Disp.DisplayLayout, "all");
    EXPECT_EQ(m.Disp.MemMathOp, "Divide");
    EXPECT_EQ(m.Mark.MarkerSettings[2].Point, 77);
    // The marker keeps its point but is hidden again.
    EXPECT_FALSE(m.Mark.MarkerSettings[2].Shown);
}

TEST(InitGlobals, DisplayChannelsAlikeAndColours) {
    test::TestSession t;
    t.s.InitGlobals();
    auto& m = t.m();
    for (int c = 1; c <= 4; ++c) {
        const auto& ch = m.Disp.GraphSet[c];
        EXPECT_EQ(ch.Parameter, "S11");
        EXPECT_EQ(ch.Format, "LogMag");
        EXPECT_EQ(ch.Units, "dB");
        EXPECT_EQ(ch.RefValue, 0);
        EXPECT_EQ(ch.RefPos, 4);
        EXPECT_EQ(ch.ScalePerDiv, 10);
        EXPECT_FALSE(ch.Active);
    }
    EXPECT_EQ(m.Col.ColMemory, 32896);
    EXPECT_EQ(m.Col.ColLimit, 128);
    EXPECT_EQ(m.Col.DoneColour, 11513775);
    EXPECT_EQ(m.Col.ColFormBack, -2147483643);
    EXPECT_EQ(m.Col.LabelHistory[4], " ");
    EXPECT_EQ(m.TD.TDWindow, "Rect");
    // The time-domain step is 62.5 divided by 1023.
    EXPECT_DOUBLE_EQ(m.TD.TDStep, 62.5 / 1023);
    EXPECT_EQ(m.P1.OpenC[3], 2.4e-46);
    EXPECT_TRUE(m.P1.KitMale);
    EXPECT_FALSE(m.P2.KitMale);
    EXPECT_EQ(m.Cal.CalType, "both");
}

TEST(InitGlobals, ProfilesDifferInEnhancedIsolationAndWindowActions) {
    test::TestSession prog(Profile::Program);
    prog.s.InitGlobals();
    EXPECT_EQ(prog.m().Cal.EnhIso, 0);
    // The program profile raises these four events, in this order.
    EXPECT_EQ(prog.shell.events,
              (std::vector<std::string>{"SmoothOff", "DisplayData", "PicGraph", "ShowCalKitValues"}));

    test::TestSession lib(Profile::Library);
    lib.s.InitGlobals();
    EXPECT_EQ(lib.m().Cal.EnhIso, 1);
    // The library profile raises no shell events and leaves the done colour at 0, yet its sweep
    // plan matches the program's.
    EXPECT_TRUE(lib.shell.events.empty());
    EXPECT_EQ(lib.m().Col.DoneColour, 0);
    EXPECT_DOUBLE_EQ(lib.m().Plan.StepFreq, prog.m().Plan.StepFreq);
}

// Bytes held by the allocator: small blocks plus the large ones it maps directly.
static size_t HeapInUse() {
    // uordblks counts bytes in use in the main heap and hblkhd the bytes in directly mapped
    // blocks.
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Measured from the allocator, so every member counts, including ones added later.
TEST(DataModel, OneSessionStaysBelow64MB) {
    const size_t before = HeapInUse();
    // The session itself is put on the heap so its own size is counted along with what its members
    // allocate.
    auto t = std::make_unique<test::TestSession>();
    t->s.InitGlobals();
    const size_t after = HeapInUse();
    const size_t bytes = after > before ? after - before : 0; // sanitizer allocators report no figures
    EXPECT_LT(bytes, 64u * 1024 * 1024);
    // Records the figure in the test report.
    RecordProperty("SessionHeapBytes", std::to_string(bytes));
}
