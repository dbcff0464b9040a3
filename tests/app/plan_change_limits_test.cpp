// Limit lines as a user moves between the windows on the instrument: segments applied in the limit
// panel, a new plan applied in the calibration window, then the limit panel's "Apply and Close";
// and the older four-segment window switching limits off while their alarm sounds.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "caldialogs/calibration.h"
#include "instrument/instrument_tables.h"
#include "instrument/sweep_rig.h"
#include "platform/docs_folder.h"
#include "settings/new_limits_set.h"
#include "settings/settings_windows.h"
#include "testsupport/grab_as_shown.h"

using namespace tam;

namespace {

void Type(QLineEdit* box, const QString& text) {
    box->setText(text);
    emit box->textEdited(text);
}

struct PlanChangeRig {
    test::TempDocs docs;
    test::SweepRig r;
    std::vector<int> exits;
    std::unique_ptr<Form1> w;
    DataModel& m = r.m();

    PlanChangeRig() {
        w = std::make_unique<Form1>(r.s(), [this](int code) { exits.push_back(code); });
        r.s().InitGlobals();
        w->engine().ApplyButtonFaces();
        m.Inst.InstrumentOpen = true;
        m.Inst.DemoActive = false;
        ReadVCOTables(r.s());
        ReadLevelTables(r.s());
        m.Plan.LevelMode = 1;
        m.Enh.NumAverages = 1;
        m.Run.SweepStopped = true;
        m.Disp.DisplayLayout = "all";
        const char* params[] = {"", "S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].Parameter = params[c];
    }
    Calibration& Cal() { return *dynamic_cast<Calibration*>(w->registry().Get("Calibration")); }
    NewLimitsSet& Limits() { return *dynamic_cast<NewLimitsSet*>(w->registry().Get("NewLimitsSet")); }

    // The calibration window's "Apply" with a start and stop in MHz, at 101 points.
    void ApplyPlan(const QString& start, const QString& stop) {
        Calibration& c = Cal();
        c.show();
        c.Option1->click();
        c.PntsCombo->setCurrentText("101");
        Type(c.Text1, start);
        Type(c.Text2, stop);
        c.Command1->click();
        c.hide();
        ASSERT_TRUE(m.Plan.SweepSet);
    }
    // Channel 1 limited from 1000 to 2000 MHz between 0 and -10 with its alarm, and a sweep that
    // breaks the limit: the alarm sounds.
    void FailingSweepWithAlarm() {
        w->LimiLines->click();
        NewLimitsSet& lim = Limits();
        lim.Check[ShowLimitsBox(1)]->click();
        lim.Check[37]->click();
        lim.Check[38]->click();
        Type(lim.Text[1], "1000");
        Type(lim.Text[2], "2000");
        Type(lim.Text[3], "0");
        Type(lim.Text[4], "-10");
        lim.TabApply[1]->click();
        lim.Command1->click();
        ASSERT_TRUE(m.Lim.LimitsOn && m.Lim.LimitAlarm);
        for (int k = 1; k <= 101; ++k) m.Trace.DispValues(1, k, 0) = -5;
        m.Trace.DispValues(1, 20, 0) = 3;
        w->graph().LimitTest("ALL");
        ASSERT_TRUE(m.Lim.LimitFailAny);
        ASSERT_TRUE(w->engine().Timer3Enabled());
        ASSERT_EQ(w->PanelText(3).toStdString(), "S11 fail, Ch  1");
    }
    bool Limited(int point, float upper, float lower) const {
        return m.Trace.LimitValues(1, point, 0) == upper && m.Trace.LimitValues(1, point, 1) == lower;
    }
};

TEST(PlanChangeLimits, AppliedSegmentsFollowTheNewPlan) {
    PlanChangeRig t;
    t.ApplyPlan("0.3", "6000");
    ASSERT_EQ(t.m.Plan.NumPoints, 101);

    // Channel 1: one segment 1000 to 2000 MHz between 0 and -10, with its alarm, which a
    // failing sweep sets going.
    t.FailingSweepWithAlarm();
    NewLimitsSet& lim = t.Limits();
    EXPECT_EQ(lim.Text[1]->text().toStdString(), "1020.2490");
    EXPECT_EQ(lim.Text[2]->text().toStdString(), "1980.2010");

    // A new plan puts the limits and their alarm off: no beeping, and the status panel shows the
    // calibration state again.
    t.ApplyPlan("1000", "2000");
    ASSERT_EQ(t.m.Plan.StepFreq, 10e6);
    EXPECT_FALSE(t.m.Lim.LimitsOn);
    EXPECT_FALSE(t.m.Lim.LimitAlarm);
    EXPECT_FALSE(t.m.Lim.LimitFailAny);
    EXPECT_FALSE(t.w->engine().Timer3Enabled());
    EXPECT_EQ(t.w->PanelText(3).toStdString(), "UNCAL");

    // "Apply and Close" puts the segment on the new plan's points before switching it on, silently:
    // the boxes keep what the tab's Apply wrote.
    t.w->LimiLines->click();
    t.r.ts.dialogs.Clear();
    lim.Command1->click();
    EXPECT_TRUE(t.r.ts.dialogs.shown.empty());
    EXPECT_TRUE(t.m.Lim.LimitsOn);
    EXPECT_TRUE(t.m.Lim.LimitAlarm);
    EXPECT_EQ(lim.Text[1]->text().toStdString(), "1020.2490");
    EXPECT_EQ(lim.Text[2]->text().toStdString(), "1980.2010");
    EXPECT_TRUE(t.Limited(2, 1000, -1000));
    for (int k = 3; k <= 99; ++k) EXPECT_TRUE(t.Limited(k, 0, -10)) << k;
    EXPECT_TRUE(t.Limited(100, 1000, -1000));

    // A plan within the segment: every point of it is limited, and nothing is reported.
    t.ApplyPlan("1100", "1400");
    t.w->LimiLines->click();
    t.r.ts.dialogs.Clear();
    lim.Command1->click();
    EXPECT_TRUE(t.r.ts.dialogs.shown.empty());
    EXPECT_FALSE(lim.isVisible());
    EXPECT_TRUE(t.m.Lim.LimitsOn);
    for (int k = 1; k <= 101; ++k)
        ASSERT_TRUE(t.Limited(k, 0, -10)) << k;
}

// Two segments of channel 1; a new plan that holds the first and not the second. "Apply and Close"
// places both on the new plan and reports nothing: segment 1 goes onto the new plan's points and
// is switched on, segment 2 has no point on it.
TEST(PlanChangeLimits, ASegmentBesideTheNewPlanWritesNothing) {
    PlanChangeRig t;
    t.ApplyPlan("0.3", "6000");
    t.w->LimiLines->click();
    NewLimitsSet& lim = t.Limits();
    lim.Check[ShowLimitsBox(1)]->click();
    lim.Check[37]->click();
    const char* segments[2][4] = {{"1000", "2000", "0", "-10"}, {"4000", "5000", "5", "-5"}};
    for (int seg = 1; seg <= 2; ++seg)
        for (int f = 0; f < 4; ++f) Type(lim.Text[SegmentText(1, seg, f)], segments[seg - 1][f]);
    lim.TabApply[1]->click();
    lim.Command1->click();
    ASSERT_TRUE(t.m.Lim.LimitsOn && t.m.Disp.GraphSet[1].LimitOn);

    t.ApplyPlan("1000", "3000");
    auto applyAndClose = [&] {
        t.w->LimiLines->click();
        t.r.ts.dialogs.Clear();
        lim.Command1->click();
        return t.r.ts.dialogs.MessageTexts();
    };
    EXPECT_TRUE(applyAndClose().empty());
    EXPECT_FALSE(lim.isVisible());
    // Segment 1 (1020.2490 to 1980.2010 MHz, as its first Apply snapped it) on the new plan's points.
    EXPECT_TRUE(t.m.Lim.LimitsOn && t.m.Disp.GraphSet[1].LimitOn);
    EXPECT_TRUE(t.Limited(1, 1000, -1000));
    for (int k = 2; k <= 50; ++k) EXPECT_TRUE(t.Limited(k, 0, -10)) << k;
    for (int k = 51; k <= 101; ++k)
        EXPECT_TRUE(t.Limited(k, 1000, -1000)) << k;
    // Written for this plan now: the next "Apply and Close" applies nothing and says nothing.
    EXPECT_TRUE(applyAndClose().empty());
    EXPECT_TRUE(t.m.Lim.LimitsOn && t.m.Disp.GraphSet[1].LimitOn);
}

// A new plan that deletes the calibration: the panel reads "UnCal" afterwards, whether the alarm
// that stops with the limits had announced a failure or not.
TEST(PlanChangeLimits, ADeletedCalibrationReadsUnCalWhenTheAlarmStops) {
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "a failure announced" : "the alarm on, the last test passed");
        PlanChangeRig t;
        t.ApplyPlan("0.3", "6000");
        t.FailingSweepWithAlarm();
        if (!failing) {
            t.m.Trace.DispValues(1, 20, 0) = -5;
            t.w->graph().LimitTest("ALL");
            ASSERT_FALSE(t.m.Lim.LimitFailAny);
        }
        t.m.Cal.S11CalOn = true;
        t.r.ts.dialogs.msgAnswers.push_back(MsgResult::No); // "Keep existing Cal (interpolate new points)?"
        t.ApplyPlan("1000", "2000");
        ASSERT_FALSE(t.m.Cal.S11CalOn);
        EXPECT_FALSE(t.m.Lim.LimitAlarm);
        EXPECT_FALSE(t.m.Lim.LimitFailAny);
        EXPECT_FALSE(t.w->engine().Timer3Enabled());
        EXPECT_EQ(t.w->PanelText(3).toStdString(), "UnCal");
    }
}

// The four-segment window's Apply leaving the limit lines off, with "Show Limits" unticked or with
// no channel ticked in any segment: the alarm stops as the limit panel's off does.
TEST(PlanChangeLimits, LegacyWindowOffStopsTheAlarm) {
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "no channel ticked" : "Show Limits unticked");
        PlanChangeRig t;
        t.ApplyPlan("0.3", "6000");
        t.FailingSweepWithAlarm();
        auto& legacy = *dynamic_cast<LimitsSet*>(t.w->registry().Get("LimitsSet"));
        legacy.show();
        legacy.Check[5]->setChecked(show);
        if (!show) tam::test::SaveGrab(legacy, "LimitsSet");
        legacy.Command5->click();
        EXPECT_FALSE(legacy.isVisible());
        EXPECT_FALSE(t.m.Lim.LimitsOn);
        EXPECT_FALSE(t.m.Lim.LimitAlarm);
        EXPECT_FALSE(t.m.Lim.LimitFailAny);
        EXPECT_FALSE(t.w->engine().Timer3Enabled()) << "no beep every 2 s";
        EXPECT_EQ(t.w->PanelText(3).toStdString(), "UNCAL");
    }
}

} // namespace
