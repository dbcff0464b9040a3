// The calibration window against the virtual instrument: the plan "Apply" uploads what the
// instrument then plays and decides the calibration's fate; steps end done only when their
// readings are complete, however they are left.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "app/core/form1_engine.h"
#include "calibration/cal_rig.h"
#include "graph/td_settings.h"
#include "instrument/instrument_settings.h"
#include "model/textfmt.h"
#include "window_rig.h"

namespace tam {
namespace {

using test::WindowRig;

const char* const kKeep = "Keep existing Cal (interpolate new points)?";

TEST(PlanApply, UploadsThePlanAndShowsIt) {
    WindowRig r;
    r.w.Form_Load();
    r.m().Disp.GraphSet[2].MemValid = true;
    r.m().Lim.LimitsOn = r.m().Lim.LimitAlarm = r.m().Lim.LimitFailAny = true; // the alarm sounding
    r.ApplyPlan("0.3", "6000", 1);
    EXPECT_TRUE(r.ts.dialogs.shown.empty());
    EXPECT_TRUE(r.m().Plan.SweepSet);
    ASSERT_EQ(r.vi.Plan.size(), 101u);
    EXPECT_NEAR(r.vi.Plan[100].Freq, 6e9, 1.5);
    EXPECT_NEAR(r.vi.Plan[1].Freq, 300e3 + 59997000, 1.5);
    EXPECT_EQ(r.w.c.Text1.Text, "0.30000");
    EXPECT_EQ(r.w.c.Text2.Text, "6000.00000");
    EXPECT_EQ(r.w.c.Text3.Text, "59.99700");
    EXPECT_EQ(r.ts.shell.panels[6], "59.9970 MHz");
    EXPECT_EQ(r.ts.shell.panels[4], "P1 Level: 0.0dBm");
    EXPECT_EQ(r.ts.shell.panels[7], "Pts: 101");
    EXPECT_EQ(r.w.c.Text6.Text, "0.0");
    EXPECT_EQ(r.ts.settings.levelText, "0.0");
    EXPECT_TRUE(r.ts.shell.timer1);
    EXPECT_FALSE(r.m().Disp.GraphSet[2].MemValid);
    EXPECT_FALSE(r.m().Lim.LimitsOn);
    EXPECT_FALSE(r.m().Lim.LimitAlarm) << "the alarm stops with the limits";
    EXPECT_EQ(r.ts.graph.limitFailClears, 1);
    EXPECT_EQ(r.ts.settings.holdOffSelects, 1);
    EXPECT_EQ(r.ts.settings.showLimitsCleared, 1);
    EXPECT_EQ(r.ts.shell.events.back(), "DisplayData");
}

TEST(PlanApply, LevelTimeDomainAndCWSettings) {
    WindowRig r;
    r.w.Form_Load();
    r.w.c.Text6.Text = "4.5";
    r.ApplyPlan("1000", "6000", 1);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Note! above 4GHz a test level of +3dBm will be used."});
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 4.5f);
    r.ts.dialogs.Clear();
    r.w.c.Text6.Text = "4.5";
    r.ApplyPlan("4500", "6000", 1);
    EXPECT_TRUE(r.ts.dialogs.shown.empty());
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 3);
    EXPECT_EQ(r.w.c.Text6.Text, "3.0");

    r.ApplyPlan("1", "3000", 7); // "1024 (TD)"
    EXPECT_EQ(r.m().Plan.NumPoints, 1024);
    EXPECT_DOUBLE_EQ(r.m().Plan.StopFreq, 1024e6);
    EXPECT_DOUBLE_EQ(r.m().TD.TDStep, 1e9 / (2 * 1024 * 1e6));
    EXPECT_EQ(r.m().TD.TDStart, -5);
    EXPECT_EQ(r.m().TD.TDStop, 50);
    EXPECT_EQ(r.ts.graph.tdOptsTexts, std::make_pair(std::string("-5.00"), std::string("50.00")));

    r.w.Check2_Click(true);
    r.w.c.Text7.Text = "0.2";
    r.ApplyPlan("1000", "1000", 1);
    EXPECT_TRUE(r.m().Plan.CWMode);
    EXPECT_FLOAT_EQ(r.m().Plan.CWTime, 0.5f);
    EXPECT_EQ(r.w.c.Text7.Text, "0.5");
    EXPECT_EQ(r.ts.settings.text3, "0.5");
    EXPECT_EQ(r.ts.shell.panels[6], " CW");
    EXPECT_TRUE(r.vi.settings.CWOn);
}

// The time-domain sweep window fills the frame in MHz; "Apply" in the window then makes the
// transform's plan whatever unit or format the frame showed before.
TEST(PlanApply, TimeDomainSweepWindowPlanIsAppliedAsMHz) {
    struct Case {
        const char* name;
        FreqUnitOption unit;
        bool centreSpan;
    };
    for (const Case k : {Case{"kHz", FreqUnitOption::kHz, false}, Case{"GHz", FreqUnitOption::GHz, false},
                         Case{"centre/span", FreqUnitOption::MHz, true}, Case{"kHz centre/span", FreqUnitOption::kHz, true}}) {
        SCOPED_TRACE(k.name);
        WindowRig r;
        r.w.Form_Load();
        r.w.UnitClick(k.unit);
        r.w.Check1_Click(k.centreSpan);
        TDRFreqControls td; // 1024 points from 5.85937 MHz
        TDRFreqCalculateRange(r.ts.s, td);
        TDRFreqApplyToCalWindow(r.ts.s, td);
        r.w.Command1_Click();
        EXPECT_TRUE(r.ts.dialogs.shown.empty());
        EXPECT_EQ(r.m().Plan.NumPoints, 1024);
        EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, 5859370);
        EXPECT_DOUBLE_EQ(r.m().Plan.StopFreq, 1024.0 * 5859370);
        EXPECT_DOUBLE_EQ(r.m().Plan.FreqUnit, 1e6);
        EXPECT_TRUE(r.w.c.Option1 && !r.w.c.Check1.Value);
        ASSERT_EQ(r.vi.Plan.size(), 1024u);
        EXPECT_NEAR(r.vi.Plan[1023].Freq, 1024.0 * 5859370, 1.5);
    }
}

// The frame shows a unit by its option, and "Apply" reads the boxes in that unit: whatever put the
// option there, the centre and span ticked afterwards are shown in it. The default plan (300 kHz to
// 6 GHz, 101 points) stands, with the frame left in another unit by the time-domain window's MHz
// texts, or by a calibration file whose unit is GHz (which writes no box for that unit). Ticking
// "Centre/Span format" shows 3000.1500 and 5999.7000 under "MHz", and "Apply" with the list back
// at "101" and no box edited keeps the plan: not 300 kHz to 6 MHz ("Resulting start Freq <
// 300KHz") nor 300 MHz to 6.02 GHz ("Resulting stop Freq > maximum allowed").
TEST(PlanApply, CentreAndSpanShowInTheUnitTheFrameShows) {
    struct Case {
        const char* name;
        std::function<void(WindowRig&)> leave;
    };
    auto tdWindow = [](WindowRig& r) {
        TDRFreqControls td; // 1024 points from 5.85937 MHz
        TDRFreqCalculateRange(r.ts.s, td);
        TDRFreqApplyToCalWindow(r.ts.s, td);
    };
    const Case cases[] = {
        {"time-domain window over GHz",
         [&](WindowRig& r) {
             r.w.UnitClick(FreqUnitOption::GHz);
             tdWindow(r);
         }},
        {"time-domain window over kHz",
         [&](WindowRig& r) {
             r.w.UnitClick(FreqUnitOption::kHz);
             tdWindow(r);
         }},
        {"a file's GHz under the MHz boxes", [](WindowRig& r) { r.m().Plan.FreqUnit = 1e9; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WindowRig r;
        r.w.Form_Load();
        r.ApplyPlan("0.3", "6000", 1);
        k.leave(r);
        ASSERT_TRUE(r.w.c.Option1);
        r.w.Check1_Click(true);
        EXPECT_EQ(r.w.c.Text1.Text, "3000.1500");
        EXPECT_EQ(r.w.c.Text2.Text, "5999.7000");
        EXPECT_EQ(r.w.c.Text3.Text, "59.9970");
        r.w.c.PntsComboIndex = 1;
        r.ts.dialogs.Clear();
        r.w.Command1_Click();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{});
        EXPECT_EQ(r.m().Plan.NumPoints, 101);
        EXPECT_EQ(r.m().Plan.StartFreq, 300e3);
        EXPECT_EQ(r.m().Plan.StopFreq, 6e9);
        EXPECT_EQ(r.m().Plan.FreqUnit, 1e6);
        ASSERT_EQ(r.vi.Plan.size(), 101u);
        EXPECT_NEAR(r.vi.Plan.back().Freq, 6e9, 1.5);
    }
}

// A time-domain window's plan (1024 points, start and step as calculated there), with a
// calibration made on it; then "Apply" with only the level changed, the frame showing the plan as
// "Apply" left it, to every digit it has. The plan stays exactly as it was, and keeping the
// calibration restores it unchanged. 5.85937 MHz is the window's own start, whose stop lies just
// under 6 GHz.
TEST(PlanApply, AnApplyWithoutEditsKeepsAPlanShownInFull) {
    for (const auto& [startText, start] : {std::pair{"5.85937", 5859370.0}, std::pair{"2.34567", 2345670.0}}) {
        SCOPED_TRACE(startText);
        WindowRig r;
        r.w.Form_Load();
        TDRFreqControls td; // 1024 points
        td.Text1 = startText;
        TDRFreqCalculateRange(r.ts.s, td);
        TDRFreqApplyToCalWindow(r.ts.s, td);
        r.w.Command1_Click();
        const SweepPlan& p = r.m().Plan;
        ASSERT_EQ(p.StartFreq, start);
        for (int i = 0; i < 1024; ++i) r.m().Terms.ED[i] = {i * 1e-4, 0.5};
        r.m().Cal.S11CalOn = r.m().Cal.CalOn = true;
        r.w.cal().CopyTerms();

        r.w.c.Text6.Text = "-5";
        r.ts.dialogs.Clear();
        r.w.Command1_Click(); // the keep question answered Yes
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{kKeep});
        EXPECT_EQ(p.NumPoints, 1024);
        EXPECT_EQ(p.StartFreq, start);
        EXPECT_EQ(p.StepFreq, start);
        EXPECT_EQ(p.StopFreq, 1024 * start);
        EXPECT_FLOAT_EQ(p.TestLevel, -5);
        EXPECT_FALSE(r.m().Cal.KeepCal) << "the calibrated plan: nothing to interpolate";
        EXPECT_TRUE(r.m().Cal.S11CalOn);
        for (int i = 0; i < 1024; i += 93) EXPECT_EQ(r.m().Terms.ED[i], cdouble(i * 1e-4, 0.5)) << i;
        ASSERT_EQ(r.vi.Plan.size(), 1024u);
        EXPECT_NEAR(r.vi.Plan.back().Freq, 1024 * start, 1.5);
    }
}

// Boxes the program wrote for the plan in force and the user left alone keep that plan at every
// "Apply", whatever form and digits show it: 1024 points from 1 MHz shown as the centre and span
// 512.0000 / 1023.0000 (an even count's centre is not its middle), and 1024 points from
// 5.85937 MHz shown to fewer digits than it has.
TEST(PlanApply, ApplyWithoutEditsKeepsThePlanInForce) {
    struct Case {
        const char* name;
        const char* start;
        std::function<void(CalWindowEngine&)> show;
        const char *text1, *text2; // what the boxes then show
    };
    const Case cases[] = {
        {"centre/span", "1", [](CalWindowEngine& w) { w.Check1_Click(true); }, "512.0000", "1023.0000"},
        {"centre/span, TD start", "5.85937", [](CalWindowEngine& w) { w.Check1_Click(true); }, "2999.9974",
         "5994.1355"},
        {"kHz", "5.85937", [](CalWindowEngine& w) { w.UnitClick(FreqUnitOption::kHz); }, "5859.4", "5999994.9"},
        {"as a file load shows it", "5.85937",
         [](CalWindowEngine& w) {
             w.session().calWindow().SetPlanFields(1e6, "5.8594", "5999.9949", "5.8594");
         },
         "5.8594", "5999.9949"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WindowRig r;
        r.w.Form_Load();
        r.ApplyPlan(k.start, "3000", 7); // "1024 (TD)"
        const SweepPlan& p = r.m().Plan;
        const double start = p.StartFreq;
        ASSERT_EQ(start, BoxValue(k.start) * 1e6);
        k.show(r.w);
        ASSERT_EQ(r.w.c.Text1.Text, k.text1);
        ASSERT_EQ(r.w.c.Text2.Text, k.text2);
        for (int apply = 1; apply <= 2; ++apply) {
            SCOPED_TRACE(apply);
            r.w.Command1_Click();
            EXPECT_TRUE(r.ts.dialogs.shown.empty());
            EXPECT_EQ(p.NumPoints, 1024);
            EXPECT_EQ(p.StartFreq, start);
            EXPECT_EQ(p.StepFreq, start);
            EXPECT_EQ(p.StopFreq, 1024 * start);
            ASSERT_EQ(r.vi.Plan.size(), 1024u);
            EXPECT_NEAR(r.vi.Plan.back().Freq, 1024 * start, 1.5);
        }
    }
}

// Boxes left showing a plan that is no longer in force stand for what they show: a plan at
// 300.00004 MHz shown as "300.0000", then the defaults put in force without the boxes rewritten
// (as a start-up without a calibration to load does); "Apply" with the boxes unedited starts at
// 300 MHz, not at the plan the boxes were written for.
TEST(PlanApply, AnApplyWithoutEditsReadsBoxesThePlanHasLeft) {
    WindowRig r;
    r.w.Form_Load();
    r.ApplyPlan("300.00004", "350.00004", 0); // 51 points
    const SweepPlan& p = r.m().Plan;
    ASSERT_EQ(p.StartFreq, 300000040);
    r.w.UnitClick(FreqUnitOption::GHz);
    r.w.UnitClick(FreqUnitOption::MHz);
    ASSERT_EQ(r.w.c.Text1.Text, "300.0000");
    ASSERT_EQ(r.w.c.Text2.Text, "350.0000");
    r.ts.s.InitGlobals();
    ASSERT_EQ(p.StartFreq, 300e3);
    r.w.Command1_Click();
    EXPECT_EQ(p.StartFreq, 300e6);
    EXPECT_EQ(p.StopFreq, 350e6);
    EXPECT_EQ(p.NumPoints, 51);
    ASSERT_EQ(r.vi.Plan.size(), 51u);
    EXPECT_NEAR(r.vi.Plan.front().Freq, 300e6, 1.5);
}

// A failed upload leaves the plan unset, as the loader leaves it.
TEST(PlanApply, FailedUploadLeavesTheSweepUnset) {
    WindowRig r;
    r.w.Form_Load();
    r.ApplyPlan("0.3", "6000", 1);
    ASSERT_TRUE(r.m().Plan.SweepSet);
    r.vi.DropOutput(2, 1000000); // the CW setting and the check are answered, then no more
    r.ApplyPlan("1000", "2000", 1);
    EXPECT_FALSE(r.m().Plan.SweepSet);
}

// The instrument silent at the upload's alive check: it still holds the earlier plan, so nothing
// plays that under the new plan's points. The next step uploads the new plan first.
TEST(PlanApply, RefusedUploadIsSentBeforeAnythingSweeps) {
    WindowRig r;
    r.w.Form_Load();
    r.ApplyPlan("0.3", "6000", 1);
    r.vi.Silent = true;
    r.ApplyPlan("1000", "2000", 1);
    EXPECT_NE(r.ts.dialogs.MessageTexts(), std::vector<std::string>{});
    EXPECT_NEAR(r.vi.Plan[10].Freq, 300e3 + 10 * 59997000, 1.5); // the instrument's plan is the old one
    EXPECT_TRUE(r.m().Plan.SweepSet);
    EXPECT_TRUE(r.m().Plan.PlanReloadPending);

    r.vi.Silent = false;
    r.w.SelectType(CalKind::S21);
    r.w.StepClick(StepButton::Through);
    EXPECT_TRUE(r.w.cal().ThruDone);
    EXPECT_FALSE(r.m().Plan.PlanReloadPending);
    ASSERT_EQ(r.vi.Plan.size(), 101u);
    EXPECT_NEAR(r.vi.Plan[10].Freq, 1100e6, 1.5);
}

class KeepCal : public ::testing::Test {
protected:
    void SetUp() override {
        r.w.Form_Load();
        Calibrate("0.3", "6000");
    }
    // An S11 calibration on the plan, whose directivity is a straight line in frequency.
    void Calibrate(const char* start, const char* stop) {
        r.ApplyPlan(start, stop, 1);
        for (int k = 0; k < r.m().Plan.NumPoints; ++k) r.m().Terms.ED[k] = {Freq(k) / 6e9, 0.5};
        r.m().Cal.S11CalOn = r.m().Cal.CalOn = true;
        r.w.cal().CopyTerms();
        r.ts.dialogs.Clear();
    }
    double Freq(int k) { return r.m().Plan.StartFreq + k * r.m().Plan.StepFreq; }
    double EDError() {
        double e = 0;
        for (int k = 0; k < r.m().Plan.NumPoints; ++k)
            e = std::max(e, std::abs(r.m().Terms.ED[k] - cdouble(Freq(k) / 6e9, 0.5)));
        return e;
    }
    WindowRig r;
};

TEST_F(KeepCal, KeptPlanIsRegriddedAndMarked) {
    r.ApplyPlan("1000", "2000", 1);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{kKeep});
    EXPECT_TRUE(r.m().Cal.KeepCal);
    EXPECT_TRUE(r.m().Cal.S11CalOn);
    EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, 1e9);
    EXPECT_LT(EDError(), 1e-6);
    EXPECT_EQ(r.ts.shell.panels[3], "S11 Cal ?");
}

TEST_F(KeepCal, StopBeyondTheCalibrationRestoresItsPlan) {
    r.ApplyPlan("1000", "6020", 1);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{
                  kKeep, "Stop frequency outside existing calibration span. Calibration values will be restored"}));
    EXPECT_FALSE(r.m().Cal.KeepCal);
    EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, 300e3);
    EXPECT_DOUBLE_EQ(r.m().Plan.StopFreq, 6e9);
    EXPECT_EQ(r.m().Plan.NumPoints, 101);
    EXPECT_EQ(r.w.c.Text1.Text, "0.3000");
    EXPECT_EQ(r.w.c.Text2.Text, "6000.0000");
    EXPECT_EQ(r.w.c.Text3.Text, "59.9970");
    EXPECT_EQ(r.w.ListIndex(), 1);
    EXPECT_LT(EDError(), 1e-12);
    // The restored plan is the one the instrument plays.
    ASSERT_EQ(r.vi.Plan.size(), 101u);
    EXPECT_NEAR(r.vi.Plan.back().Freq, 6e9, 1.5);
    EXPECT_EQ(r.ts.shell.panels[3], "S11 Cal");
}

// With "Centre/Span format" ticked, the restored plan shows as the labels say: its centre and
// span. "Apply" with nothing edited then keeps the calibrated plan and restores its terms.
TEST_F(KeepCal, RestoredPlanShowsAsCentreAndSpanWhenTicked) {
    r.w.Check1_Click(true);
    r.ApplyPlan("3010", "6000", 1); // centre and span: a stop of 6010 MHz
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{
                  kKeep, "Stop frequency outside existing calibration span. Calibration values will be restored"}));
    EXPECT_TRUE(r.w.c.Check1.Value);
    EXPECT_EQ(r.w.c.Label1, "Centre");
    EXPECT_EQ(r.w.c.Label2, "Span");
    EXPECT_EQ(r.w.c.Text1.Text, "3000.1500");
    EXPECT_EQ(r.w.c.Text2.Text, "5999.7000");
    EXPECT_EQ(r.w.c.Text3.Text, "59.9970");
    EXPECT_TRUE(r.w.c.Option1);

    r.ts.dialogs.Clear();
    r.w.Command1_Click();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{kKeep});
    EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, 300e3);
    EXPECT_DOUBLE_EQ(r.m().Plan.StopFreq, 6e9);
    EXPECT_EQ(r.m().Plan.NumPoints, 101);
    EXPECT_FALSE(r.m().Cal.KeepCal) << "the calibrated plan: its terms restored";
    EXPECT_LT(EDError(), 1e-12);
}

TEST_F(KeepCal, StartBelowTheCalibrationRestoresItsPlan) {
    Calibrate("100", "6000");
    r.ApplyPlan("50", "6000", 1);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{
                  kKeep, "Start frequency outside existing calibration span. Calibration values will be restored"}));
    EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, 100e6);
    EXPECT_FALSE(r.m().Cal.KeepCal);
}

TEST_F(KeepCal, TheCalibratedPlanAgainRestoresTheTerms) {
    r.ApplyPlan("1000", "2000", 1);
    r.ApplyPlan("0.3", "6000", 1);
    EXPECT_FALSE(r.m().Cal.KeepCal);
    EXPECT_LT(EDError(), 1e-12);
}

TEST_F(KeepCal, NoOrAChangedCWModeDeletesTheCalibration) {
    r.m().Run.SweepRunning = true;
    r.ts.shell.panelLog.clear();
    r.ts.dialogs.msgAnswers.push_back(MsgResult::No);
    r.ApplyPlan("1000", "2000", 1);
    EXPECT_FALSE(r.m().Cal.S11CalOn);
    EXPECT_TRUE(r.m().Cal.CalOn);
    EXPECT_FALSE(r.m().Run.SweepRunning);
    EXPECT_EQ(r.ts.shell.panelLog.front(), std::make_pair(3, std::string("UnCal")));

    r.m().Cal.S11CalOn = true;
    r.ts.dialogs.Clear();
    r.w.Check2_Click(true, false);
    r.ApplyPlan("1000", "2000", 1);
    EXPECT_TRUE(r.ts.dialogs.MessageTexts().empty());
    EXPECT_FALSE(r.m().Cal.S11CalOn);
    EXPECT_TRUE(r.m().Plan.CWMode);
}

// An S11 calibration on 1024 points from 1 MHz with graph 1 in time domain and a sweep running: an
// "Apply" that a time-domain display refuses changes nothing, however the calibration would have
// fared (the keep question, which a refused plan never reaches, or the CW box differing from the
// mode in force).
TEST(PlanApply, ARefusedApplyLeavesTheCalibrationAndThePlan) {
    const std::string invalid =
        "Invalid number of sweep points for display #1. Use even number when a graph is set to time domain or "
        "change display type.";
    const std::string interpolating =
        "Interpolating from a TD calibration (even number of sweep points) to another with a higher number of "
        "points is not supported.";
    struct Case {
        const char* name;
        int listIndex;
        bool cwBox;
        std::string refusal;
    };
    const Case cases[] = {
        {"201 points", 2, false, invalid},
        {"201 points, CW box ticked", 2, true, invalid},
        {"2048 points", 9, false, interpolating},
        {"2048 points, CW box ticked", 9, true, interpolating},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WindowRig r;
        r.w.Form_Load();
        r.ApplyPlan("1", "3000", 7); // "1024 (TD)"
        SweepPlan& p = r.m().Plan;
        ASSERT_EQ(p.NumPoints, 1024);
        for (int i = 0; i < 1024; ++i) r.m().Terms.ED[i] = {i * 1e-4, 0.5};
        r.m().Cal.S11CalOn = r.m().Cal.CalOn = true;
        r.w.cal().CopyTerms();
        r.m().Disp.GraphSet[1].Format = "TD";
        r.m().Run.SweepRunning = true;
        r.w.Check2_Click(k.cwBox);
        r.ts.dialogs.Clear();
        r.ts.shell.panelLog.clear();
        const size_t commands = r.vi.Commands().size();

        MsgResult keep = MsgResult::No; // the answer to a keep question, were it asked
        r.ts.dialogs.onShow = [&](const ShownDialog& d) {
            if (d.text == kKeep) r.ts.dialogs.msgAnswers.push_front(keep);
        };
        r.w.c.PntsComboIndex = k.listIndex;
        r.w.Command1_Click();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{k.refusal});
        EXPECT_TRUE(r.m().Cal.S11CalOn);
        EXPECT_FALSE(r.m().Cal.KeepCal);
        EXPECT_TRUE(r.m().Run.SweepRunning);
        EXPECT_TRUE(r.ts.shell.panelLog.empty()) << "no \"UnCal\"";
        EXPECT_EQ(p.NumPoints, 1024);
        EXPECT_EQ(p.StartFreq, 1e6);
        EXPECT_EQ(p.StopFreq, 1024e6);
        EXPECT_FALSE(p.CWMode);
        EXPECT_EQ(r.vi.Commands().size(), commands);

        // With the count put right the same Apply asks about the calibration as ever.
        r.ts.dialogs.Clear();
        keep = MsgResult::Yes;
        r.w.Check2_Click(false);
        r.w.c.PntsComboIndex = 7;
        r.w.Command1_Click();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{kKeep});
        EXPECT_TRUE(r.m().Cal.S11CalOn);
    }
}

// ---- Steps.

// A step the calibration engine refuses part-way (the re-upload's "No Response") is not a
// measured standard.
TEST(CalWindowSteps, RefusedStepIsNotMarked) {
    WindowRig r;
    r.w.Form_Load();
    r.ApplyPlan("0.3", "6000", 1);
    r.w.SelectType(CalKind::S11);
    // The re-upload starts and then goes unanswered.
    r.m().Plan.PlanReloadPending = true;
    r.vi.DropOutput(1, 1000000);
    r.w.StepClick(StepButton::Load);
    const auto texts = r.ts.dialogs.MessageTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No Response"), texts.end());
    EXPECT_FALSE(r.w.cal().LoadDone);
    EXPECT_EQ(r.w.c.M_Cal.Caption, "Load");
    EXPECT_EQ(r.w.c.App_Cal.Caption, "Apply Cal");
    EXPECT_FALSE(r.w.cal().CalBusy);
}

TEST(CalWindowSteps, GuardsBeforeTheStep) {
    WindowRig r;
    r.w.Form_Load();
    r.w.SelectType(CalKind::S11);
    r.w.StepClick(StepButton::Load);
    r.ApplyPlan("0.3", "6000", 1);
    r.m().Enh.TriggerMode = 1;
    r.w.StepClick(StepButton::Short);
    ASSERT_EQ(r.ts.dialogs.shown.size(), 2u);
    EXPECT_EQ(r.ts.dialogs.shown[0].text, "Set Freq Sweep First");
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "Load Cal");
    EXPECT_EQ(r.ts.dialogs.shown[1].text, "Set Trigger to Free Run First");
    EXPECT_EQ(r.ts.dialogs.shown[1].title, "Short Cal");
    // The impedance note comes once between resets.
    r.m().Enh.TriggerMode = 0;
    r.m().Emb.SysZo = 75;
    r.ts.dialogs.Clear();
    r.w.StepClick(StepButton::Load);
    r.w.StepClick(StepButton::Open);
    const auto texts = r.ts.dialogs.MessageTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "System impedance not set to 50 ohms. Ensure your cal kit suits the value chosen."),
              1);
    EXPECT_TRUE(r.w.cal().LoadDone && r.w.cal().OpenDone);
    EXPECT_EQ(r.w.c.M_Cal.Caption, "Load *");
    EXPECT_EQ(r.w.c.M_Cal.BackColor, r.m().Col.DoneColour);
}

// The window on the default plan with the insertable type chosen and "Enhanced isolation" clear.
void InsertableStepsReady(WindowRig& r) {
    r.w.Form_Load();
    r.ApplyPlan("0.3", "6000", 1);
    r.w.SelectType(CalKind::Insertable);
    r.w.Check3_Click(false);
}

// The window on the default plan with a kit that has its thru and the type `k` chosen (a step
// dialog type).
void DialogStepsReady(WindowRig& r, CalKind k) {
    r.m().ThruAvail = true;
    r.w.Form_Load();
    r.ApplyPlan("0.3", "6000", 1);
    r.w.SelectType(k);
}

// While a step runs, what would reach the instrument or the steps waits: the plan's "Apply", the
// type, "Close" (hiding the modal window would hand START back to the user), another step; "Apply
// Cal" only asks for the abort.
TEST(CalWindowSteps, OnlyAbortActsDuringAStep) {
    WindowRig r;
    InsertableStepsReady(r);
    r.w.c.Visible = true;
    r.w.cal().LoadDone = true;
    const size_t uploads = r.vi.Commands().size();
    int passes = 0;
    std::string captionDuring;
    r.w.onEvents = [&] {
        if (++passes != 3) return;
        captionDuring = r.w.c.App_Cal.Caption;
        r.w.Command1_Click();
        r.w.SelectType(CalKind::S11);
        r.w.Cls_Cal_Click();
        r.w.StepClick(StepButton::Open);
        r.w.App_Cal_Click();
    };
    r.w.StepClick(StepButton::Short);
    EXPECT_EQ(captionDuring, "Abort Cal");
    EXPECT_EQ(r.w.c.Type, CalKind::Insertable);
    EXPECT_TRUE(r.w.c.Visible);
    EXPECT_FALSE(r.w.cal().ShortDone || r.w.cal().OpenDone);
    EXPECT_TRUE(r.w.cal().LoadDone); // an earlier mark stays
    EXPECT_EQ(r.w.c.S_Cal.Caption, "Short");
    EXPECT_EQ(r.w.c.S_Cal.BackColor, kButtonFaceColour);
    EXPECT_EQ(r.w.c.ProgressBar1, 0);
    EXPECT_EQ(r.w.c.App_Cal.Caption, "Apply Cal");
    EXPECT_FALSE(r.w.cal().CalAbortReq || r.w.cal().CalBusy);
    for (const std::string& t : r.ts.dialogs.MessageTexts()) EXPECT_NE(t, kKeep);
    // No plan went out meanwhile: after the upload only the step's own exchange.
    for (size_t i = uploads; i < r.vi.Commands().size(); ++i) EXPECT_NE(r.vi.Commands()[i][0], 'W');
}

// The window's own controls stay live during a step: "Enhanced isolation" ticks, "TDR Opts" and
// "Info" show their windows. The time-domain window applied meanwhile fills the plan boxes as start
// and stop under their own labels, which a later "Apply" makes its plan; the step itself completes.
TEST(CalWindowSteps, TheWindowsOwnControlsStayLiveDuringAStep) {
    WindowRig r;
    InsertableStepsReady(r);
    r.w.Check1_Click(true);
    r.ts.shell.onShowForm = [&](const std::string& name, bool) {
        if (name != "TDR_Freq_settings") return;
        TDRFreqControls td; // 1024 points from 5.85937 MHz
        TDRFreqCalculateRange(r.ts.s, td);
        TDRFreqApplyToCalWindow(r.ts.s, td);
    };
    int passes = 0;
    r.w.onEvents = [&] {
        if (++passes != 3) return;
        r.w.Check3_Click(true);
        r.w.Command2_Click();
        r.w.Command3_Click();
    };
    r.w.StepClick(StepButton::Short);
    EXPECT_TRUE(r.w.cal().ShortDone);
    EXPECT_TRUE(r.w.c.Check3.Value);
    EXPECT_TRUE(r.w.c.Iso_Cal.Enabled) << "insertable: the box leaves the isolation button";
    EXPECT_EQ(r.ts.shell.shownForms, (std::vector<std::pair<std::string, bool>>{{"TDR_Freq_settings", true},
                                                                                 {"Iso_Info", true}}));
    EXPECT_FALSE(r.w.c.Check1.Value);
    EXPECT_EQ(r.w.c.Label1, "Start");
    EXPECT_EQ(r.w.c.Label2, "Stop");
    EXPECT_EQ(r.w.c.Text1.Text, "5.85937");
    r.w.Command1_Click();
    EXPECT_EQ(r.m().Plan.NumPoints, 1024);
    EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, 5859370);
}

// So do the unit options, "Centre/Span format" and the CW box, none of which reaches the
// instrument: clicked during a step they show the plan in GHz as centre and span and tick the CW
// box (with its warning over the calibration in force), the step completes and nothing else goes
// out. The next "Apply" after the step takes them.
TEST(CalWindowSteps, UnitsCentreSpanAndTheCWBoxStayLiveDuringAStep) {
    WindowRig r;
    InsertableStepsReady(r);
    r.m().Cal.S11CalOn = true;
    r.w.Check2_Click(false); // the first click after creation warns of nothing
    const size_t before = r.vi.Commands().size();
    int passes = 0;
    r.w.onEvents = [&] {
        if (++passes != 3) return;
        r.w.UnitClick(FreqUnitOption::GHz);
        r.w.Check1_Click(true);
        r.w.Check2_Click(true);
    };
    r.w.StepClick(StepButton::Short);
    r.w.onEvents = nullptr;
    EXPECT_TRUE(r.w.cal().ShortDone);
    EXPECT_TRUE(r.w.c.Option8 && !r.w.c.Option1);
    EXPECT_EQ(r.m().Plan.FreqUnit, 1e9);
    EXPECT_EQ(r.w.c.Label1, "Centre");
    EXPECT_EQ(r.w.c.Text1.Text, "3.0002");
    EXPECT_EQ(r.w.c.Text2.Text, "5.9997");
    EXPECT_TRUE(r.w.c.Check2.Value && r.w.c.Text7.Enabled);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{"Short Circuit on Ports 1 and 2 (0.00 / 0.00mm)",
                                        "Warning: Selecting CW mode will delete existing calibration"}));
    for (size_t i = before; i < r.vi.Commands().size(); ++i) EXPECT_NE(r.vi.Commands()[i][0], 'W');

    r.w.Check1_Click(false);
    r.w.c.Text1.Text = "1";
    r.w.Command1_Click();
    EXPECT_TRUE(r.m().Plan.CWMode);
    EXPECT_EQ(r.m().Plan.StartFreq, 1e9);
    EXPECT_FALSE(r.m().Cal.S11CalOn) << "the CW mode changed";
}

// A step dialog's "Close" stays live while one of its standards is measured: it asks as ever (that
// button still shows its first caption) and Yes hides the dialog; the measurement runs to its end,
// and the step ends by what was measured.
TEST(CalWindowSteps, AStepDialogClosesDuringItsMeasurement) {
    WindowRig r;
    DialogStepsReady(r, CalKind::NonInsertable);
    r.ts.shell.onShowForm = [&](const std::string&, bool) {
        r.w.DialogMeasure(r.w.MatchCal, true);
        int passes = 0;
        r.w.onEvents = [&] {
            if (++passes == 3) r.w.DialogClose(r.w.MatchCal);
        };
        r.w.DialogMeasure(r.w.MatchCal, false);
        r.w.onEvents = nullptr;
    };
    const char* const question = "Match load cal not complete. Exit anyway?";
    r.ts.dialogs.onShow = [&](const ShownDialog& d) {
        if (d.text == question) r.ts.dialogs.msgAnswers.push_front(MsgResult::Yes);
    };
    r.ts.dialogs.Clear();
    r.ts.shell.hiddenForms.clear();
    r.w.StepClick(StepButton::Load);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{"Matched Load on Port 1 / Short on Port 2",
                                        "Matched Load on Port 2 / Short on Port 1", question}));
    EXPECT_EQ(r.ts.shell.hiddenForms, std::vector<std::string>{"MatchCal"});
    EXPECT_EQ(r.w.MatchCal.Command2.Caption, "Port 1 Short, Port 2 Load *");
    EXPECT_TRUE(r.w.cal().LoadDone);
    EXPECT_EQ(r.w.c.M_Cal.Caption, "Load *");
}

// The dialog steps count measured buttons: captions written by "Apply Cal" or a closed dialog
// never make a step done.
TEST(CalWindowSteps, DialogStepsAreDoneOnlyWhenEveryStandardWasMeasured) {
    WindowRig r;
    DialogStepsReady(r, CalKind::NonInsertable);
    std::function<void(const std::string&)> user;
    r.ts.shell.onShowForm = [&](const std::string& name, bool modal) {
        EXPECT_TRUE(modal);
        user(name);
    };
    // The first standard only: the close question, No keeps the dialog, Yes leaves it.
    int asked = 0;
    r.ts.dialogs.onShow = [&](const ShownDialog& d) {
        if (d.text == "Match load cal not complete. Exit anyway?") {
            EXPECT_EQ(d.title, "Match Cal");
            r.ts.dialogs.msgAnswers.push_front(++asked == 1 ? MsgResult::No : MsgResult::Yes);
        }
    };
    user = [&](const std::string& name) {
        ASSERT_EQ(name, "MatchCal");
        r.w.DialogMeasure(r.w.MatchCal, true);
        EXPECT_EQ(r.w.MatchCal.Command1.Caption, "Port 1 Load, Port 2 Short *");
        r.w.DialogClose(r.w.MatchCal);
        EXPECT_TRUE(r.w.MatchCal.Visible);
        r.w.DialogClose(r.w.MatchCal);
        EXPECT_FALSE(r.w.MatchCal.Visible);
    };
    r.w.StepClick(StepButton::Load);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(r.w.cal().LoadDone);
    EXPECT_EQ(r.w.c.M_Cal.Caption, "Load");

    // Both standards: no question, the step is done.
    user = [&](const std::string&) {
        r.w.DialogMeasure(r.w.MatchCal, false);
        r.w.DialogClose(r.w.MatchCal);
    };
    r.w.StepClick(StepButton::Load);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(r.w.cal().LoadDone);
    EXPECT_EQ(r.w.c.M_Cal.Caption, "Load *");

    // Captions as "Apply Cal" leaves them, nothing measured, closed by the close box.
    r.w.ResetCalSteps();
    r.w.MatchCal.Command1.Caption = "Port 1 Load / Port 2 Short";
    r.w.MatchCal.Command2.Caption = "Port 2 Load / Port 1 Short";
    user = [&](const std::string&) { r.w.DialogClose(r.w.MatchCal, true); };
    r.w.StepClick(StepButton::Load);
    EXPECT_FALSE(r.w.cal().LoadDone);
    EXPECT_EQ(asked, 2);

    // The unknown thru's dialog closed without "Measure".
    r.w.SelectType(CalKind::UnknownThru);
    user = [&](const std::string& name) {
        ASSERT_EQ(name, "ThruCalForm");
        r.w.DialogClose(r.w.ThruCalForm);
    };
    r.w.StepClick(StepButton::Through);
    EXPECT_FALSE(r.w.cal().ThruDone);
    EXPECT_EQ(r.w.c.Thru_Cal.Caption, "Through");
}

// A measurement aborted inside a dialog still shows its done caption and colour: the abort
// reaches the step through its request, so closing asks nothing and the step ends not done.
TEST(CalWindowSteps, AnAbortInsideADialogReachesTheStepNotTheCaptions) {
    WindowRig r;
    DialogStepsReady(r, CalKind::NonInsertable);
    std::function<void()> user;
    r.ts.shell.onShowForm = [&](const std::string&, bool) { user(); };
    auto abortDuring = [&](const std::function<void()>& measure) {
        int passes = 0;
        r.w.onEvents = [&] {
            if (++passes == 3) r.w.App_Cal_Click();
        };
        measure();
        r.w.onEvents = nullptr;
    };
    user = [&] {
        abortDuring([&] { r.w.DialogMeasure(r.w.MatchCal, true); });
        r.w.DialogMeasure(r.w.MatchCal, false);
        EXPECT_EQ(r.w.MatchCal.Command1.Caption, "Port 1 Load, Port 2 Short *");
        EXPECT_EQ(r.w.MatchCal.Command1.BackColor, r.m().Col.DoneColour);
        EXPECT_EQ(r.w.MatchCal.Command2.Caption, "Port 1 Short, Port 2 Load *");
        r.w.DialogClose(r.w.MatchCal);
        EXPECT_FALSE(r.w.MatchCal.Visible);
    };
    r.w.StepClick(StepButton::Load);
    for (const std::string& t : r.ts.dialogs.MessageTexts()) EXPECT_NE(t, "Match load cal not complete. Exit anyway?");
    EXPECT_FALSE(r.w.cal().LoadDone);
    EXPECT_EQ(r.w.c.M_Cal.Caption, "Load");
    EXPECT_FALSE(r.w.cal().CalAbortReq);

    // The Through dialog shows "Measure *" whenever ThruCalDone stands after its measurement.
    r.w.SelectType(CalKind::UnknownThru);
    r.m().Cal.ThruCalDone = true;
    user = [&] {
        abortDuring([&] { r.w.DialogMeasure(r.w.ThruCalForm, true); });
        EXPECT_EQ(r.w.ThruCalForm.Command1.Caption, "Measure *");
        r.w.DialogClose(r.w.ThruCalForm);
    };
    r.w.StepClick(StepButton::Through);
    EXPECT_FALSE(r.w.cal().ThruDone);
    EXPECT_EQ(r.w.c.Thru_Cal.Caption, "Through");
}

// Standards measured in the Load or unknown-thru dialog on 101 points from 0.3 to 6000 MHz, then
// another plan put in force: in the program by a file load of 201 points, after which the shell
// calls SetCalButtons; in the library by a new plan, after which the steps are reset. Readings of
// 101 points are no standards of 201: the dialog's buttons show their first captions and colour,
// and closing the dialog unmeasured leaves the step not done, the Load dialog asking first. On the
// same points the dialogs keep what they measured.
TEST(CalWindowSteps, DialogStandardsOfAnotherPlanDoNotCount) {
    const char* const question = "Match load cal not complete. Exit anyway?";
    struct Case {
        const char* name;
        Profile profile;
        CalKind kind;
        bool otherPlan;
    } cases[] = {
        {"load dialog, another plan loaded", Profile::Program, CalKind::NonInsertable, true},
        {"load dialog, the same plan loaded", Profile::Program, CalKind::NonInsertable, false},
        {"thru dialog, another plan loaded", Profile::Program, CalKind::UnknownThru, true},
        {"thru dialog, the same plan loaded", Profile::Program, CalKind::UnknownThru, false},
        {"library thru dialog, another plan", Profile::Library, CalKind::UnknownThru, true},
        {"library thru dialog, the same plan", Profile::Library, CalKind::UnknownThru, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig r(c.profile);
        DialogStepsReady(r, c.kind);
        const bool load = c.kind == CalKind::NonInsertable;
        StepDialogState& d = load ? r.w.MatchCal : r.w.ThruCalForm;
        const StepButton step = load ? StepButton::Load : StepButton::Through;
        const bool& done = load ? r.w.cal().LoadDone : r.w.cal().ThruDone;
        bool measure = true;
        r.ts.shell.onShowForm = [&](const std::string&, bool) {
            if (measure) {
                r.w.DialogMeasure(d, true);
                if (load) r.w.DialogMeasure(d, false);
            }
            r.w.DialogClose(d);
        };
        r.ts.dialogs.onShow = [&](const ShownDialog& shown) {
            if (shown.text == question) r.ts.dialogs.msgAnswers.push_front(MsgResult::Yes);
        };
        r.w.StepClick(step);
        ASSERT_TRUE(done);

        if (c.profile == Profile::Library) {
            r.ApplyPlan("0.3", "6000", c.otherPlan ? 2 : 1);
        } else {
            if (c.otherPlan) {
                SweepPlan& p = r.m().Plan;
                p.NumPoints = 201;
                p.StepFreq = (p.StopFreq - p.StartFreq) / 200;
            }
            r.w.SetCalButtons();
        }
        ASSERT_EQ(r.m().Plan.NumPoints, c.otherPlan ? 201 : 101);
        ASSERT_FALSE(done);
        // Given back its first caption, a button shows its first colour again, not the done one.
        if (c.profile == Profile::Program) {
            EXPECT_EQ(d.Command1.BackColor, c.otherPlan ? r.m().Col.ColButton : r.m().Col.DoneColour);
            EXPECT_EQ((load ? r.w.c.M_Cal : r.w.c.Thru_Cal).BackColor, r.m().Col.ColButton);
        }
        r.ts.dialogs.Clear();
        measure = false;
        r.w.StepClick(step);
        EXPECT_EQ(done, !c.otherPlan);
        EXPECT_EQ((load ? r.w.c.M_Cal : r.w.c.Thru_Cal).Caption,
                  std::string(load ? "Load" : "Through") + (c.otherPlan ? "" : " *"));
        const std::vector<std::string> asked = r.ts.dialogs.MessageTexts();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), question), load && c.otherPlan ? 1 : 0);
    }
}

} // namespace
} // namespace tam

namespace tam {
namespace {

using test::WindowRig;

TEST(PlanApply, DemoModeOnlyShowsThePlanAgain) {
    WindowRig r;
    r.m().Inst.DemoActive = true;
    r.w.Form_Load();
    r.w.c.Text1.Text = "1000";
    r.w.Command1_Click();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              std::vector<std::string>{"This function is not available in demo mode. Using default sweep plan."});
    EXPECT_EQ(r.w.c.Text1.Text, "0.30000");
    EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, 300e3);
    EXPECT_TRUE(r.vi.Commands().empty());
}

// The library keeps a calibration only inside its exact span, and writes no panels.
TEST(PlanApply, LibraryKeepsOnlyInsideTheCalibratedSpan) {
    WindowRig r(Profile::Library);
    r.w.Form_Load();
    r.ApplyPlan("100", "6000", 1);
    r.m().Cal.FullCalOn = true;
    r.w.cal().CopyTerms();
    r.ts.dialogs.Clear();
    r.ApplyPlan("99.95", "6000", 1); // within the program's 0.1 %
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{
                  kKeep, "Start frequency outside existing calibration span. Calibration values will be restored"}));
    EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, 100e6);
    for (int panel : {4, 6, 7}) EXPECT_EQ(r.ts.shell.panels.count(panel), 0u) << panel;
    EXPECT_TRUE(r.ts.graph.redraws.empty());
}

TEST(CalWindowSteps, LibraryDialogsCaptionsAndThruEstimates) {
    WindowRig r(Profile::Library);
    DialogStepsReady(r, CalKind::UnknownThru);
    EXPECT_EQ(r.w.MatchCal.Command1.Caption, "Port 1 Load / Port 2 Short");
    EXPECT_EQ(r.w.MatchCal.Close.Caption, "Exit");
    std::function<void(const std::string&)> user;
    r.ts.shell.onShowForm = [&](const std::string& name, bool) { user(name); };
    user = [&](const std::string&) {
        r.w.DialogMeasure(r.w.MatchCal, true);
        EXPECT_EQ(r.w.MatchCal.Command1.Caption, "Port 1 Load *");
        EXPECT_EQ(r.w.MatchCal.Command1.BackColor, kButtonFaceColour); // no done colour in the dialogs
        r.w.DialogMeasure(r.w.MatchCal, false);
        r.w.DialogClose(r.w.MatchCal);
    };
    r.w.StepClick(StepButton::Load);
    EXPECT_TRUE(r.w.cal().LoadDone);
    EXPECT_EQ(r.w.c.M_Cal.BackColor, kLibraryDoneColour);

    user = [&](const std::string&) {
        EXPECT_TRUE(r.w.ThruCalForm.Text1.Enabled);
        r.w.ThruCalForm.Text1.Text = "20.5";
        r.w.ThruCalForm.Text2.Text = "1.7";
        r.w.DialogMeasure(r.w.ThruCalForm, true);
        r.w.DialogClose(r.w.ThruCalForm);
    };
    r.w.StepClick(StepButton::Through);
    EXPECT_TRUE(r.w.cal().ThruDone);
    EXPECT_DOUBLE_EQ(r.m().Cal.ThruApproxLen, 20.5);
    EXPECT_DOUBLE_EQ(r.m().Cal.ThruApproxEr, 1.7);

    // The library's reset leaves the Through dialog as it was, and its Load dialog's close asks
    // only while a button shows "Port 1 Load" or "Port 2 Load", never over the reset's captions.
    r.w.SelectType(CalKind::UnknownThru);
    EXPECT_EQ(r.w.ThruCalForm.Command1.Caption, "Measure *");
    r.ts.dialogs.Clear();
    user = [&](const std::string&) { r.w.DialogClose(r.w.MatchCal); };
    r.w.StepClick(StepButton::Load);
    EXPECT_TRUE(r.ts.dialogs.MessageTexts().empty());
    EXPECT_FALSE(r.w.cal().LoadDone);
    r.w.MatchCal.Command2.Caption = "Port 2 Load";
    user = [&](const std::string&) {
        r.ts.dialogs.msgAnswers.push_front(MsgResult::Yes);
        r.w.DialogClose(r.w.MatchCal);
    };
    r.w.StepClick(StepButton::Load);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Match load cal not complete. Exit anyway?"});
}

// ---- A calibration in force stays as it is until "Apply Cal".

// An S21 calibration on a thru over the plan in force, applied without an isolation step.
void CalibrateS21OnThePlan(WindowRig& r) {
    r.w.SelectType(CalKind::S21);
    r.vi.Dut = sim::Thru();
    r.w.StepClick(StepButton::Through);
    r.ts.dialogs.msgAnswers.push_back(MsgResult::Yes); // "Isolation Not Done. Continue?"
    r.w.App_Cal_Click();
    ASSERT_TRUE(r.m().Cal.S21CalOn);
}

void CalibrateS21(WindowRig& r) {
    r.w.Form_Load();
    r.ApplyPlan("0.3", "6000", 1);
    CalibrateS21OnThePlan(r);
    r.ts.dialogs.Clear();
}

// A thru step with a 10 dB pad on, aborted or left unapplied, changes nothing of the S21
// calibration in force; "Apply Cal" then takes the pad's readings.
TEST(CalInForce, AnAbortedOrUnappliedThruStepLeavesTheCalibrationInForce) {
    WindowRig r;
    CalibrateS21(r);
    const CVec ett = r.m().Terms.ETT, ex = r.m().Terms.EX;
    r.vi.Dut = sim::Attenuator(10);
    int passes = 0;
    r.w.onEvents = [&] {
        if (++passes == 30) r.w.App_Cal_Click(); // "Abort Cal"
    };
    r.w.StepClick(StepButton::Through);
    r.w.onEvents = nullptr;
    EXPECT_FALSE(r.w.cal().ThruDone);
    EXPECT_TRUE(r.m().Cal.S21CalOn);
    EXPECT_TRUE(r.m().Terms.ETT == ett);
    EXPECT_TRUE(r.m().Terms.EX == ex);

    r.w.StepClick(StepButton::Through);
    ASSERT_TRUE(r.w.cal().ThruDone);
    r.w.Cls_Cal_Click();
    EXPECT_TRUE(r.m().Cal.S21CalOn);
    EXPECT_TRUE(r.m().Terms.ETT == ett);
    EXPECT_TRUE(r.m().Terms.EX == ex);

    r.ts.dialogs.msgAnswers.push_back(MsgResult::Yes);
    r.w.App_Cal_Click();
    for (int k = 0; k < r.m().Plan.NumPoints; ++k)
        EXPECT_NEAR(std::abs(r.m().Terms.ETT[k] / ett[k]), std::pow(10.0, -0.5), 1e-2) << k; // leakage aside
}

// Two insertable calibrations, the first with its isolation step and the second without: the
// second takes its isolation from its own load step, not from the first one's isolation reading.
TEST(CalInForce, ACalibrationWithoutItsIsolationStepTakesNoneOfAnEarlierOne) {
    WindowRig r;
    r.w.Form_Load();
    r.ApplyPlan("0.3", "6000", 1);
    auto calibrate = [&](bool isolation) {
        r.w.SelectType(CalKind::Insertable);
        r.w.Check3_Click(false);
        const std::pair<StepButton, sim::DutModel> steps[] = {
            {StepButton::Load, sim::Reflects(0, 0)},
            {StepButton::Short, sim::Reflects(-1, -1)},
            {StepButton::Open, sim::Reflects(1, 1)},
            {StepButton::Isolation, sim::Reflects(0, 0)},
            {StepButton::Through, sim::Thru()},
        };
        for (const auto& [b, dut] : steps) {
            if (b == StepButton::Isolation && !isolation) continue;
            r.vi.Dut = dut;
            r.w.StepClick(b);
        }
        r.w.App_Cal_Click();
        ASSERT_TRUE(r.m().Cal.FullCalOn);
    };
    EXPECT_TRUE(calrig::SecondCalibrationTakesItsOwnIsolation(r.vi, r.m(), calibrate));
}

// The unknown-thru apply computes the plan's high-band factors with the corrections off too, so
// that switching them on later divides by this plan's factors.
TEST(CalInForce, UnknownThruApplyComputesTheHighBandFactorsWithTheCorrectionsOff) {
    WindowRig r;
    r.w.Form_Load();
    r.ApplyPlan("1000", "6000", 1);
    r.m().Enh.MiscCorrOff = true;
    std::fill(r.m().Terms.HiBandCorrFwd.begin(), r.m().Terms.HiBandCorrFwd.end(), cdouble(0.5, 0.5));
    r.w.ApplyType(CalKind::UnknownThru);
    const CVec applied = r.m().Terms.HiBandCorrFwd;
    CalcHiBandCorrections(r.m(), r.m().Plan.StartFreq, r.m().Plan.StepFreq, 101);
    EXPECT_TRUE(applied == r.m().Terms.HiBandCorrFwd);
    EXPECT_EQ(applied[0], cdouble(1, 0));  // 1 GHz
    EXPECT_NE(applied[100], cdouble(1, 0)); // 6 GHz
}

// Re-Start with neither "DefCal.cal" nor a factory calibration to fall back on, after a plan,
// level, bandwidth and averaging of the user's own and an S21 calibration: every status panel
// shows the defaults now in force, not the calibration and plan that are gone.
TEST(CalInForce, ReStartWithoutAStartUpCalibrationShowsTheDefaultsInEveryPanel) {
    WindowRig r;
    Form1View view;
    Form1Engine e{r.ts.s, view, [](int) {}};
    r.ts.s.SetShell(&e);
    r.vi.FirmwareVersion = "2.0"; // the start-up then looks for "FacCal.cal", which is not there
    r.w.Form_Load();
    r.m().Enh.BWIndexReq = 4;
    r.w.c.Text6.Text = "-5";
    r.ApplyPlan("10", "2008", 2); // 201 points, 9.99 MHz apart
    r.m().Enh.NumAverages = 4;
    RestartAveraging(r.ts.s);
    CalibrateS21OnThePlan(r);
    const std::array<std::string, 10> before = {"", "", "", "S21 Cal", "P1 Level: -5dBm", "Sweep Off",
                                                "9.9900 MHz", "Pts: 201", "BW: 10kHz", "Averages: 4"};
    for (int k = 3; k <= 9; ++k) ASSERT_EQ(e.StatusPanel(k), before[k]) << k;

    r.ts.clock.SetStepPerRead(1);
    r.ts.dialogs.Clear();
    r.ts.dialogs.msgAnswers = {MsgResult::Yes, MsgResult::OK};
    e.ReStart_Click();
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(),
              "Last Cal Not Found (DefCal.cal file missing or corrupt). Carry out a calibration and display set "
              "up first.");
    ASSERT_FALSE(r.m().Cal.S21CalOn);
    const std::array<std::string, 10> after = {"", "GT-58/00042", "USB, 4 Mb/s", "UNCAL", "P1 Level: 0dBm",
                                               "Sweep Off", "59.9970 MHz", "Pts: 101", "BW: 140kHz", "Averages: 1"};
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(e.StatusPanel(k), after[k]) << k;
}

} // namespace
} // namespace tam
