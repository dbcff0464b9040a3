// The colour scheme on the calibration window's step buttons: a new button colour and a measured
// step's highlight show on the buttons as drawn.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/colours_window.h"
#include "app/form1.h"
#include "caldialogs/calibration.h"
#include "caldialogs/core/cal_window_engine.h"
#include "caldialogs/register_cal_window.h"
#include "graph/colour_convert.h"
#include "instrument/instrument_tables.h"
#include "instrument/sweep_rig.h"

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

TEST(CalibrationWindowScheme, StepButtonsFollowTheScheme) {
    test::TempDocs docs;
    test::SweepRig r;
    Form1 w{r.s(), [](int) {}};
    DataModel& m = r.m();
    r.s().InitGlobals();
    m.Inst.InstrumentOpen = true;
    ReadVCOTables(r.s());
    ReadLevelTables(r.s());
    m.Plan.LevelMode = 1;
    m.Enh.NumAverages = 1;
    r.SetBandwidthIndex(4);
    m.Run.SweepStopped = true;
    w.engine().SetDefaultScheme(); // as at start-up: the windows are created hidden and coloured

    auto* cal = dynamic_cast<Calibration*>(w.registry().Get("Calibration"));
    ASSERT_TRUE(cal);
    CalWindowEngine& e = *CalWindowOf(r.s());
    e.c.Text1.Text = "0.3";
    e.c.Text2.Text = "6000";
    cal->Command1->click();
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

} // namespace
