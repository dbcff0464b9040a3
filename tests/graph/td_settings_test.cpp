/*
 * Tests the time-domain options logic and the TDR sweep calculator on plain control structs.
 * TDROptsLoad fills the boxes from the model, TDROptsApply checks the entered range, window,
 * Kaiser order and termination and writes the choices to the model only when the range is
 * accepted, and the Show functions reflect a range or loaded settings in the options.
 * TDRFreqCalculateRange derives frequencies, span and dielectric values from the point count, and
 * TDRFreqApplyToCalWindow copies them to the calibration window and enhancement settings only
 * after a calculation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/td_settings.h"
#include "testsupport/fakes.h"

namespace tam::test {
namespace {

class TDOptionsTest : public ::testing::Test {
  protected:
    // Point count and maximum span are set before TDROptsLoad so the boxes are filled from them.
    TDOptionsTest() {
        t.s.InitGlobals();
        m.Plan.NumPoints = 1024;
        m.TD.TDMaxSpan = 170.667f;
        TDROptsLoad(c);
    }
    TestSession t;
    DataModel& m = t.m();
    TDROptsControls c;
};

// Defaults: -5 to 125 ns, 50 ohms, Kaiser order 5, with the full range option and automatic
// termination selected.
TEST_F(TDOptionsTest, LoadWritesTheDefaults) {
    EXPECT_EQ(c.Text1, "-5.000");
    EXPECT_EQ(c.Text2, "125.000");
    EXPECT_EQ(c.Text3, "50.00");
    EXPECT_EQ(c.Text4, "5");
    EXPECT_TRUE(c.Option4 && c.Option6);
}

// Full range makes the stop start plus TDMaxSpan in float, -5 + 170.667 = 165.667, spreads the
// step over 1023 gaps and asks for one redraw with true.
TEST_F(TDOptionsTest, FullRangeIsTakenWithoutBecomingAnEdit) {
    EXPECT_TRUE(TDROptsApply(t.s, c));
    EXPECT_EQ(c.Text1, "-5.000");
    EXPECT_EQ(c.Text2, "165.667");
    EXPECT_DOUBLE_EQ(m.TD.TDStart, -5);
    EXPECT_DOUBLE_EQ(m.TD.TDStop, double(float(170.667f - 5)));
    EXPECT_DOUBLE_EQ(m.TD.TDStep, (m.TD.TDStop + 5) / 1023);
    EXPECT_TRUE(c.Option4);
    EXPECT_EQ(t.graph.redraws, std::vector<bool>{true});
}

// The step is the range set over the plan's point count less one, at every count, down to none.
TEST_F(TDOptionsTest, TheStepSharesTheRangeAmongThePoints) {
    TDROptsTextEdited(c);
    c.Text1 = "0", c.Text2 = "10";
    // With 0 points the divisor is -1, so a 10 ns range gives a step of -10.
    for (auto [points, step] : {std::pair{1024, 10.0 / 1023}, {2, 10.0}, {0, -10.0}}) {
        SCOPED_TRACE(points);
        m.Plan.NumPoints = points;
        ASSERT_TRUE(TDROptsApply(t.s, c));
        EXPECT_DOUBLE_EQ(m.TD.TDStep, step);
    }
}

// A start of -10 is raised to -5, equal start and stop are taken, and a span above TDMaxSpan is
// refused with a message; a refusal leaves the termination as it was.
TEST_F(TDOptionsTest, EnteredRangeIsLimitedOrRefused) {
    struct Case {
        const char *t1, *t2;
        const char* message; // "" when taken
        double start, stop;
    };
    const Case cases[] = {
        {"-10", "50", "", -5, 50},
        {"10", "10", "", 10, 10},
        {"180", "200", "T2 must greater than T1", 0, 0},
        {"-5", "170.667", "Span cannot be >170.667ns", 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.t1);
        t.dialogs.Clear();
        // Start, stop and termination are reset per row so each row shows only what this Apply
        // wrote.
        m.TD.TDStart = m.TD.TDStop = 0;
        m.TD.TDTermination = "Auto";
        TDROptsTextEdited(c);
        c.Text1 = k.t1, c.Text2 = k.t2;
        // Option8 selects Short termination in place of Auto.
        c.Option6 = false, c.Option8 = true;
        const bool taken = TDROptsApply(t.s, c);
        EXPECT_EQ(taken, *k.message == 0);
        if (taken) {
            EXPECT_TRUE(t.dialogs.shown.empty());
            EXPECT_DOUBLE_EQ(m.TD.TDStart, k.start);
            EXPECT_DOUBLE_EQ(m.TD.TDStop, k.stop);
            EXPECT_EQ(m.TD.TDTermination, "Short");
        } else {
            EXPECT_EQ(t.dialogs.MessageTexts(), std::vector<std::string>{k.message});
            EXPECT_EQ(m.TD.TDTermination, "Auto"); // the choices of the same Apply are not taken
        }
    }
    // Dialogs are cleared per row, so only the last, refused row's message remains.
    EXPECT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(c.Text1, "-5"); // a refused range leaves the boxes as typed
}

// ShowRange selects the entered range option only when a given text differs from what Load put in
// the box; the texts are written either way.
TEST_F(TDOptionsTest, RangeWrittenByCodeSelectsEnteredRangeOnlyWhenItChangesABox) {
    struct Case {
        const char *t1, *t2;
        bool entered;
    };
    for (const auto& k :
         {Case{"-5.000", "125.000", false}, Case{"-5.000", "50", true}, Case{"-2", "125.000", true}}) {
        SCOPED_TRACE(std::string(k.t1) + " " + k.t2);
        TDROptsLoad(c);
        TDROptsShowRange(c, k.t1, k.t2);
        EXPECT_EQ(c.Option5, k.entered);
        EXPECT_EQ(c.Option4, !k.entered);
        EXPECT_EQ(c.Text1, k.t1);
        EXPECT_EQ(c.Text2, k.t2);
    }
}

TEST_F(TDOptionsTest, WindowAndTerminationChoices) {
    struct Case {
        const char* order;
        int16_t kaiser;
    };
    // Orders are held to 1 to 10: -3.7 gives 3, 0 and empty give 1, 25 and 1e300 give 10, and the
    // box is rewritten with the order used.
    for (auto [order, kaiser] :
         {Case{"-3.7", 3}, Case{"0", 1}, Case{"", 1}, Case{"25", 10}, Case{"1e300", 10}}) {
        SCOPED_TRACE(order);
        c.Option3 = true;
        c.Text4 = order;
        TDROptsApply(t.s, c);
        EXPECT_EQ(m.TD.TDWindow, "KaiserB");
        EXPECT_EQ(m.TD.KaiserOrder, kaiser);
        EXPECT_EQ(c.Text4, std::to_string(kaiser));
    }
    c.Option3 = false, c.Option2 = true;
    c.Option6 = false, c.Option9 = true;
    // With Option9 the termination is Res and its resistance comes from Text3.
    c.Text3 = "75";
    TDROptsApply(t.s, c);
    EXPECT_EQ(m.TD.TDWindow, "RaisedCos");
    EXPECT_EQ(m.TD.TDTermination, "Res");
    EXPECT_FLOAT_EQ(m.TD.TDTermRes, 75);
}

// A file load shows the loaded choices; a value without an option selects none of its group, and
// the next "Apply" keeps the loaded value instead of whatever the window showed before.
TEST_F(TDOptionsTest, LoadedChoicesAreShown) {
    struct Case {
        const char *termination, *window;
        bool autoOpt, open, shortOpt, rect, hanning, kaiser;
    } cases[] = {{"Short", "Rect", false, false, true, true, false, false},
                 {"Open", "RaisedCos", false, true, false, false, true, false},
                 {"Auto", "KaiserB", true, false, false, false, false, true},
                 {"Res", "Blackman", false, false, false, false, false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.termination);
        TDROptsLoad(c);
        // Stale selections are set first so the test shows that ShowLoaded clears them.
        c.Option9 = true, c.Option6 = false, c.Option1 = true;
        c.Text4 = "5";
        TDROptsShowLoaded(c, k.termination, k.window, "7");
        EXPECT_EQ(c.Option6, k.autoOpt);
        EXPECT_EQ(c.Option7, k.open);
        EXPECT_EQ(c.Option8, k.shortOpt);
        EXPECT_FALSE(c.Option9);
        EXPECT_EQ(c.Option1, k.rect);
        EXPECT_EQ(c.Option2, k.hanning);
        EXPECT_EQ(c.Option3, k.kaiser);
        EXPECT_EQ(c.Text4, k.kaiser ? "7" : "5") << "the order box only for Kaiser";
    }
    m.TD.TDTermination = "Res", m.TD.TDTermRes = 33;
    m.TD.TDWindow = "Blackman";
    ASSERT_TRUE(TDROptsApply(t.s, c));
    EXPECT_EQ(m.TD.TDTermination, "Res");
    EXPECT_FLOAT_EQ(m.TD.TDTermRes, 33);
    EXPECT_EQ(m.TD.TDWindow, "Blackman");
}

// Only the call with true restarts timer1; both calls hide the form.
TEST_F(TDOptionsTest, CloseRestoresTheButton) {
    m.Col.ColButton = 0xDFDFDF;
    t.shell.timer1 = false;
    TDROptsClose(t.s, false);
    EXPECT_FALSE(t.shell.timer1);
    TDROptsClose(t.s, true);
    EXPECT_TRUE(t.shell.timer1);
    EXPECT_EQ(t.shell.hiddenForms, (std::vector<std::string>{"TDR_Opts", "TDR_Opts"}));
}

// Records what the sweep calculator writes to the calibration window.
class PlanBoxes : public FakeCalWindow {
  public:
    void SetPlanFields(double u, const std::string& a, const std::string& b, const std::string& c) override {
        unit = u;
        boxes = {a, b, c};
    }
    void SelectPntsCombo(const std::string& e) override { combo = e; }
    double unit = 0;
    std::vector<std::string> boxes;
    std::string combo;
};

// Records the two texts written to the enhancement settings.
class EnhanceBoxes : public FakeSettings {
  public:
    void SetEnhanceErTexts(const std::string& er, const std::string& v) override { texts = {er, v}; }
    std::vector<std::string> texts;
};

class TDRSweepTest : public ::testing::Test {
  protected:
    TDRSweepTest() {
        t.s.InitGlobals();
        t.s.SetCalWindow(&cal);
        t.s.SetSettings(&enh);
    }
    TestSession t;
    PlanBoxes cal;
    EnhanceBoxes enh;
    TDRFreqControls c;
};

// With 1024 points the start is 5.85937 MHz, the stop 1024 times that, 5999.99488 MHz, and the
// maximum span 1/5.85937 MHz = 170.667 ns, which is also stored in the model.
TEST_F(TDRSweepTest, CalculateRangeFor1024Points) {
    TDRFreqCalculateRange(t.s, c);
    EXPECT_DOUBLE_EQ(c.TDRStartFreq, 5859370);
    EXPECT_DOUBLE_EQ(c.TDRStopFreq, 1024.0 * 5859370);
    EXPECT_EQ(c.Text1, "5.859370");
    EXPECT_EQ(c.Text2, "5999.994880");
    EXPECT_EQ(c.Text4, "170.667");
    EXPECT_EQ(c.Text5, "51.166");
    EXPECT_EQ(c.Text6, "83.33");
    EXPECT_EQ(c.Text3, "1.00");
    EXPECT_EQ(c.Text7, "1.00");
    EXPECT_NEAR(t.m().TD.TDMaxSpan, 170.667, 0.001);
    EXPECT_EQ(c.RangeCalculated, 1);
    EXPECT_TRUE(t.dialogs.shown.empty());
}

// 4096 points warn about computation time and adjust the start to 1.467285 MHz, putting the stop,
// 4096 times that, just under 6010 MHz.
TEST_F(TDRSweepTest, FourThousandPointsWarnAndLimitTheStart) {
    c.Option2 = false, c.Option4 = true;
    TDRFreqCalculateRange(t.s, c);
    EXPECT_EQ(
        t.dialogs.MessageTexts(),
        (std::vector<std::string>{
            "Warning: 4096 points will significantly slow TD computation time. Consider using fewer points.",
            "Start frequency is too high for the number of points chosen. Value adjusted."}));
    EXPECT_DOUBLE_EQ(c.TDRStartFreq, 1467285);
    EXPECT_LT(c.TDRStopFreq, 6010e6);
    EXPECT_GT(c.TDRStopFreq, 6009.99e6);
}

// Er below 1 is raised to 1.00; Er 4 gives 0.50 in Text7 (1/sqrt(4)) and halves Text5 to 25.583;
// with Text7 as the input, 0.01 is raised to 0.04 and Er becomes 1/0.04^2 = 625.
TEST_F(TDRSweepTest, DielectricEntriesAreLimited) {
    c.Text3 = "0.5";
    TDRFreqCalculateRange(t.s, c);
    EXPECT_EQ(c.Text3, "1.00");
    c.Text3 = "4";
    TDRFreqCalculateRange(t.s, c);
    EXPECT_EQ(c.Text7, "0.50");
    EXPECT_EQ(c.Text5, "25.583");
    TDRFreqSelectDielectric(c, false);
    EXPECT_TRUE(c.Text7Enabled && !c.Text3Enabled);
    c.Text7 = "0.01";
    TDRFreqCalculateRange(t.s, c);
    EXPECT_EQ(c.Text7, "0.04");
    EXPECT_EQ(c.Text3, "625.00");
}

// Apply before any calculation is refused with a message and writes nothing. With 512 points the
// stop is 512 times the start, 2999.99744 MHz, the third box repeats the start, and Er 2.25 gives
// 0.67 as 1/sqrt(2.25).
TEST_F(TDRSweepTest, ApplyNeedsACalculatedRange) {
    TDRFreqApplyToCalWindow(t.s, c);
    EXPECT_EQ(t.dialogs.MessageTexts(),
              std::vector<std::string>{"Please click on calculate range first. No changes made."});
    EXPECT_TRUE(cal.boxes.empty());

    c.Option2 = false, c.Option1 = true;
    c.Text3 = "2.25";
    TDRFreqCalculateRange(t.s, c);
    TDRFreqApplyToCalWindow(t.s, c);
    EXPECT_EQ(cal.boxes, (std::vector<std::string>{"5.85937", "2999.99744", "5.85937"}));
    EXPECT_EQ(cal.unit, 1e6);
    EXPECT_EQ(cal.combo, "512 (TDR)");
    // The typed Er is read back (no mark in front of it).
    EXPECT_FLOAT_EQ(t.m().Ref.EffEr, 2.25f);
    EXPECT_EQ(enh.texts, (std::vector<std::string>{"2.25", "0.67"}));
}

} // namespace
} // namespace tam::test
