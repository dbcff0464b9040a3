#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>

#include "model/textfmt.h"
#include "platform/qt/window_registry.h"
#include "platform/qt/xy_graph.h"
#include "platform/text_file.h"
#include "service/amp_windows.h"
#include "service/eeprom_windows.h"
#include "service/info_windows.h"
#include "service/register_windows.h"
#include "service/service_rig.h"
#include "testsupport/grab_as_shown.h"

using namespace tam;
using test::ServiceRig;

namespace {

double Val(const QLineEdit* e) {
    return LeadingNumber(e->text().toStdString());
}

} // namespace

TEST(ServiceWindows, RegisteredByName) {
    ServiceRig r;
    WindowRegistry reg;
    RegisterServiceWindows(reg, r.s());
    for (const char* name :
         {"HardwareInfo", "DiagnosticsTests", "EepromBk", "EepromRest", "P1dBForm", "AMtoPM"})
        EXPECT_TRUE(reg.Has(name)) << name;
}

TEST(HardwareInfoWindow, LoadsOnFirstShowingAndRefreshes) {
    ServiceRig r;
    HardwareInfo w(r.s());
    EXPECT_EQ(w.Text1->toPlainText(), "Text1");
    w.show();
    EXPECT_EQ(w.windowTitle(), "Hardware Information");
    EXPECT_TRUE(w.Text1->toPlainText().startsWith(" Model: \t\tGT58-72-61"));
    EXPECT_TRUE(w.Command2->isDefault());
    tam::test::SaveGrab(w, "HardwareInfo");
    w.Command1->click();
    EXPECT_FALSE(w.isVisible());
    r.vi.ClearTranscript();
    w.show(); // shown again: no read
    EXPECT_TRUE(r.vi.Commands().empty());
    w.Command2->click();
    EXPECT_EQ(r.CommandsOf("V").size(), 1u);
}

TEST(DiagnosticsWindow, StartTestsShowsTheResults) {
    ServiceRig r;
    r.LoadPlan(1e9, 2e9, 11);
    r.vi.SourceAmplitude = 0.70794578438413791;
    r.OnBox("Remove Connection from Port1 to Port2", [&r] { r.vi.Dut = sim::Reflects(0.0, 0.0); });
    test::TempDocs docs;
    DiagnosticsTests w(r.s());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Hardware Diagnostics");
    EXPECT_FALSE(r.ts.shell.timer1); // loading switched it off
    EXPECT_EQ(w.Text1->text(), " -");
    EXPECT_TRUE(w.Option1->isChecked());
    EXPECT_TRUE(w.Option4->isChecked());
    w.Command1->click();
    EXPECT_EQ(w.Text1->text(), "OK");
    EXPECT_EQ(w.Text5->text(), " OK");
    EXPECT_EQ(w.ProgressBar1->value(), 100);
    EXPECT_TRUE(w.TestsDone);
    w.Option3->click();
    EXPECT_EQ(r.m().Plan.ReturnToStart, 1);
    w.Option2->click();
    EXPECT_TRUE(r.m().Enh.MiscCorrOff);
    tam::test::SaveGrab(w, "DiagnosticsTests");
    w.Command2->click();
    EXPECT_TRUE(r.ts.shell.timer1);
    EXPECT_FALSE(w.isVisible());
}

TEST(EepromWindows, BackUpAndTheRefusedClose) {
    ServiceRig r;
    test::TempDocs docs;
    EepromBk bk(r.s());
    bk.show();
    EXPECT_EQ(bk.windowTitle(), "EEPROM Back Up");
    tam::test::SaveGrab(bk, "EepromBk");
    r.ts.dialogs.fileAnswers = {docs.path() + "/a.bak"};
    bk.Command1->click();
    std::string text, err;
    ASSERT_TRUE(ReadTextFile(docs.path() + "/a.bak", text, err));
    EXPECT_FALSE(bk.isVisible());

    EepromRest rest(r.s());
    rest.show();
    EXPECT_EQ(rest.windowTitle(), "Restore EEPROM");
    tam::test::SaveGrab(rest, "EepromRest");
    rest.c.Writing = true;
    rest.close();
    EXPECT_TRUE(rest.isVisible());
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "Writing to EEPROM. Cannot Interrupt");
    rest.c.Writing = false;
    rest.Command2->click();
    EXPECT_FALSE(rest.isVisible());
}

TEST(AmplifierWindows, P1dBCalibrateStartPrint) {
    ServiceRig r;
    r.ReceiverScaleTable();
    r.LoadPlan(1e9, 2e9, 11);
    int printed = 0;
    P1dBForm w(r.s(), [&printed](QWidget&) {
        ++printed;
        return std::string();
    });
    w.show();
    EXPECT_EQ(w.windowTitle(), "P1dB Utility");
    EXPECT_EQ(w.Frame1->title(), "Enter Values (port1 sweeps -20 to +3 dBm)");
    w.Text1->setText("1500");
    w.Command5->click();
    EXPECT_EQ(w.Command5->text(), "Calibrate*");
    r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 10, 0); });
    w.Command1->click();
    EXPECT_NEAR(Val(w.Text4), 10, 0.25);
    EXPECT_NEAR(Val(w.Text6), 15, 0.05);
    EXPECT_EQ(w.NTGraph1->TraceCount(), 2);
    EXPECT_EQ(w.NTGraph1->Points(1).size(), 24u);
    EXPECT_EQ(w.NTGraph1->XLabel(), "Pin (dBm)");
    EXPECT_EQ(w.NTGraph1->TraceName(1), "Pout");
    w.Check1->click();
    EXPECT_FALSE(w.Text1->isEnabled());
    tam::test::SaveGrab(w, "P1dBForm");
    w.Command3->click();
    EXPECT_EQ(printed, 1);
}

TEST(AmplifierWindows, AmPmCalibrateStartAndUnload) {
    ServiceRig r;
    r.ReceiverScaleTable();
    r.LoadPlan(1e9, 2e9, 11);
    AMtoPM w(r.s());
    w.show();
    EXPECT_EQ(w.windowTitle(), "AM to PM Utility");
    EXPECT_EQ(w.Text6->text(), "-6.00");
    w.Text1->setText("1500");
    w.Command5->click();
    EXPECT_EQ(w.Command5->text(), "Calibrate*");
    r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 10, 0.5); });
    w.Command1->click();
    EXPECT_NEAR(Val(w.Text4), 0.5, 0.02);
    EXPECT_EQ(w.NTGraph1->Points(0).size(), 21u);
    tam::test::SaveGrab(w, "AMtoPM");
    w.Command4->click(); // Close keeps the state
    w.show();
    EXPECT_EQ(w.Command5->text(), "Calibrate*");
    w.close(); // the title bar unloads
    w.show();
    EXPECT_EQ(w.Command5->text(), "Calibrate");
    EXPECT_EQ(w.Text1->text(), "1600.0000");
}
