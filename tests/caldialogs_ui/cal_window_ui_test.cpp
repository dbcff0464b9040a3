// The calibration windows headless: creation texts, display formats and the step dialogs' close
// questions through the widgets, a modal step dialog driven from inside its loop, and "Abort Cal"
// pressed while a step runs. Each window's grab goes to $TAMBREL_GRAB_DIR when set.

#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>

#include "caldialogs/calibration.h"
#include "caldialogs/register_cal_window.h"
#include "caldialogs/step_dialogs.h"
#include "instrument/instrument_tables.h"
#include "instrument/sweep_rig.h"
#include "platform/qt/window_registry.h"
#include "testsupport/grab_as_shown.h"

namespace tam {
namespace {

// The shell's window calls reach the registry, as the main window's do.
class RegistryShell : public test::FakeShell {
public:
    // The registry is held by reference, so it must outlive the shell; the fixture declares reg
    // before shell for that reason.
    explicit RegistryShell(WindowRegistry& r) : reg(r) {}
    // The call is recorded by FakeShell first, so tests can still read shownForms, and then the
    // named window is shown through the registry, whose answer is returned.
    bool ShowForm(const std::string& name, bool modal) override {
        FakeShell::ShowForm(name, modal);
        return reg.Show(QString::fromStdString(name), modal);
    }
    // Hiding is likewise recorded and then passed to the registry by name.
    void HideForm(const std::string& name) override {
        FakeShell::HideForm(name);
        reg.Hide(QString::fromStdString(name));
    }
    WindowRegistry& reg;
};

// Each test starts the session as the window rig does: globals, an open instrument, the VCO and
// level tables read, level mode 1, one average and bandwidth index 4, before the shell is swapped.
class CalWindowUi : public ::testing::Test {
protected:
    void SetUp() override {
        ts.s.InitGlobals();
        ts.m().Inst.InstrumentOpen = true;
        ReadVCOTables(ts.s);
        ReadLevelTables(ts.s);
        ts.m().Plan.LevelMode = 1;
        ts.m().Enh.NumAverages = 1;
        rig.SetBandwidthIndex(4);
        // The shell is swapped last, so the windows made in Register send their show and hide
        // calls to the registry.
        ts.s.SetShell(&shell);
    }
    // The windows go first while the registry shell is still in place; then the session gets its
    // own shell back, because ts lives in rig and outlives the shell member declared after it.
    void TearDown() override {
        reg.DestroyAll();
        ts.s.SetShell(&ts.shell);
    }
    void Register() { RegisterCalWindow(reg, ts.s); }
    // dynamic_cast gives null when no "Calibration" window is registered, which the tests turn
    // into an assertion.
    Calibration* Window() { return dynamic_cast<Calibration*>(reg.Get("Calibration")); }
    CalWindowEngine& Engine() { return *CalWindowOf(ts.s); }

    // Members are built in this order: the temporary documents folder, the rig owning the session,
    // then the registry before the shell that refers to it.
    test::TempDocs docs;
    test::SweepRig rig;
    test::TestSession& ts = rig.ts;
    WindowRegistry reg;
    RegistryShell shell{reg};
};

TEST_F(CalWindowUi, CreationShowsThePlanListAndType) {
    Register();
    Calibration* w = Window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Calibration");
    EXPECT_EQ(w->Text1->text(), "0.300");
    EXPECT_EQ(w->Text2->text(), "6000.000");
    EXPECT_EQ(w->Text3->text(), "59.997");
    // The points list has 19 entries; entry 4 is the time-domain "512 (TDR)".
    EXPECT_EQ(w->PntsCombo->count(), 19);
    EXPECT_EQ(w->PntsCombo->currentText(), "101");
    EXPECT_EQ(w->PntsCombo->itemText(4), "512 (TDR)");
    EXPECT_TRUE(w->Option6->isChecked());
    EXPECT_TRUE(w->Check3->isChecked());
    EXPECT_FALSE(w->Check3->isEnabled());
    EXPECT_FALSE(w->Iso_Cal->isEnabled());
    EXPECT_TRUE(w->Option1->isChecked());
    w->show();
    tam::test::SaveGrab(*w, "Calibration");

    // Display formats follow the unit clicks.
    w->Option2->click();
    EXPECT_EQ(w->Text1->text(), "300.0");
    EXPECT_EQ(w->Text2->text(), "6000000.0");
    EXPECT_EQ(w->Text3->text(), "59997.0");
    w->Option8->click();
    w->Check1->click();
    EXPECT_EQ(w->Label1->text(), "Centre");
    EXPECT_EQ(w->Text3->text(), "0.0600");
    // "Close" hides and colours the main window's button back.
    w->Cls_Cal->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(shell.setCalColour, ts.m().Col.ColButton);
}

TEST_F(CalWindowUi, CreationWithoutAPlanShowsTheEightGigahertzDefault) {
    ts.m().Plan.StartFreq = 0;
    Register();
    Calibration* w = Window();
    EXPECT_EQ(w->Text1->text(), "0.300");
    EXPECT_EQ(w->Text2->text(), "8000.000");
    EXPECT_EQ(w->Text3->text(), "29.970");
}

// Each step dialog's Command3 asks its own question under its own title; "No" keeps the dialog,
// "Yes" hides it.
TEST_F(CalWindowUi, StepDialogCloseQuestions) {
    Register();
    struct Row {
        const char* name;
        const char* question;
        const char* title;
    };
    for (const Row& r : {Row{"MatchCal", "Match load cal not complete. Exit anyway?", "Match Cal"},
                         Row{"ShortCal", "Open/Short cal not complete. Exit anyway?", "Open/Short Cal"},
                         Row{"OpenCal", "Open cal not complete. Exit anyway?", "Open Cal"}}) {
        SCOPED_TRACE(r.name);
        auto* d = dynamic_cast<StepDialogWindow*>(reg.Get(r.name));
        ASSERT_TRUE(d);
        d->show();
        tam::test::SaveGrab(*d, r.name);
        // Clearing first leaves exactly the one question from this click in shown.
        ts.dialogs.Clear();
        // The scripted answers are used one per question, in order.
        ts.dialogs.msgAnswers = {MsgResult::No};
        d->Command3->click();
        ASSERT_EQ(ts.dialogs.shown.size(), 1u);
        EXPECT_EQ(ts.dialogs.shown[0].text, r.question);
        EXPECT_EQ(ts.dialogs.shown[0].title, r.title);
        EXPECT_TRUE(d->isVisible());
        ts.dialogs.msgAnswers = {MsgResult::Yes};
        d->Command3->click();
        EXPECT_FALSE(d->isVisible());
        // The close box never asks.
        d->show();
        ts.dialogs.Clear();
        d->close();
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(ts.dialogs.shown.empty());
    }
    // The load dialog's window title differs from the title its close question uses.
    auto* m = dynamic_cast<StepDialogWindow*>(reg.Get("MatchCal"));
    EXPECT_EQ(m->windowTitle(), "Load Cal");
    EXPECT_EQ(m->Command1->text(), "Port 1 Load, Port 2 Short");
    auto* t = dynamic_cast<ThruCalForm*>(reg.Get("ThruCalForm"));
    EXPECT_EQ(t->Command1->text(), "Measure");
    // Frame2 is null in the program's thru form.
    EXPECT_FALSE(t->Frame2); // the program's form has no estimate boxes
    t->show();
    tam::test::SaveGrab(*t, "ThruCalForm");
    // Each window is hidden again after its grab, so none stays visible for later checks.
    for (const char* name : {"IsoMethod", "SaveKit", "Iso_Info"}) {
        QWidget* w = reg.Get(name);
        ASSERT_TRUE(w) << name;
        w->show();
        tam::test::SaveGrab(*w, name);
        w->hide();
    }
    EXPECT_EQ(reg.Get("Iso_Info")->windowTitle(), "Enhanced isolation cal information");
}

// "Info" shows the note with its picture beside the text: the two ports, their terminations and
// the crosstalk between them, drawn in black and red on white. "All" stands in a bracket of four
// lines over the three full two-port types.
TEST_F(CalWindowUi, IsolationNoteHasItsPictureAndTheTypesTheirBracket) {
    Register();
    auto* info = dynamic_cast<Iso_Info*>(reg.Get("Iso_Info"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Label1->text().toStdString(),
              "Enhanced isolation calibration measures the isolation (crosstalk) at each reflection calibration "
              "step in order to determine the effect of the impedance connected to each test port. In this way the "
              "effect can be modelled and minimised. Enhanced isolation is generally used with low resolution "
              "bandwidths and high test signal levels ");
    info->show();
    ASSERT_TRUE(info->Picture1);
    // The picture must sit clear of the text and wholly inside the window.
    EXPECT_FALSE(info->Picture1->geometry().intersects(info->Label1->geometry()));
    EXPECT_TRUE(info->rect().contains(info->Picture1->geometry()));
    // The pixel counts check only that the drawing is there: mostly white, over 0.5% dark and more
    // than 20 red pixels.
    const QImage pic = info->Picture1->grab().toImage();
    int white = 0, dark = 0, red = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const QColor c = pic.pixelColor(x, y);
            white += c == Qt::white;
            dark += c.lightness() < 128;
            red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    const int all = pic.width() * pic.height();
    EXPECT_GT(white, all / 2);
    EXPECT_GT(dark, all / 200);
    EXPECT_GT(red, 20);
    tam::test::SaveGrab(*info, "Iso_InfoPicture");
    info->hide();

    Calibration* w = Window();
    int lines = 0;
    // Horizontal and vertical line frames inside Frame3 are counted; the bracket is made of four
    // of them.
    for (QFrame* f : w->Frame3->findChildren<QFrame*>())
        lines += f->frameShape() == QFrame::HLine || f->frameShape() == QFrame::VLine;
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(w->Label8->text(), "All");
}

// The Load step of the one-kit type: the modal dialog is worked from inside its own loop.
TEST_F(CalWindowUi, ModalLoadDialogFromTheStepButton) {
    // ThruAvail lets the one-kit type be chosen, which puts "Short/Open" on S_Cal and disables
    // O_Cal.
    ts.m().ThruAvail = true;
    Register();
    Calibration* w = Window();
    w->show();
    w->Text1->setText("0.3");
    w->Text2->setText("6000");
    Engine().c.Text1.Text = "0.3";
    Engine().c.Text2.Text = "6000";
    // A step needs a plan applied first; SweepSet is asserted so a failure here is not mistaken
    // for a step failure.
    w->Command1->click();
    ASSERT_TRUE(ts.m().Plan.SweepSet);
    w->Option7->click();
    ASSERT_TRUE(w->Option7->isChecked());
    EXPECT_EQ(w->S_Cal->text(), "Short/Open");
    EXPECT_FALSE(w->O_Cal->isEnabled());

    bool ran = false;
    // M_Cal's click blocks in the modal dialog's loop, so this zero-delay timer runs inside that
    // loop; ran proves it did.
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<StepDialogWindow*>(reg.Existing("MatchCal"));
        ASSERT_TRUE(d && d->isVisible());
        // While a step's dialog is up the apply button reads "Abort Cal".
        EXPECT_EQ(w->App_Cal->text(), "Abort Cal");
        d->Command1->click();
        d->Command2->click();
        // The trailing star marks a port measurement done.
        EXPECT_EQ(d->Command2->text(), "Port 1 Short, Port 2 Load *");
        // Closing the dialog ends its loop and returns control from M_Cal's click.
        d->Command3->click();
        ran = true;
    });
    w->M_Cal->click();
    EXPECT_TRUE(ran);
    // The star on the main button marks the Load step done, and the apply button returns to "Apply
    // Cal".
    EXPECT_EQ(w->M_Cal->text(), "Load *");
    EXPECT_TRUE(Engine().cal().LoadDone);
    EXPECT_EQ(w->App_Cal->text(), "Apply Cal");
    tam::test::SaveGrab(*w, "CalibrationAfterLoad");
}

// "Abort Cal" is live while a step runs and ends it not done.
TEST_F(CalWindowUi, AbortCalDuringAStep) {
    Register();
    Calibration* w = Window();
    w->show();
    Engine().c.Text1.Text = "0.3";
    Engine().c.Text2.Text = "6000";
    w->Command1->click();
    w->Option3->click();
    int passes = 0;
    // onEvents runs on each event pass during the step; the fifth pass presses "Abort Cal" while
    // the Short step is still running.
    Engine().onEvents = [&] {
        if (++passes == 5) w->App_Cal->click();
    };
    w->S_Cal->click();
    // An aborted step is not done: no star, an empty progress bar and "Apply Cal" again.
    EXPECT_FALSE(Engine().cal().ShortDone);
    EXPECT_EQ(w->S_Cal->text(), "Short");
    EXPECT_EQ(w->ProgressBar1->value(), 0);
    EXPECT_EQ(w->App_Cal->text(), "Apply Cal");
}

// Each isolation method's frame carries a picture of what its step has on the two ports.
TEST_F(CalWindowUi, IsolationMethodFramesShowTheirPictures) {
    Register();
    // The isolation method window is built directly on the engine rather than taken from the
    // registry.
    IsoMethod w(Engine());
    EXPECT_EQ(w.windowTitle(), "Isolation Calibration (optional step)");
    EXPECT_EQ(w.Frame1->title(), "Select method");
    EXPECT_EQ(w.Frame2->title(), "Enhanced isolation calibration step");
    EXPECT_EQ(w.Frame3->title(), "Conventional isolation calibration step");
    ASSERT_EQ(w.Pictures.size(), 2u);
    EXPECT_EQ(w.Pictures[0]->parentWidget(), w.Frame2);
    EXPECT_EQ(w.Pictures[1]->parentWidget(), w.Frame3);
    std::vector<QImage> images;
    for (IsoPicture* pic : w.Pictures) {
        // Each picture must be wider than 100 pixels and hold over 100 dark pixels, and the two
        // images must differ, so each frame draws its own picture.
        ASSERT_GT(pic->width(), 100);
        const QImage img = pic->grab().toImage();
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
        EXPECT_GT(dark, 100);
        images.push_back(img);
    }
    EXPECT_NE(images[0], images[1]);
    w.show();
    tam::test::SaveGrab(w, "IsoMethod");
}

} // namespace
} // namespace tam
