// The calibration window in the program, on the virtual instrument: the colour scheme on its step
// buttons (as drawn), and the formats of its plan boxes on each path that writes them.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/colours_window.h"
#include "app/form1.h"
#include "calfile/cal_file.h"
#include "caldialogs/calibration.h"
#include "caldialogs/core/cal_window_engine.h"
#include "caldialogs/register_cal_window.h"
#include "graph/colour_convert.h"
#include "instrument/instrument_tables.h"
#include "instrument/sweep_rig.h"
#include "platform/text_file.h"
#include "testsupport/grab_as_shown.h"

using namespace tam;

namespace {

// The face as a button is drawn, beside its caption.
QColor Shown(QPushButton* b) {
    const QImage img = b->grab().toImage();
    return img.pixelColor(6, img.height() / 2);
}

// Whether the button is drawn as a button of that face colour is.
bool Near(QPushButton* b, int32_t colour) {
    QPushButton ref;
    ref.resize(b->size());
    QPalette pal = ref.palette();
    pal.setColor(QPalette::Button, ColourToQColor(colour));
    ref.setPalette(pal);
    const QColor x = Shown(b), y = Shown(&ref);
    return std::abs(x.red() - y.red()) < 8 && std::abs(x.green() - y.green()) < 8 && std::abs(x.blue() - y.blue()) < 8;
}

#define EXPECT_FACE(button, colour) \
    EXPECT_TRUE(Near(button, colour)) << #button << " shows " << Shown(button).name().toStdString()

// The main window at start-up on the virtual instrument, with the calibration window created.
struct CalProgram {
    test::TempDocs docs;
    test::SweepRig r;
    Form1 w{r.s(), [](int) {}};
    DataModel& m = r.m();
    Calibration* cal = nullptr;
    CalProgram() {
        r.s().InitGlobals();
        m.Inst.InstrumentOpen = true;
        ReadVCOTables(r.s());
        ReadLevelTables(r.s());
        m.Plan.LevelMode = 1;
        m.Enh.NumAverages = 1;
        r.SetBandwidthIndex(4);
        m.Run.SweepStopped = true;
        w.engine().SetDefaultScheme(); // as at start-up: the windows are created hidden and coloured
        cal = dynamic_cast<Calibration*>(w.registry().Get("Calibration"));
    }
    CalWindowEngine& Engine() { return *CalWindowOf(r.s()); }
    // Start and stop typed into the frame, then "Apply".
    void Apply(const char* start, const char* stop) {
        cal->Text1->setText(start);
        emit cal->Text1->textEdited(start);
        cal->Text2->setText(stop);
        emit cal->Text2->textEdited(stop);
        cal->Command1->click();
    }
};

TEST(CalibrationWindowScheme, StepButtonsFollowTheScheme) {
    CalProgram p;
    Form1& w = p.w;
    DataModel& m = p.m;
    test::SweepRig& r = p.r;
    Calibration* cal = p.cal;
    ASSERT_TRUE(cal);
    CalWindowEngine& e = p.Engine();
    p.Apply("0.3", "6000");
    ASSERT_TRUE(m.Plan.SweepSet);
    cal->Option3->click();
    EXPECT_FACE(cal->M_Cal, m.Col.ColButton);
    cal->M_Cal->click();
    ASSERT_TRUE(e.cal().LoadDone);
    EXPECT_FACE(cal->M_Cal, m.Col.DoneColour);

    // "Command buttons" red: every button takes it, the measured step's highlight ends.
    w.MenuItem("SetColour")->trigger();
    auto* colours = dynamic_cast<Colours*>(w.registry().Get("Colours"));
    ASSERT_TRUE(colours);
    r.ts.dialogs.colourAnswers = {0x0000FF};
    emit colours->Picture[9]->clicked();
    for (QPushButton* b : {cal->M_Cal, cal->S_Cal, cal->O_Cal, cal->App_Cal}) EXPECT_FACE(b, 0x0000FF);

    // "Highlight button" blue: the next measured step shows it; the others keep the new face
    // through the window's own changes.
    r.ts.dialogs.colourAnswers = {0xFF0000};
    emit colours->Picture[10]->clicked();
    cal->S_Cal->click();
    ASSERT_TRUE(e.cal().ShortDone);
    EXPECT_FACE(cal->S_Cal, 0xFF0000);
    EXPECT_FACE(cal->M_Cal, 0x0000FF);
    // A new type resets the steps to the scheme's button colour.
    cal->Option4->click();
    EXPECT_FACE(cal->S_Cal, 0x0000FF);
    EXPECT_FACE(cal->Thru_Cal, 0x0000FF);
}

// Each path that writes the plan boxes in its own formats: creation ("###0.000", step
// "##0.000"), "Apply" (MHz start and stop "###0.00000", centre and span "###0.0000"), a unit or
// centre/span click ("###0.0000"; kHz "#######.0"), and the plan shown again after "Apply" is
// refused in demo mode ("###0.00000"; kHz "#######.00").
TEST(CalibrationWindowPlanBoxes, EachPathShowsItsOwnFormat) {
    CalProgram p;
    Calibration* cal = p.cal;
    ASSERT_TRUE(cal);
    auto boxes = [&] {
        return cal->Text1->text().toStdString() + " " + cal->Text2->text().toStdString() + " " +
               cal->Text3->text().toStdString();
    };
    EXPECT_EQ(boxes(), "0.300 6000.000 59.997"); // created
    p.Apply("100", "1000");
    ASSERT_TRUE(p.m.Plan.SweepSet);
    EXPECT_EQ(boxes(), "100.00000 1000.00000 9.00000");
    cal->Option8->click();
    EXPECT_EQ(boxes(), "0.1000 1.0000 0.0090");
    cal->Option1->click();
    EXPECT_EQ(boxes(), "100.0000 1000.0000 9.0000");
    cal->Check1->click();
    EXPECT_EQ(boxes(), "550.0000 900.0000 9.0000");
    cal->Command1->click();
    EXPECT_EQ(boxes(), "550.0000 900.0000 9.0000");
    cal->Check1->click();
    cal->Option2->click();
    EXPECT_EQ(boxes(), "100000.0 1000000.0 9000.0");
    cal->Command1->click();
    EXPECT_EQ(boxes(), "100000.0 1000000.0 9000.0");
    EXPECT_EQ(p.m.Plan.StartFreq, 100e6);
    EXPECT_EQ(p.m.Plan.StopFreq, 1000e6);
    p.m.Inst.DemoActive = true;
    cal->Command1->click();
    EXPECT_EQ(boxes(), "100000.00 1000000.00 9000.00");
    cal->Option1->click();
    cal->Command1->click();
    EXPECT_EQ(boxes(), "100.00000 1000.00000 9.00000");
}

// Re-Start puts the plan back to its defaults (no start-up calibration to load here), Load Cal
// puts the file's plan in force: a thru measured on the plan before is no step of either, and
// "Apply Cal" finds it missing.
TEST(CalibrationWindowSteps, APlanPutInForceByTheMainWindowStartsTheStepsAfresh) {
    struct Case {
        const char* name;
        std::function<void(CalProgram&, const std::string& file)> change;
        int points; // of the plan put in force
    } cases[] = {
        {"Re-Start",
         [](CalProgram& p, const std::string&) {
             p.r.ts.dialogs.msgAnswers = {MsgResult::Yes, MsgResult::OK};
             p.w.engine().ReStart_Click();
         },
         101},
        {"Load Cal",
         [](CalProgram& p, const std::string& file) {
             p.r.ts.dialogs.fileAnswers = {file};
             p.w.MenuItem("LoadCal")->trigger();
         },
         201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalProgram p;
        p.m.Inst.MaxFreq = 6.02e9; // as the start-up sets it: a file's plan is checked against it
        Calibration* cal = p.cal;
        ASSERT_TRUE(cal);
        auto points = [&](int entry) {
            cal->PntsCombo->setCurrentIndex(entry);
            emit cal->PntsCombo->activated(entry);
        };
        points(2); // 201
        p.Apply("1000", "2000");
        const std::string file = p.docs.path() + "/other plan.cal";
        ASSERT_EQ(SaveTextFile(file, WriteCalFile(p.r.s())).error, "");
        points(0); // 51
        p.Apply("100", "600");
        ASSERT_EQ(p.m.Plan.NumPoints, 51);
        ASSERT_TRUE(p.m.Plan.SweepSet);
        cal->Option4->click(); // S21
        cal->Thru_Cal->click();
        ASSERT_TRUE(p.Engine().cal().ThruDone);

        c.change(p, file);
        ASSERT_EQ(p.m.Plan.NumPoints, c.points);
        EXPECT_FALSE(p.Engine().cal().ThruDone);
        EXPECT_EQ(cal->Thru_Cal->text().toStdString(), "Through");
        tam::test::SaveGrab(*cal, std::string("CalibrationAfter") + (c.points == 101 ? "ReStart" : "LoadCal"));
        p.r.ts.dialogs.Clear();
        if (c.points == 101) {
            // The window shows what a window created now shows: the default type, no step done.
            EXPECT_TRUE(cal->Option6->isChecked());
            cal->App_Cal->click();
            EXPECT_EQ(p.r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Calibration Not Complete"});
            EXPECT_FALSE(p.m.Cal.S11S21CalOn);
            continue;
        }
        cal->Option4->setChecked(true); // the load selects the file's type
        cal->App_Cal->click();
        EXPECT_EQ(p.r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Through Cal Not Done"});
        EXPECT_FALSE(p.m.Cal.S21CalOn);
    }
}

} // namespace
