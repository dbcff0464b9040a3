// The calibration window's rules without a display: creation, the step buttons of each type,
// the steps and their dialogs, "Apply Cal" and its refusals, and the sweep-plan "Apply" with its
// keep/restore/delete decisions, against the virtual instrument.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "calibration/cal_rig.h"
#include "window_rig.h"
#include "testsupport/files.h"

namespace tam {
namespace {

using test::Slurp;

using test::WindowRig;

// Bundles the engine's five step flags in the order Load, Short, Open, Isolation, Through, so
// table rows can give them as brace lists such as {1, 1, 0, 1, 1}.
struct Marks {
    bool l, s, o, i, t;
};
// Sets all five flags in one statement with comma expressions, so a test can act as if the steps
// were measured without measuring them.
void SetMarks(CalibrationEngine& e, Marks k) {
    e.LoadDone = k.l, e.ShortDone = k.s, e.OpenDone = k.o, e.IsoDone = k.i, e.ThruDone = k.t;
}
// Reads the flags back in the same order as SetMarks, so a refusal test can compare each flag with
// its row.
Marks GetMarks(const CalibrationEngine& e) { return {e.LoadDone, e.ShortDone, e.OpenDone, e.IsoDone, e.ThruDone}; }
// True as soon as any one flag is set; a reset, a SetCalButtons call and a successful Apply must
// all leave it false.
bool AnyMark(const CalibrationEngine& e) { return e.LoadDone || e.ShortDone || e.OpenDone || e.IsoDone || e.ThruDone; }

// ---- Creation.

TEST(CalWindowCreation, PlanBoxesListAndType) {
    test::TestSession ts;
    ts.s.InitGlobals();
    {
        CalWindowEngine w(ts.s);
        w.Form_Load();
        EXPECT_EQ(w.c.Text1.Text, "0.300");
        EXPECT_EQ(w.c.Text2.Text, "6000.000");
        EXPECT_EQ(w.c.Text3.Text, "59.997");
        EXPECT_EQ(w.ListIndex(), 1);
        EXPECT_EQ(w.c.Type, CalKind::S11S21); // CalType "both"
        EXPECT_TRUE(w.ZoNotePending);
    }
    // Zero start and zero points, yet the start text still reads "0.300" and the point list still
    // selects index 1.
    ts.m().Plan.StartFreq = 0;
    ts.m().Plan.NumPoints = 0;
    ts.m().Cal.CalType = "S11";
    // With FullCalOn set, creation picks the insertable type even though CalType reads "S11".
    ts.m().Cal.FullCalOn = true;
    CalWindowEngine w(ts.s);
    w.Form_Load();
    EXPECT_EQ(w.c.Text1.Text, "0.300");
    EXPECT_EQ(w.c.Text2.Text, "8000.000");
    EXPECT_EQ(w.c.Text3.Text, "29.970");
    EXPECT_EQ(w.ListIndex(), 1); // a count of 0 selects "101"
    EXPECT_EQ(w.c.Type, CalKind::Insertable);
    // At creation the insertable type shows Through but not Isolation; the reset rows below show
    // both for this type when the enhanced isolation box starts ticked.
    EXPECT_TRUE(w.c.Thru_Cal.Enabled);
    EXPECT_FALSE(w.c.Iso_Cal.Enabled);
}

// The first click of the CW box after creation warns of nothing, whether creation made it (CW mode
// in force ticks the box) or the user; every later click that would switch the mode of a
// calibration in force warns.
TEST(CalWindowCreation, CWWarningsFromTheSecondClickOn) {
    test::TestSession ts;
    ts.s.InitGlobals();
    // An S11 calibration in force with CW mode on, so creation ticks Check2 and copies CWTime into
    // Text7, all without any dialog.
    ts.m().Cal.S11CalOn = true;
    ts.m().Plan.CWMode = true;
    ts.m().Plan.CWTime = 2;
    CalWindowEngine w(ts.s);
    w.Form_Load();
    EXPECT_TRUE(w.c.Check2.Value);
    EXPECT_EQ(w.c.Text7.Text, "2");
    EXPECT_TRUE(ts.dialogs.shown.empty());
    // This clearing click is the first click after creation, yet it still warns: creation's own
    // tick was the first click.
    w.Check2_Click(false);
    EXPECT_EQ(ts.dialogs.MessageTexts(),
              std::vector<std::string>{"Warning: De-selecting CW mode will delete existing calibration"});

    // The second session has a full calibration in force but CW mode off.
    test::TestSession ts2;
    ts2.s.InitGlobals();
    ts2.m().Cal.FullCalOn = true;
    CalWindowEngine w2(ts2.s);
    w2.Form_Load();
    w2.Check2_Click(true);
    EXPECT_TRUE(ts2.dialogs.shown.empty()) << "the first tick after creation";
    EXPECT_TRUE(w2.c.Text7.Enabled);
    w2.Check2_Click(false); // CW mode is not in force: clearing the box changes nothing
    EXPECT_TRUE(ts2.dialogs.shown.empty());
    EXPECT_FALSE(w2.c.Text7.Enabled);
    // The third click would move a calibration in force into CW mode, so only this click warns.
    w2.Check2_Click(true);
    EXPECT_EQ(ts2.dialogs.MessageTexts(),
              std::vector<std::string>{"Warning: Selecting CW mode will delete existing calibration"});
}

// The boxes a file load sets: code never warns about the calibration, the isolation box's handler
// runs only on a change of tick, and the plan texts come with the option of their unit.
TEST(CalWindowCreation, FileLoadBoxes) {
    test::TestSession ts;
    ts.s.InitGlobals();
    ts.m().Cal.S11CalOn = true;
    CalWindowEngine w(ts.s);
    w.Form_Load();
    // The services interface is the engine itself, as the next test asserts; writes through it
    // reach w.c directly.
    CalWindowServices& cw = ts.s.calWindow();

    // The S21 type enables the Isolation button, so the services' tick and disable calls have
    // something visible to change.
    w.SelectType(CalKind::S21);
    cw.SetEnhancedIsolationCheck(true);
    cw.SetIsoCalEnabled(false);
    EXPECT_TRUE(w.c.Check3.Value);
    EXPECT_FALSE(w.c.Iso_Cal.Enabled);
    cw.SetEnhancedIsolationCheck(false);
    EXPECT_TRUE(w.c.Iso_Cal.Enabled) << "clearing the tick runs the handler";
    // The button is disabled by hand and the box is cleared a second time; the handler does not
    // run, because the tick did not change.
    cw.SetIsoCalEnabled(false);
    cw.SetEnhancedIsolationCheck(false);
    EXPECT_FALSE(w.c.Iso_Cal.Enabled) << "an unchanged tick runs nothing";

    // Setting the CW boxes moves Check2 and Text7 together and shows no warning, even with an S11
    // calibration in force.
    cw.SetCWBoxes(true);
    EXPECT_TRUE(w.c.Check2.Value && w.c.Text7.Enabled);
    cw.SetCWBoxes(false);
    EXPECT_FALSE(w.c.Check2.Value || w.c.Text7.Enabled);
    EXPECT_TRUE(ts.dialogs.shown.empty()) << "no warning about the calibration in force";

    // Index 12 is a list entry; -1 and 19 are outside the list and are ignored.
    cw.SelectPntsComboIndex(12);
    EXPECT_EQ(w.ListIndex(), 12);
    cw.SelectPntsComboIndex(-1);
    cw.SelectPntsComboIndex(19);
    EXPECT_EQ(w.ListIndex(), 12) << "no such entry leaves the list";

    // Centre/span is ticked first, so loading start/stop texts must switch the label back to
    // "Start" and clear the box.
    w.Check1_Click(true);
    // The first argument is the unit: 1e3 selects Option2 (kHz), 1e6 selects Option1, and a unit
    // of 1 matches no option and leaves every text as it was.
    cw.SetPlanFields(1e3, "1000000.0", "3000000.0", "5000.0");
    EXPECT_EQ(w.c.Text1.Text, "1000000.0");
    EXPECT_FALSE(w.c.Check1.Value) << "start and stop texts leave the centre/span format";
    EXPECT_EQ(w.c.Label1, "Start");
    EXPECT_EQ(w.c.Text3.Text, "5000.0");
    EXPECT_TRUE(w.c.Option2 && !w.c.Option1 && !w.c.Option8) << "kHz texts under the kHz option";
    cw.SetPlanFields(1e6, "1000.0000", "3000.0000", "5.0000");
    EXPECT_TRUE(w.c.Option1 && !w.c.Option2);
    cw.SetPlanFields(1, "1", "2", "3");
    EXPECT_EQ(w.c.Text1.Text, "1000.0000") << "another unit leaves the texts";
}

// What the loaders, the level setter and the time-domain options write through the window's
// services reaches its controls; the loaders name the type by its option.
TEST(CalWindowCreation, ServicesWriteTheControls) {
    test::TestSession ts;
    ts.s.InitGlobals();
    CalWindowEngine w(ts.s);
    w.Form_Load();
    CalWindowServices& cw = ts.s.calWindow();
    ASSERT_EQ(&cw, &w);
    // Types are chosen by option name; reading back gives the same name, e.g. "Option9" is the
    // unknown-thru type.
    cw.SelectCalType("Option9");
    EXPECT_EQ(w.c.Type, CalKind::UnknownThru);
    EXPECT_EQ(cw.SelectedCalType(), "Option9");
    cw.SelectCalType("Option3");
    EXPECT_EQ(cw.SelectedCalType(), "Option3");
    cw.SetText6("-12.5");
    EXPECT_EQ(w.c.Text6.Text, "-12.5");
    // GHz is selected first, so the MHz setter must itself move the option back to Option1.
    w.UnitClick(FreqUnitOption::GHz);
    cw.SetPlanFieldsMHz("100.0000", "200.0000", "1.0000", 15);
    EXPECT_EQ(w.c.Text2.Text, "200.0000");
    EXPECT_TRUE(w.c.Option1 && !w.c.Option8);
    EXPECT_EQ(w.ListIndex(), 15);
    cw.SetPlanFieldsMHz("1", "2", "3", -1); // -1 leaves the list
    EXPECT_EQ(w.ListIndex(), 15);
    // The three texts are written as given, with no reformatting: "0.3" stays "0.3".
    cw.SetPlanBoxes("0.3", "6000", "0.3");
    EXPECT_EQ(w.c.Text3.Text, "0.3");
    // The combo is matched on the whole entry text: "1024 (TD)" is index 7, while a plain "1024"
    // matches nothing and the list stays put.
    cw.SelectPntsCombo("1024 (TD)");
    EXPECT_EQ(w.ListIndex(), 7);
    cw.SelectPntsCombo("1024"); // no such entry
    EXPECT_EQ(w.ListIndex(), 7);
}

TEST(CalWindowPlanDisplay, UnitsCentreSpanAndUpdate) {
    test::TestSession ts;
    ts.s.InitGlobals();
    // The centre and span are set directly, so the centre/span display has its own values to show.
    ts.m().Plan.FCentre = 3000150000;
    ts.m().Plan.FSpan = 5999700000;
    CalWindowEngine w(ts.s);
    w.Form_Load();
    w.c.Text1.Text = "123"; // typed, not applied: a unit click throws it away
    // Texts are rebuilt from the plan in the chosen unit: 0.3 MHz shows as "300.0" kHz and 6000
    // MHz as "6000000.0", with one decimal in kHz.
    w.UnitClick(FreqUnitOption::kHz);
    EXPECT_EQ(w.c.Text1.Text, "300.0");
    EXPECT_EQ(w.c.Text2.Text, "6000000.0");
    EXPECT_EQ(w.c.Text3.Text, "59997.0");
    w.UnitClick(FreqUnitOption::GHz);
    EXPECT_EQ(w.c.Text1.Text, "0.0003");
    // With four decimals in GHz, a centre of 3000150000 Hz (3.00015 GHz) shows as "3.0002" and a
    // span of 5999700000 Hz as "5.9997".
    w.Check1_Click(true);
    EXPECT_EQ(w.c.Label1, "Centre");
    EXPECT_EQ(w.c.Text1.Text, "3.0002");
    EXPECT_EQ(w.c.Text2.Text, "5.9997");
    // Update with centre/span ticked ends in start/stop by the click row (four decimals).
    ts.m().Plan.FreqUnit = 1e6;
    w.UpdateCalFreqParameters();
    EXPECT_TRUE(w.c.Option1);
    EXPECT_FALSE(w.c.Check1.Value);
    EXPECT_EQ(w.c.Label1, "Start");
    EXPECT_EQ(w.c.Text1.Text, "0.3000");
    EXPECT_EQ(w.c.Text2.Text, "6000.0000");
}

// ---- Step buttons by type.

struct ResetRow {
    const char* name;
    CalKind kind;
    bool reset;    // ResetCalSteps, else SetCalButtons
    // The Enhanced isolation tick before the call; some routines override it, e.g. the S11 row
    // starts ticked and ends cleared and disabled.
    bool check3In;
    std::array<bool, 5> on; // Load, Short, Open, Isolation, Through
    const char* shortCaption;
    // The expected Value and Enabled of Check3 after the call.
    CtlCheck check3;
    // Whether Text5 ends enabled; only the insertable rows enable it.
    bool text5;
    // The dialogs' first buttons afterwards, each having shown "x *" (measured) before.
    const char* matchCaption;
    const char* shortDialogCaption;
    const char* thruCaption;
};

// Gives gtest the row's name for failure messages instead of a dump of its bytes.
void PrintTo(const ResetRow& r, std::ostream* os) { *os << r.name; }

class ResetTable : public ::testing::TestWithParam<ResetRow> {};

// Everything starts as if measured: all marks set, captions "x *", colour 7, and ZoNotePending
// cleared, so each expectation shows only what the routine changed.
TEST_P(ResetTable, ButtonsMarksAndCaptions) {
    const ResetRow& r = GetParam();
    test::TestSession ts;
    ts.s.InitGlobals();
    CalWindowEngine w(ts.s);
    w.Form_Load();
    w.c.Check3 = {r.check3In, true};
    SetMarks(w.cal(), {true, true, true, true, true});
    for (CtlButton* b : {&w.c.M_Cal, &w.c.S_Cal, &w.c.O_Cal, &w.c.Iso_Cal, &w.c.Thru_Cal}) {
        b->Caption = "x *";
        b->BackColor = 7;
    }
    const SweepPlan& plan = ts.m().Plan;
    for (StepDialogState* d : {&w.MatchCal, &w.ShortCal, &w.OpenCal, &w.ThruCalForm}) {
        // The dialog state has to exist before its buttons can be set.
        w.EnsureDialog(*d);
        // Records the plan in force (start, step, count and CW mode), so the dialogs count as
        // measured on the current plan.
        d->MeasuredOn = {plan.StartFreq, plan.StepFreq, plan.NumPoints, plan.CWMode}; // on the plan in force
        for (CtlMeasureButton* b : {&d->Command1, &d->Command2}) {
            b->Caption = "x *";
            b->Measured = true;
            b->BackColor = 7;
        }
    }
    w.ZoNotePending = false;
    w.c.Type = r.kind;
    // Reset rows call ResetCalSteps and loaded rows call SetCalButtons; both must clear the marks
    // and set ZoNotePending again.
    r.reset ? w.ResetCalSteps() : w.SetCalButtons();

    const std::array<bool, 5> on = {w.c.M_Cal.Enabled, w.c.S_Cal.Enabled, w.c.O_Cal.Enabled, w.c.Iso_Cal.Enabled,
                                    w.c.Thru_Cal.Enabled};
    EXPECT_EQ(on, r.on);
    EXPECT_EQ(w.c.S_Cal.Caption, r.shortCaption);
    EXPECT_EQ(w.c.M_Cal.Caption, "Load");
    EXPECT_EQ(w.c.O_Cal.Caption, "Open");
    EXPECT_EQ(w.c.Iso_Cal.Caption, "Isolation");
    EXPECT_EQ(w.c.Thru_Cal.Caption, "Through");
    EXPECT_EQ(w.c.Check3.Value, r.check3.Value);
    EXPECT_EQ(w.c.Check3.Enabled, r.check3.Enabled);
    EXPECT_EQ(w.c.Text5.Enabled, r.text5);
    EXPECT_FALSE(AnyMark(w.cal()));
    EXPECT_TRUE(w.ZoNotePending);
    // A dialog button given back its first caption counts as unmeasured; the others stay as
    // they were.
    auto expectButton = [](const CtlMeasureButton& b, const std::string& caption) {
        EXPECT_EQ(b.Caption, caption);
        EXPECT_EQ(b.Measured, caption == "x *") << caption;
    };
    expectButton(w.MatchCal.Command1, r.matchCaption);
    expectButton(w.ShortCal.Command1, r.shortDialogCaption);
    expectButton(w.ThruCalForm.Command1, r.thruCaption);
    expectButton(w.OpenCal.Command1, "x *");
    // Command2 is checked only in rows where the same dialog's first button was reset.
    if (std::string(r.matchCaption) != "x *") expectButton(w.MatchCal.Command2, "Port 1 Short, Port 2 Load");
    if (std::string(r.shortDialogCaption) != "x *") expectButton(w.ShortCal.Command2, "Port 1 Open, Port 2 Short");
    // Only the reset colours: the step buttons and the measure buttons of the Load, Short/Open
    // and Through dialogs, never the Open dialog's. A button given back its first caption shows
    // its first colour with it, also where the buttons otherwise keep their colours.
    const int32_t face = r.reset ? ts.m().Col.ColButton : 7;
    // The five step buttons end in ColButton in every row.
    for (const CtlButton* b : {&w.c.M_Cal, &w.c.S_Cal, &w.c.O_Cal, &w.c.Iso_Cal, &w.c.Thru_Cal})
        EXPECT_EQ(b->BackColor, ts.m().Col.ColButton) << b->Caption;
    for (const CtlMeasureButton* b : {&w.MatchCal.Command2, &w.ShortCal.Command1, &w.ThruCalForm.Command1})
        EXPECT_EQ(b->BackColor, b->Caption == "x *" ? face : ts.m().Col.ColButton) << b->Caption;
    // The Open dialog's first button keeps colour 7 in every row, whichever routine runs.
    EXPECT_EQ(w.OpenCal.Command1.BackColor, 7);
}

// Non-insertable and unknown-thru rows disable Open, caption Short "Short/Open" and reset the
// Short dialog to "Port 1 Short, Port 2 Open"; with Check3 ticked they also disable Isolation.
INSTANTIATE_TEST_SUITE_P(
    Types, ResetTable,
    ::testing::Values(
        ResetRow{"S11", CalKind::S11, true, true, {1, 1, 1, 0, 0}, "Short", {false, false}, false,
                 "Port 1 Load, Port 2 Short", "x *", "x *"},
        ResetRow{"S21", CalKind::S21, true, true, {0, 0, 0, 1, 1}, "Short", {false, false}, false,
                 "Port 1 Load, Port 2 Short", "x *", "x *"},
        ResetRow{"S11S21Reset", CalKind::S11S21, true, false, {1, 1, 1, 0, 1}, "Short", {true, false}, false,
                 "Port 1 Load, Port 2 Short", "x *", "x *"},
        ResetRow{"S11S21Loaded", CalKind::S11S21, false, false, {1, 1, 1, 0, 1}, "Short", {false, true}, false,
                 "x *", "x *", "x *"},
        ResetRow{"Insertable", CalKind::Insertable, true, true, {1, 1, 1, 1, 1}, "Short", {true, true}, true,
                 "Port 1 Load, Port 2 Short", "x *", "x *"},
        ResetRow{"InsertableLoaded", CalKind::Insertable, false, false, {1, 1, 1, 1, 1}, "Short", {false, true},
                 true, "x *", "x *", "x *"},
        ResetRow{"NonInsertable", CalKind::NonInsertable, true, false, {1, 1, 0, 1, 1}, "Short/Open",
                 {false, true}, false, "Port 1 Load, Port 2 Short", "Port 1 Short, Port 2 Open", "x *"},
        ResetRow{"NonInsertableEnhancedLoaded", CalKind::NonInsertable, false, true, {1, 1, 0, 0, 1}, "Short/Open",
                 {true, true}, false, "x *", "Port 1 Short, Port 2 Open", "x *"},
        ResetRow{"UnknownThruEnhanced", CalKind::UnknownThru, true, true, {1, 1, 0, 0, 1}, "Short/Open",
                 {true, true}, false, "Port 1 Load, Port 2 Short", "Port 1 Short, Port 2 Open", "Measure"},
        ResetRow{"UnknownThruLoaded", CalKind::UnknownThru, false, false, {1, 1, 0, 1, 1}, "Short/Open",
                 {false, true}, false, "x *", "Port 1 Short, Port 2 Open", "x *"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without ThruAvail, choosing the non-insertable type shows the kit message and falls back to the
// insertable type.
TEST(CalWindowTypes, NonInsertableNeedsTheKitsThruAndEnhancedIsolationSteersIsolation) {
    test::TestSession ts;
    ts.s.InitGlobals();
    CalWindowEngine w(ts.s);
    w.Form_Load();
    w.SelectType(CalKind::NonInsertable);
    EXPECT_EQ(ts.dialogs.MessageTexts(),
              std::vector<std::string>{"Cal kit (Port 1/2) does not have calibrated Thru Standard."});
    EXPECT_EQ(w.c.Type, CalKind::Insertable);
    EXPECT_TRUE(w.c.M_Cal.Enabled && w.c.O_Cal.Enabled && w.c.Iso_Cal.Enabled);
    w.Check3_Click(true); // insertable: the isolation button stays
    EXPECT_TRUE(w.c.Iso_Cal.Enabled);
    // ThruAvail now says the kits have a calibrated thru; Check3 is cleared first, so the type
    // switch starts without enhanced isolation.
    ts.m().ThruAvail = true;
    w.Check3_Click(false);
    w.SelectType(CalKind::NonInsertable);
    EXPECT_EQ(w.c.Type, CalKind::NonInsertable);
    w.Check3_Click(true);
    EXPECT_FALSE(w.c.Iso_Cal.Enabled);
    w.Check3_Click(false);
    EXPECT_TRUE(w.c.Iso_Cal.Enabled);
}

// ---- Apply Cal.

struct RefusalRow {
    const char* name;
    CalKind kind;
    Marks marks;
    MsgResult answer;
    const char* message;
};

class ApplyRefusal : public ::testing::TestWithParam<RefusalRow> {};

// Each refusal shows exactly one titled dialog and changes nothing: no calibration flag, the same
// CalType, marks and SavedNumPoints, the window still visible and no panel text.
TEST_P(ApplyRefusal, ChangesNothing) {
    const RefusalRow& r = GetParam();
    test::TestSession ts;
    ts.s.InitGlobals();
    ts.m().ThruAvail = true;
    CalWindowEngine w(ts.s);
    w.Form_Load();
    w.c.Visible = true;
    w.c.Type = r.kind;
    SetMarks(w.cal(), r.marks);
    // In rows whose message is the isolation question, this queued No is the refusing answer.
    ts.dialogs.msgAnswers.push_back(r.answer);
    const CalState before = ts.m().Cal;
    const int16_t saved = ts.m().Terms.SavedNumPoints;
    w.App_Cal_Click();
    ASSERT_EQ(ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(ts.dialogs.shown[0].text, r.message);
    EXPECT_EQ(ts.dialogs.shown[0].title, "Apply Calibration");
    const CalState& after = ts.m().Cal;
    EXPECT_EQ(after.CalOn, before.CalOn);
    EXPECT_EQ(after.CalType, before.CalType);
    EXPECT_FALSE(after.S11CalOn || after.S21CalOn || after.S11S21CalOn || after.FullCalOn);
    const Marks m = GetMarks(w.cal());
    EXPECT_TRUE(m.l == r.marks.l && m.s == r.marks.s && m.o == r.marks.o && m.i == r.marks.i && m.t == r.marks.t);
    EXPECT_EQ(ts.m().Terms.SavedNumPoints, saved);
    EXPECT_TRUE(w.c.Visible);
    EXPECT_TRUE(ts.shell.panels.empty());
}

const MsgResult kNo = MsgResult::No;
// The isolation rows have every other needed step done, so only the No refuses; the S21 row with
// only Through set shows that S21 needs nothing else to reach the question.
INSTANTIATE_TEST_SUITE_P(
    TypesAndMarks, ApplyRefusal,
    ::testing::Values(
        RefusalRow{"S11WithoutOpen", CalKind::S11, {1, 1, 0, 1, 1}, kNo, "S11 Calibration Not Complete"},
        RefusalRow{"S11S21WithoutThru", CalKind::S11S21, {1, 1, 1, 1, 0}, kNo, "Calibration Not Complete"},
        RefusalRow{"S11S21IsolationDeclined", CalKind::S11S21, {1, 1, 1, 0, 1}, kNo, "Isolation Not Done. Continue?"},
        RefusalRow{"S21WithoutThru", CalKind::S21, {1, 1, 1, 1, 0}, kNo, "Through Cal Not Done"},
        RefusalRow{"S21IsolationDeclined", CalKind::S21, {0, 0, 0, 0, 1}, kNo, "Isolation Not Done. Continue?"},
        RefusalRow{"InsertableWithoutThru", CalKind::Insertable, {1, 1, 1, 1, 0}, kNo, "Calibration Not Complete"},
        RefusalRow{"NonInsertableWithoutLoad", CalKind::NonInsertable, {0, 1, 1, 1, 1}, kNo,
                   "Calibration Not Complete"},
        RefusalRow{"UnknownThruWithoutOpen", CalKind::UnknownThru, {1, 1, 0, 1, 1}, kNo,
                   "Calibration Not Complete"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 12-term calibration from readings of a known box on the kit grid.
struct ApplyFixture : ::testing::Test {
    // Serial 12 names the log "0012-log.txt"; an 11-point kit-grid plan, ideal kits on both ports
    // and a fixed clock let the log line and the terms be compared exactly.
    void SetUp() override {
        ts.s.InitGlobals();
        ts.m().Inst.SerialNo = 12;
        calrig::KitGridPlan(ts.m().Plan, 11);
        calrig::MakeIdealKit(ts.m().P1);
        calrig::MakeIdealKit(ts.m().P2);
        w.Form_Load();
        w.logClock = [] { return QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7)); };
    }
    // Fills the engine with reflections, an ideal thru (S11 = S22 = 0, S21 = S12 = 1) and
    // isolation, then sets every mark; Apply clears the marks, so call this again before each
    // further Apply.
    void Readings() {
        calrig::MeasureReflections(w.cal(), ts.m().P1, ts.m().P2, false);
        calrig::MeasureThru(w.cal(), [](double) { return SParams{0, 1, 1, 0}; }, false);
        calrig::MeasureIsolation(w.cal(), false);
        SetMarks(w.cal(), {true, true, true, true, true});
    }
    // docs is declared before ts, so the document folder is built first and destroyed last, and it
    // outlives the session.
    test::TempDocs docs;
    test::TestSession ts;
    // Declared after ts, because member order makes ts exist before the engine takes it.
    CalWindowEngine w{ts.s};
};

TEST_F(ApplyFixture, InsertableAppliesTheTermsStateLogAndBackup) {
    Readings();
    w.c.Type = CalKind::Insertable;
    // The expected levels, 2 from 2.5 and 4 from 3.5, show halves rounded to the even integer.
    ts.m().Plan.TestLevel = 2.5f;
    // The reference length and delay are nonzero so the test can show Apply zeroes them and writes
    // "0" to the time-input setting.
    ts.m().Ref.RefLenS21 = 3;
    ts.m().Ref.RefPlaneDelay = 1;
    ts.m().Cal.KeepCal = true;
    ts.shell.panels[5] = "Sweep Off";
    w.c.Visible = true;
    w.App_Cal_Click();
    EXPECT_TRUE(ts.dialogs.shown.empty()); // no isolation question for the 12-term types
    const CalState& cs = ts.m().Cal;
    EXPECT_TRUE(cs.FullCalOn && cs.CalOn);
    EXPECT_FALSE(cs.S11CalOn || cs.S21CalOn || cs.S11S21CalOn || cs.UTCalOn || cs.KeepCal);
    EXPECT_EQ(cs.CalType, "All");
    EXPECT_EQ(ts.shell.panels[3], "12 Term Cal");
    EXPECT_EQ(ts.m().Plan.CalLevel, 2);
    // At each of the 11 grid points, the ED and ETT terms must match the known box within 1e-9.
    for (int k = 0; k < 11; ++k) {
        const calrig::Box b = calrig::BoxAt(calrig::PlanFreq(ts.m().Plan, k));
        EXPECT_LT(std::abs(ts.m().Terms.ED[k] - b.ED), 1e-9);
        EXPECT_LT(std::abs(ts.m().Terms.ETT[k] - b.ETT), 1e-9);
    }
    EXPECT_EQ(ts.m().Terms.SavedNumPoints, 11);
    EXPECT_EQ(ts.m().Terms.SavedStartFreq, 300000);
    EXPECT_EQ(ts.m().Ref.RefLenS21, 0);
    EXPECT_EQ(ts.m().Ref.RefPlaneDelay, 0);
    EXPECT_EQ(ts.settings.timeInput, "0");
    EXPECT_FALSE(AnyMark(w.cal()));
    EXPECT_EQ(w.MatchCal.Command1.Caption, "Port 1 Load / Port 2 Short");
    EXPECT_EQ(w.ShortCal.Command1.Caption, "Port 1 Short");
    EXPECT_FALSE(w.c.Visible);
    EXPECT_EQ(ts.shell.hiddenForms, std::vector<std::string>{"Calibration"});
    EXPECT_EQ(ts.shell.setCalColour, ts.m().Col.ColButton);
    ASSERT_FALSE(ts.graph.redraws.empty());
    // The log holds exactly one entry, built from panel 3's type text, panel 5's sweep text and
    // the fixed clock.
    EXPECT_EQ(Slurp(docs.path() + "0012-log.txt"),
              LogEntryLine("Cal complete: 12 Term Cal - Sweep Off. ", QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7))));

    Readings();
    ts.m().Plan.TestLevel = 3.5f;
    w.App_Cal_Click();
    EXPECT_EQ(ts.m().Plan.CalLevel, 4);
    // A level of -10 dBm with the S11 type shows the level in panel 4 and "S11 Cal" in panel 3,
    // and replaces the full calibration with S11 only.
    ts.m().Plan.TestLevel = -10;
    Readings();
    w.c.Type = CalKind::S11;
    w.App_Cal_Click();
    EXPECT_EQ(ts.shell.panels[4], "P1 Level: -10dBm");
    EXPECT_EQ(ts.shell.panels[3], "S11 Cal");
    EXPECT_EQ(ts.m().Cal.CalType, "S11");
    EXPECT_TRUE(ts.m().Cal.S11CalOn && !ts.m().Cal.FullCalOn);
}

TEST_F(ApplyFixture, ResponseTypeWithoutIsolationWhenTheUserAgrees) {
    Readings();
    // Only Through is marked, which for S21 is enough to reach the isolation question, and the
    // queued Yes lets Apply go on.
    SetMarks(w.cal(), {false, false, false, false, true});
    w.c.Type = CalKind::S21;
    ts.dialogs.msgAnswers.push_back(MsgResult::Yes);
    w.App_Cal_Click();
    EXPECT_EQ(ts.dialogs.MessageTexts(), std::vector<std::string>{"Isolation Not Done. Continue?"});
    EXPECT_TRUE(ts.m().Cal.S21CalOn);
    EXPECT_EQ(ts.m().Cal.CalType, "S21");
    EXPECT_EQ(ts.shell.panels[3], "S21 Cal");
}

// The log is best effort: a log that cannot be written leaves the backup, KeepCal and hiding.
TEST_F(ApplyFixture, UnwritableLogDoesNotStopTheCalibration) {
    // A directory at the log's path means the log file cannot be opened for writing.
    std::filesystem::create_directories(docs.path() + "0012-log.txt");
    Readings();
    w.c.Type = CalKind::S11;
    ts.m().Cal.KeepCal = true;
    w.c.Visible = true;
    w.App_Cal_Click();
    EXPECT_EQ(ts.m().Terms.SavedNumPoints, 11);
    EXPECT_FALSE(ts.m().Cal.KeepCal);
    EXPECT_FALSE(w.c.Visible);
}

TEST_F(ApplyFixture, LibraryTypesAndQuietState) {
    // A separate library-profile session with no serial number; it must write no panels, no
    // redraws and no "0000-log.txt".
    test::TestSession lib(Profile::Library);
    lib.s.InitGlobals();
    calrig::KitGridPlan(lib.m().Plan, 11);
    CalWindowEngine lw(lib.s);
    lw.Form_Load();
    EXPECT_EQ(lw.c.Cls_Cal.Caption, "Close Window");
    calrig::MeasureReflections(lw.cal(), lib.m().P1, lib.m().P2, false);
    calrig::MeasureThru(lw.cal(), [](double) { return SParams{0, 1, 1, 0}; }, false);
    SetMarks(lw.cal(), {true, true, true, true, true});
    lw.c.Type = CalKind::S11S21;
    // Check3 is cleared before Apply, so the tick, and EnhIso of 1, must come from the library's
    // handling of this type.
    lw.c.Check3.Value = false;
    lw.App_Cal_Click();
    EXPECT_TRUE(lw.c.Check3.Value); // the library ticks "Enhanced isolation"
    EXPECT_EQ(lib.m().Cal.CalType, "both");
    EXPECT_EQ(lib.m().Cal.EnhIso, 1);
    // The non-insertable pass needs ThruAvail and stored thru data; here both reflection kits are
    // P1.
    lib.m().ThruAvail = true;
    calrig::MeasureReflections(lw.cal(), lib.m().P1, lib.m().P1, false);
    calrig::SetThruData(lib.m(), [](double) { return SParams{0, 1, 1, 0}; });
    calrig::MeasureThru(lw.cal(), [](double) { return SParams{0, 1, 1, 0}; }, false);
    SetMarks(lw.cal(), {true, true, true, true, true});
    lw.c.Type = CalKind::NonInsertable;
    lw.App_Cal_Click();
    EXPECT_EQ(lib.m().Cal.CalType, "Alln");
    EXPECT_TRUE(lib.shell.panels.empty());
    EXPECT_TRUE(lib.graph.redraws.empty());
    EXPECT_FALSE(std::filesystem::exists(docs.path() + "0000-log.txt"));
    // The library's reset gives the load dialog its own captions.
    EXPECT_EQ(lw.MatchCal.Command1.Caption, "Port 1 Load / Port 2 Short");
    EXPECT_EQ(lw.MatchCal.Close.Caption, "Exit");
}

TEST(CalWindowDemo, StepsAndApplyOnlyShow) {
    test::TestSession ts;
    ts.s.InitGlobals();
    ts.m().Inst.DemoActive = true;
    CalWindowEngine w(ts.s);
    w.Form_Load();
    w.c.Type = CalKind::S11;
    w.ResetCalSteps();
    // The colour is taken after the reset; a demo step click only stars the caption and fills the
    // progress bar, leaving the colour and LoadDone unchanged.
    const int32_t colour = w.c.M_Cal.BackColor;
    w.StepClick(StepButton::Load);
    EXPECT_EQ(w.c.M_Cal.Caption, "Load *");
    EXPECT_EQ(w.c.M_Cal.BackColor, colour);
    EXPECT_FALSE(w.cal().LoadDone);
    EXPECT_EQ(w.c.ProgressBar1, 100);
    w.App_Cal_Click();
    EXPECT_EQ(ts.dialogs.MessageTexts(),
              std::vector<std::string>{"This function is not available in demo mode. Using default calibration."});
    EXPECT_FALSE(ts.m().Cal.S11CalOn);
}

} // namespace
} // namespace tam

namespace tam {
namespace {

// No InitGlobals here; Continue with no kit chosen warns and keeps the chooser open, Cancel sets
// "None" even with Option1 ticked, and IsoMethod_Load resets the selection to 0 until Select
// stores it and hides the form.
TEST(CalWindowChoosers, SaveKitAndIsolationMethod) {
    test::TestSession ts;
    CalWindowEngine w(ts.s);
    w.SaveKit_Load();
    w.SaveKit_Continue();
    EXPECT_EQ(ts.dialogs.MessageTexts(), std::vector<std::string>{"Please select a kit"});
    EXPECT_EQ(ts.dialogs.shown[0].title, "Save cal kit");
    EXPECT_TRUE(w.SaveKit.Visible);
    w.SaveKit.Option2 = true;
    w.SaveKit_Continue();
    EXPECT_EQ(w.SaveKit.KitChoice, "Port2");
    EXPECT_FALSE(w.SaveKit.Visible);
    w.SaveKit_Load();
    w.SaveKit.Option1 = true;
    w.SaveKit_Cancel();
    EXPECT_EQ(w.SaveKit.KitChoice, "None");

    ts.m().Cal.IsoMethodSel = 1;
    w.IsoMethod_Load();
    EXPECT_EQ(ts.m().Cal.IsoMethodSel, 0);
    w.IsoMethod_Select(1);
    EXPECT_EQ(ts.m().Cal.IsoMethodSel, 1);
    EXPECT_EQ(ts.shell.hiddenForms.back(), "IsoMethod");
}

} // namespace
} // namespace tam
