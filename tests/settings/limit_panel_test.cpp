#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calfile/cal_file.h"
#include "settings/core/limit_panel.h"
#include "settings/core/marker_limit_settings.h"
#include "testsupport/fakes.h"

namespace tam::test {
namespace {

class LimitPanelTest : public ::testing::Test {
  protected:
    LimitPanelTest() {
        t.s.InitGlobals();
        m.Plan.NumPoints = 101;
        m.Plan.StartFreq = 300e3;
        m.Plan.StopFreq = 6e9;
        m.Plan.StepFreq = 59.997e6;
        p.Load();
        p.SetCheck(ShowLimitsBox(1), 1);
        p.SetCheck(ShowLimitsBox(2), 1);
    }
    std::string& Box(int seg, int field, int ch = 1) { return p.c.Text[SegmentText(ch, seg, field)]; }
    void Segment(int seg, const char* start, const char* stop, const char* upper = "10",
                 const char* lower = "-10", int ch = 1) {
        Box(seg, 0, ch) = start, Box(seg, 1, ch) = stop, Box(seg, 2, ch) = upper, Box(seg, 3, ch) = lower;
    }
    float U(int k, int ch = 1) const { return m.Trace.LimitValues(ch, k, 0); }
    float L(int k, int ch = 1) const { return m.Trace.LimitValues(ch, k, 1); }
    // Points 1 to NumPoints that carry the limit pair.
    std::vector<int> Carrying(float upper, float lower, int ch = 1) const {
        std::vector<int> out;
        for (int k = 1; k <= m.Plan.NumPoints; ++k)
            if (U(k, ch) == upper && L(k, ch) == lower)
                out.push_back(k);
        return out;
    }
    static std::vector<int> Range(int a, int b) {
        std::vector<int> v;
        for (int k = a; k <= b; ++k)
            v.push_back(k);
        return v;
    }
    std::vector<std::string> Messages() const { return t.dialogs.MessageTexts(); }

    TestSession t;
    DataModel& m = t.m();
    LimitPanel p{t.s};
};

struct SegmentCase {
    int seg;
    const char *start, *stop;
    int first, last;
    const char *startText, *stopText;
};

TEST_F(LimitPanelTest, TabApplySnapsSegmentsToSweepPoints) {
    const SegmentCase cases[] = {
        {1, "100", "200", 3, 4, "120.2940", "180.2910"},
        {2, "100", "200", 2, 4, "60.2970", "180.2910"},
        {1, "0.3", "6000", 1, 101, "0.3000", "6000.0000"},
        {1, "6000", "6000", 101, 101, "6000.0000", "6000.0000"},
        {3, "100", "100", 2, 2, "60.2970", "60.2970"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seg) + " " + c.start);
        for (int s = 1; s <= 6; ++s)
            Segment(s, "0", "0");
        Segment(c.seg, c.start, c.stop);
        ASSERT_TRUE(p.TabApply(1));
        EXPECT_EQ(Carrying(10, -10), Range(c.first, c.last));
        EXPECT_EQ(Box(c.seg, 0), c.startText);
        EXPECT_EQ(Box(c.seg, 1), c.stopText);
        EXPECT_TRUE(p.c.TabHasLimits[1]);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LimitPanelTest, AnEqualStartAndStopInSegmentOneWritesNothingAndThenFails) {
    Segment(1, "100", "100");
    EXPECT_TRUE(p.TabApply(1));
    EXPECT_TRUE(Carrying(10, -10).empty());
    EXPECT_TRUE(p.c.TabHasLimits[1]);
    EXPECT_EQ(Box(1, 0), "120.2940");
    EXPECT_EQ(Box(1, 1), "60.2970");
    EXPECT_FALSE(p.TabApply(1));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Seg 1: Stop Freq must be > Start Freq"});
    EXPECT_EQ(t.dialogs.shown.back().title, "Limit Lines Set");
    EXPECT_EQ(t.dialogs.shown.back().icon, MsgIcon::Exclamation);
}

struct FailCase {
    int ch, seg;
    const char *start, *stop, *upper, *lower;
    const char* message;
};

TEST_F(LimitPanelTest, TabApplyRefusesBadSegmentsAndKeepsTheEarlierOnes) {
    const FailCase cases[] = {
        {1, 3, "0.2", "100", "10", "-10", "Seg 3: Invalid Start Freq"},
        {1, 3, "100", "6000.1", "10", "-10", "Seg 3: Invalid StopFreq"},
        {1, 3, "100", "1e40", "10", "-10", "Seg 3: Invalid StopFreq"},
        {1, 3, "1e40", "1e40", "10", "-10", "Seg 3: Invalid Start Freq"},
        {1, 3, "300", "200", "10", "-10", "Seg 3: Stop Freq must be > Start Freq"},
        {1, 3, "100", "200", "10", "", "Seg 3: Invalid Limit Value(s)"},
        {1, 3, "100", "200", "3", "3", "Seg 3: Invalid Limit Values(s)"},
        {1, 1, "100", "200", "3", "3", "Seg 1: Invalid Limit Values(s)"},
        {2, 1, "100", "200", "3", "4", "Seg 1: Invalid Seg1 Limit Values(s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        t.dialogs.Clear();
        for (int s = 1; s <= 6; ++s)
            Segment(s, "1000", "1100", "1", "-1", c.ch);
        Segment(c.seg, c.start, c.stop, c.upper, c.lower, c.ch);
        EXPECT_FALSE(p.TabApply(c.ch));
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        // Segments before the failing one stay written; nothing after it is.
        EXPECT_EQ(p.c.TabHasLimits[c.ch], c.seg > 1);
        EXPECT_EQ(Carrying(1, -1, c.ch).empty(), c.seg == 1);
        EXPECT_FALSE(m.Disp.GraphSet[c.ch].LimitOn);
    }
    // A limit failure comes after the frequency boxes were snapped.
    EXPECT_EQ(Box(1, 0, 2), "120.2940");
}

TEST_F(LimitPanelTest, UnusedSegmentsAreSkippedWhateverTheyHold) {
    for (const char* start : {"", "0", "-5", "abc"}) {
        SCOPED_TRACE(start);
        Segment(1, start, "1e40", "", "x");
        Segment(2, "100", "200");
        EXPECT_TRUE(p.TabApply(1));
        EXPECT_EQ(Carrying(10, -10), Range(2, 4));
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LimitPanelTest, LaterSegmentsOverwriteEarlierOnes) {
    Segment(1, "0.3", "1200", "5", "-5");
    Segment(2, "600", "900", "2", "-2");
    ASSERT_TRUE(p.TabApply(1));
    EXPECT_EQ(Carrying(5, -5), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20}));
    EXPECT_EQ(Carrying(2, -2), Range(10, 15));
    EXPECT_EQ(U(21), 1000);
    EXPECT_EQ(L(21), -1000);
}

TEST_F(LimitPanelTest, AnUntickedShowLimitsBoxOnlyClearsTheChannel) {
    Segment(1, "100", "200");
    ASSERT_TRUE(p.TabApply(1));
    m.Disp.GraphSet[1].LimitOn = true;
    Segment(2, "garbage", "1", "", "");
    p.SetCheck(ShowLimitsBox(1), 0);
    EXPECT_TRUE(Carrying(10, -10).empty());
    EXPECT_FALSE(m.Disp.GraphSet[1].LimitOn);
    EXPECT_FALSE(p.c.TabHasLimits[1]);
    EXPECT_TRUE(p.TabApply(1));
    EXPECT_EQ(Carrying(1000, -1000), Range(1, 101));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LimitPanelTest, SnappedPointsStayWithinTheSweep) {
    // 9001 points: the stop at the sweep's end reaches the last point.
    m.Plan.NumPoints = 9001;
    m.Plan.StepFreq = (6e9 - 300e3) / 9000;
    Segment(1, "5999", "6000");
    ASSERT_TRUE(p.TabApply(1));
    EXPECT_EQ(Carrying(10, -10).back(), 9001);
    EXPECT_EQ(Box(1, 1), "6000.0000");

    // A stop within the 32-bit rounding of the last frequency, on a 1 Hz step, would lie
    // past point 10001.
    m.Plan.NumPoints = 10001;
    m.Plan.StepFreq = 1;
    m.Plan.StopFreq = 6000000300;
    m.Plan.StartFreq = m.Plan.StopFreq - 10000;
    m.Trace.LimitValues(2, 0, 0) = 7;
    Segment(1, "5999.9903", "6000.0005");
    ASSERT_TRUE(p.TabApply(1));
    EXPECT_EQ(Carrying(10, -10), Range(1, 10001));
    EXPECT_EQ(m.Trace.LimitValues(2, 0, 0), 7);

    // Without a step a valid segment covers the whole sweep.
    m.Plan.NumPoints = 11;
    m.Plan.StartFreq = m.Plan.StopFreq = 1e9;
    m.Plan.StepFreq = 0;
    Segment(1, "1000", "1000");
    ASSERT_TRUE(p.TabApply(1));
    EXPECT_EQ(Carrying(10, -10), Range(1, 11));
}

TEST_F(LimitPanelTest, ApplyAndCloseSetsTheFlagsOfAppliedTabs) {
    Segment(1, "100", "200");
    ASSERT_TRUE(p.TabApply(1));
    m.Lim.LimitAlarm = true;
    m.Disp.GraphSet[3].LimitOn = true;
    // "Alarm" without "Enable Limits": nothing on, fail state cleared, flags left.
    p.SetCheck(38, 1);
    p.ApplyAndClose();
    EXPECT_FALSE(m.Lim.LimitsOn);
    EXPECT_FALSE(m.Lim.LimitAlarm);
    EXPECT_FALSE(m.Disp.GraphSet[1].LimitOn);
    EXPECT_TRUE(m.Disp.GraphSet[3].LimitOn);
    EXPECT_GE(t.graph.limitFailClears, 1);
    EXPECT_EQ(t.shell.hiddenForms.back(), "NewLimitsSet");
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{true});

    // Tab 2 is ticked but never applied: only channel 1 qualifies.
    p.SetCheck(37, 1);
    p.ApplyAndClose();
    EXPECT_TRUE(m.Lim.LimitsOn);
    EXPECT_TRUE(m.Lim.LimitAlarm);
    EXPECT_TRUE(m.Disp.GraphSet[1].LimitOn);
    EXPECT_FALSE(m.Disp.GraphSet[2].LimitOn);
}

// "Apply and Close" applies no segment: a tab refused after its first segment is switched on with
// that segment, segments typed since a tab's last Apply stay in the boxes, and the panel always
// closes. A table written for another sweep plan gets the segments written into it placed on the
// plan in force, silently.
TEST_F(LimitPanelTest, ApplyAndCloseAppliesNoSegment) {
    p.SetCheck(ShowLimitsBox(3), 1);
    Segment(1, "100", "200", "10", "-10", 1);
    Segment(2, "0.2", "200", "10", "-10", 1);
    ASSERT_FALSE(p.TabApply(1));
    Segment(1, "300", "200", "10", "-10", 3);
    ASSERT_FALSE(p.TabApply(3));
    Segment(1, "1000", "1100", "7", "-7", 2);
    p.SetCheck(37, 1);
    t.dialogs.Clear();
    p.ApplyAndClose();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(t.shell.hiddenForms, std::vector<std::string>{"NewLimitsSet"});
    EXPECT_TRUE(m.Lim.LimitsOn);
    EXPECT_TRUE(m.Disp.GraphSet[1].LimitOn);
    EXPECT_FALSE(m.Disp.GraphSet[2].LimitOn);
    EXPECT_FALSE(m.Disp.GraphSet[3].LimitOn);
    EXPECT_EQ(Carrying(10, -10), Range(3, 4));
    EXPECT_TRUE(Carrying(7, -7, 2).empty());

    m.Plan.NumPoints = 201;
    m.Plan.StepFreq = (6e9 - 300e3) / 200;
    p.ApplyAndClose();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Carrying(10, -10), Range(5, 7)); // 120.2940 to 180.2910 MHz on the new plan
    EXPECT_TRUE(m.Disp.GraphSet[1].LimitOn);
    EXPECT_EQ(Box(2, 0), "0.2") << "the boxes keep what was typed";
    p.ApplyAndClose();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(t.shell.hiddenForms.size(), 3u);
}

// After a change of plan, "Apply and Close" places the segments last applied on the new plan and
// nothing else: a segment typed but never applied is not written, a segment beside the new plan
// writes no point, one partly on it keeps that part, and nothing is reported.
TEST_F(LimitPanelTest, ApplyAndCloseAfterAPlanChangePlacesTheAppliedSegments) {
    Segment(1, "100", "200", "10", "-10"); // points 3 to 4: 120.2940 to 180.2910 MHz
    Segment(2, "1000", "1500", "7", "-7"); // points 17 to 25: 960.2520 to 1440.2280 MHz
    ASSERT_TRUE(p.TabApply(1));
    Segment(3, "3000", "4000", "5", "-5"); // typed, never applied
    p.SetCheck(37, 1);
    struct Case {
        double start, stop;
        int32_t points;
        std::vector<int> tens, sevens;
    };
    const Case cases[] = {
        {300e3, 6e9, 201, Range(5, 7), Range(33, 49)},
        {1e9, 2e9, 101, {}, Range(1, 45)}, // 1000 to 1440 MHz
        {300e3, 6e9, 101, Range(3, 4), Range(17, 25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        m.Plan.StartFreq = c.start, m.Plan.StopFreq = c.stop, m.Plan.NumPoints = c.points;
        m.Plan.StepFreq = (c.stop - c.start) / (c.points - 1);
        m.Lim.LimitsOn = false;
        p.ApplyAndClose();
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(Carrying(10, -10), c.tens);
        EXPECT_EQ(Carrying(7, -7), c.sevens);
        EXPECT_TRUE(Carrying(5, -5).empty());
        EXPECT_TRUE(m.Lim.LimitsOn);
        EXPECT_TRUE(m.Disp.GraphSet[1].LimitOn);
        EXPECT_TRUE(p.c.TabHasLimits[1]);
        EXPECT_EQ(Box(3, 0), "3000");
        EXPECT_EQ(Box(1, 0), "120.2940");
    }
}

// ---- From the table back to the panel ----

class LimitReloadTest : public LimitPanelTest {
  protected:
    void Fill(int ch, int a, int b, float upper, float lower) { p.SetLimitSegment(ch, a, b, upper, lower); }
    void ClearTable() {
        for (int ch = 1; ch <= 4; ++ch)
            Fill(ch, 1, m.Plan.NumPoints, 1000, -1000);
    }
    std::vector<std::string> Frame(int seg, int ch = 1) {
        return {Box(seg, 0, ch), Box(seg, 1, ch), Box(seg, 2, ch), Box(seg, 3, ch)};
    }
    using F = std::vector<std::string>;
};

TEST_F(LimitReloadTest, SegmentsComeBackAsStretchesOfTheTable) {
    ClearTable();
    Fill(1, 1, 30, 5, -5);  // A
    Fill(1, 11, 20, 2, -2); // B over the middle of A
    Fill(2, 11, 21, 3, -1000);
    Fill(2, 41, 41, 1000, -2);
    Fill(2, 50, 60, 2000, -1000); // means no limit
    Fill(3, 1, 5, 4, -4);
    Fill(3, 9, 12, 4, -4); // same pair after a gap
    Fill(4, 1, 101, 1, 0);
    p.LimitsReLoad();
    EXPECT_EQ(Frame(1), (F{"0.3000", "1740.2130", "5", "-5"}));
    EXPECT_EQ(Frame(2), (F{"600.2700", "1140.2430", "2", "-2"}));
    EXPECT_EQ(Frame(3), (F{"1200.2400", "1740.2130", "5", "-5"}));
    EXPECT_EQ(Frame(4), (F{"0", "0", "1000", "-1000"}));
    EXPECT_EQ(Frame(1, 2), (F{"600.2700", "1200.2400", "3", "-1000"}));
    EXPECT_EQ(Frame(2, 2), (F{"2400.1800", "2400.1800", "1000", "-2"}));
    EXPECT_EQ(Frame(3, 2), (F{"0", "0", "1000", "-1000"}));
    EXPECT_EQ(Frame(1, 3), (F{"0.3000", "660.2670", "4", "-4"}));
    EXPECT_EQ(Frame(2, 3)[0], "0");
    EXPECT_EQ(Frame(1, 4), (F{"0.3000", "6000.0000", "1", "0"}));
    for (int ch = 1; ch <= 4; ++ch)
        EXPECT_TRUE(p.c.TabHasLimits[ch]);
    EXPECT_EQ(t.shell.hiddenForms.back(), "NewLimitsSet");
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{true});
}

TEST_F(LimitReloadTest, AppliedFramesSurviveTheRoundTrip) {
    Segment(1, "600", "900", "2", "-2");
    Segment(2, "0.3", "1200", "5", "-5");
    Segment(3, "3000", "3000", "1", "-1000");
    ASSERT_TRUE(p.TabApply(1));
    const auto before = m.Trace.LimitValues.data;
    p.LimitsReLoad();
    // Back sorted by first point; written again they give the same table.
    EXPECT_EQ(Frame(1), (F{"0.3000", "1140.2430", "5", "-5"}));
    EXPECT_EQ(Frame(2), (F{"2940.1530", "2940.1530", "1", "-1000"}));
    ASSERT_TRUE(p.TabApply(1));
    EXPECT_EQ(m.Trace.LimitValues.data, before);
}

// The frames past the segments found keep their texts, and a channel without a limited point
// keeps its whole tab and its flag, which then still counts for LimitsOn.
TEST_F(LimitReloadTest, AReloadLeavesTheFramesAndFlagsItDoesNotFill) {
    for (int s = 1; s <= 6; ++s)
        Segment(s, "100", "200", "9", "-9");
    Segment(1, "0.3", "100", "1", "-1");
    Segment(1, "5", "6", "2", "-2", 2);
    p.c.TabHasLimits[2] = true;
    ClearTable();
    Fill(1, 50, 60, 3, -3);
    p.c.Check[37] = 1;
    p.c.Check[ShowLimitsBox(1)] = 0;
    p.LimitsReLoad();
    EXPECT_EQ(Frame(1), (F{"2940.1530", "3540.1230", "3", "-3"}));
    for (int s = 2; s <= 6; ++s)
        EXPECT_EQ(Frame(s), (F{"100", "200", "9", "-9"}));
    EXPECT_EQ(Frame(1, 2), (F{"5", "6", "2", "-2"}));
    EXPECT_TRUE(p.c.TabHasLimits[1]);
    EXPECT_TRUE(p.c.TabHasLimits[2]);
    EXPECT_TRUE(m.Lim.LimitsOn); // channel 2: its flag from before and "Show Limits" ticked
}

TEST_F(LimitReloadTest, AtMostSixSegmentsAreFound) {
    ClearTable();
    for (int k = 1; k <= 8; ++k)
        Fill(1, k * 10, k * 10 + 2, float(k), -100);
    p.LimitsReLoad();
    EXPECT_EQ(Frame(6)[2], "6");
    EXPECT_EQ(Frame(1)[2], "1");
}

TEST_F(LimitReloadTest, TheCheckBoxesDecideLimitsOnAndAlarm) {
    struct Case {
        int enable, alarm, show;
        bool limitsOn, limitAlarm;
    };
    const Case cases[] = {
        {1, 1, 1, true, true},   {1, 0, 1, true, false}, {2, 1, 1, true, false},
        {0, 1, 1, false, false}, {1, 1, 0, false, true},
    };
    ClearTable();
    Fill(1, 5, 6, 1, -1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.enable) + std::to_string(c.alarm) + std::to_string(c.show));
        m.Lim.LimitAlarm = true;
        t.graph.limitFailClears = 0;
        p.c.Check[37] = c.enable;
        p.c.Check[38] = c.alarm;
        p.c.Check[ShowLimitsBox(1)] = c.show;
        p.LimitsReLoad();
        EXPECT_EQ(m.Lim.LimitsOn, c.limitsOn);
        EXPECT_EQ(m.Lim.LimitAlarm, c.limitAlarm);
        EXPECT_EQ(t.graph.limitFailClears > 0, !c.limitAlarm);
    }
}

// A status file carries the limit table and the panel's boxes; loading it rebuilds the panel (the
// main window's refresh after the read does that; the test session's shell has none, so the test
// takes its step itself).
TEST(LimitStatusFile, SavedLimitsSurviveALoad) {
    TestSession t;
    t.s.InitGlobals();
    MarkerLimitSettings panels(t.s, &t.settings);
    t.s.SetSettings(&panels);
    auto& p = panels.limits;
    p.SetCheck(ShowLimitsBox(2), 1);
    p.SetCheck(37, 1);
    p.SetCheck(38, 1);
    p.c.Text[SegmentText(2, 1, 0)] = "600";
    p.c.Text[SegmentText(2, 1, 1)] = "1200";
    p.c.Text[SegmentText(2, 1, 2)] = "-3";
    p.c.Text[SegmentText(2, 1, 3)] = "-20";
    ASSERT_TRUE(p.TabApply(2));
    p.ApplyAndClose();
    ASSERT_TRUE(t.m().Lim.LimitsOn);
    const std::string file = WriteStatusFile(t.s);

    TestSession u;
    u.s.InitGlobals();
    MarkerLimitSettings loaded(u.s, &u.settings);
    u.s.SetSettings(&loaded);
    ASSERT_EQ(ReadCalFile(u.s, file), CalReadResult::Loaded)
        << ::testing::PrintToString(u.dialogs.MessageTexts());
    u.s.settings().LimitsReLoad();
    EXPECT_TRUE(u.m().Lim.LimitsOn);
    EXPECT_TRUE(u.m().Lim.LimitAlarm);
    EXPECT_TRUE(u.m().Disp.GraphSet[2].LimitOn);
    EXPECT_EQ(loaded.limits.c.Text[SegmentText(2, 1, 0)], "600.2700");
    EXPECT_EQ(loaded.limits.c.Text[SegmentText(2, 1, 1)], "1140.2430");
    EXPECT_EQ(loaded.limits.c.Text[SegmentText(2, 1, 2)], "-3");
    EXPECT_EQ(loaded.limits.c.Text[SegmentText(2, 1, 3)], "-20");
    EXPECT_EQ(u.m().Trace.LimitValues(2, 11, 0), -3.0f);
    EXPECT_EQ(u.m().Trace.LimitValues(2, 22, 0), 1000.0f);

    // A file whose "Show Limits" box is unticked clears that channel on the way in.
    loaded.limits.SetCheck(ShowLimitsBox(2), 1);
    t.m().Disp.GraphSet[2].LimitOn = true;
    p.c.Check[ShowLimitsBox(2)] = 0;
    ASSERT_EQ(ReadCalFile(u.s, WriteStatusFile(t.s)), CalReadResult::Loaded);
    u.s.settings().LimitsReLoad();
    EXPECT_FALSE(u.m().Lim.LimitsOn);
}

} // namespace
} // namespace tam::test
