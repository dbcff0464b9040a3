// The settings windows driven through their controls, headless, and reached as the session's
// settings services.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <cstdlib>

#include "calfile/cal_file.h"
#include "platform/docs_folder.h"
#include "platform/qt/window_registry.h"
#include "platform/shell_open.h"
#include "settings/core/marker_limit_settings.h"
#include "settings/register_windows.h"
#include "settings/settings_windows.h"
#include "testsupport/fakes.h"
#include "testsupport/grab_as_shown.h"

namespace tam::test {
namespace {

class SettingsWindows : public ::testing::Test {
  protected:
    SettingsWindows() {
        ts.s.InitGlobals();
        auto& m = ts.m();
        // Eleven points from 1 to 2 GHz in 100 MHz steps, with four LogMag channels; only channel
        // 1 is active, and the layout is "all".
        m.Plan.NumPoints = 11, m.Plan.StartFreq = 1e9, m.Plan.StepFreq = 1e8, m.Plan.StopFreq = 2e9;
        const char* p[] = {"S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c) {
            auto& ch = m.Disp.GraphSet[c];
            ch.Parameter = p[c - 1], ch.Format = "LogMag", ch.Units = "dB", ch.ScalePerDiv = 10,
            ch.RefPos = 4;
        }
        m.Disp.GraphSet[1].Active = true;
        m.Disp.DisplayLayout = "all";
        RegisterSettingsWindows(reg, ts.s);
    }
    // qobject_cast gives null if the registered window is not of type W.
    template <class W> W* Form(const char* name) { return qobject_cast<W*>(reg.Get(name)); }
    // docs is constructed before the session and windows and destroyed after them; the guide's
    // path and the file dialog's folder are expected to lie inside it.
    TempDocs docs;
    TestSession ts;
    WindowRegistry reg;
};

TEST_F(SettingsWindows, RegisteredAndServingTheSession) {
    EXPECT_EQ(reg.Names(),
              (std::vector<QString>{"DisplayPara", "EnhancePara", "MemoryPara", "LimitsSet", "Updating2"}));
    // After registration the session is served by services other than the fake ts.settings.
    EXPECT_NE(&ts.s.settings(), &ts.settings);
    EXPECT_EQ(reg.Existing("MemoryPara"), nullptr);
    EXPECT_TRUE(ts.s.settings().TraceHoldOffSelected()) << "the window is created with \"Off\"";
    auto* u = Form<Updating2>("Updating2");
    EXPECT_EQ(u->windowTitle(), "Enhancement Updating");
    EXPECT_EQ(u->Label1->text(), "Updating, please wait");
}

TEST_F(SettingsWindows, DisplayParaThroughItsControls) {
    auto* w = Form<DisplayPara>("DisplayPara");
    w->show();
    EXPECT_EQ(w->windowTitle(), "Display Set Up");
    EXPECT_TRUE(w->CH1Select->isChecked());
    EXPECT_TRUE(w->Option1->isChecked());
    w->CH4Select->click();
    // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's choice
    // would send it. Index 7 gives the "Imag" format checked below.
    w->ListGraphType->setCurrentIndex(7);
    emit w->ListGraphType->activated(7);
    EXPECT_EQ(w->ListUnits->currentText(), "U");
    EXPECT_TRUE(w->Check2->isEnabled());
    w->Check2->click();
    EXPECT_EQ(
        ts.dialogs.MessageTexts(),
        std::vector<std::string>{"Main panel marker readout will be Reactance (ohms) and Susceptance (mho)"});
    w->SensInput->setText("0.2");
    // ActChSel counts from 0, so index 3 makes channel 4 the active channel.
    w->ActChSel->setCurrentIndex(3);
    w->ApplyDisplay->click();
    const auto& ch = ts.m().Disp.GraphSet[4];
    EXPECT_EQ(ch.Format, "Imag");
    EXPECT_EQ(ch.ScalePerDiv, 0.2);
    EXPECT_TRUE(ts.m().Mark.ZReadout[4]);
    EXPECT_EQ(ts.m().Disp.ActiveChannel, 4);
    tam::test::SaveGrab(*w, "DisplayPara");
    // The graph's edit of channel 4 shows through RestoreDisplay.
    ts.m().Disp.GraphSet[4].RefValue = -3.5;
    ts.s.settings().RestoreDisplay(4);
    EXPECT_EQ(w->REFinput->text(), "-3.5");
    w->close();
    EXPECT_FALSE(w->isVisible());
    // Closing the window hands the "SetDisplay" button face back to the shell.
    EXPECT_TRUE(ts.shell.buttonFaces.count("SetDisplay"));
}

TEST_F(SettingsWindows, EnhanceParaThroughItsControls) {
    std::vector<std::string> opened;
    // The hook records each path the shell is asked to open and answers with an error text. The
    // panel is expected to ignore that text.
    SetShellOpenHook([&](const std::string& p) {
        opened.push_back(p);
        return "File not found: " + p;
    });
    auto* w = Form<EnhancePara>("EnhancePara");
    w->show();
    EXPECT_EQ(w->windowTitle(), "Enhancement Set Up");
    EXPECT_EQ(w->ListDwell->currentText(), "140kHz");
    EXPECT_EQ(w->ListRefPlaneInput->currentText(), "mm");
    EXPECT_TRUE(w->Option2->isChecked());
    w->Option4->click();
    EXPECT_FALSE(w->Text4->isEnabled());
    EXPECT_TRUE(w->Text6->isEnabled());
    w->Option3->click();
    w->InputSmoothing->setText("4");
    w->Text4->setText("700");
    w->ApplyEnhance->click();
    EXPECT_EQ(ts.m().Enh.SmoothPercent, 4);
    // Apply is expected to show 700 as "625.00".
    EXPECT_EQ(w->Text4->text(), "625.00");
    ts.dialogs.Clear(); // the bandwidth found no instrument
    // The CW time reaches the box through the settings services in the middle of Apply; the
    // entries Apply formatted before it stay formatted.
    ts.m().Plan.CWMode = true;
    w->InputAverages->setText("2.5");
    w->Text3->setText("3");
    w->ApplyEnhance->click();
    // Averages are shown as a whole number after Apply, so "2.5" becomes "2".
    EXPECT_EQ(w->InputAverages->text(), "2");
    EXPECT_EQ(w->Text3->text(), "3");
    ts.m().Plan.CWMode = false;
    ts.dialogs.Clear();
    // The fake dialogs are given no file answers, so the file dialog is cancelled and the box
    // stays unticked.
    w->Check1->click(); // the file dialog is cancelled
    EXPECT_FALSE(w->Check1->isChecked());
    EXPECT_TRUE(ts.dialogs.MessageTexts().empty());
    // The network's dialog offers the Touchstone files first, in the documents folder.
    ASSERT_EQ(ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(ts.dialogs.shown[0].text, "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|");
    // Filter index 2 selects the second pair in the filter string, the *.s?p files.
    EXPECT_EQ(ts.dialogs.shown[0].filterIndex, 2);
    EXPECT_EQ(ts.dialogs.shown[0].initialDir, DocsFolder());
    w->Option1->click();
    // With no network loaded, Option1 is refused and Option2 stays checked.
    EXPECT_TRUE(w->Option2->isChecked());
    EXPECT_EQ(ts.dialogs.MessageTexts(), std::vector<std::string>{"No embedding networks loaded"});
    // The guide opens with the shell, whose answer is not examined: a guide that cannot be
    // opened shows nothing from the panel.
    w->Command2->click();
    EXPECT_EQ(opened, std::vector<std::string>{docs.path() + "ZoConversion.pdf"});
    EXPECT_EQ(ts.dialogs.MessageTexts(), std::vector<std::string>{"No embedding networks loaded"});
    SetShellOpenHook({});
    // The sweep loop's CW time reaches the box.
    ts.s.settings().SetEnhanceCWTimeText("2.5");
    EXPECT_EQ(w->Text3->text(), "2.5");
    tam::test::SaveGrab(*w, "EnhancePara");
    // A close event sent directly is expected to hide the window and hand back its button face, as
    // close() does.
    QCloseEvent e;
    QCoreApplication::sendEvent(w, &e);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(ts.shell.buttonFaces.count("SetEnhancement"));
}

TEST_F(SettingsWindows, EnhanceParaBoxesSetThroughTheServices) {
    auto* w = Form<EnhancePara>("EnhancePara");
    SettingsServices& set = ts.s.settings();
    // The reference-plane box reads back what the user typed.
    w->TimeInput->setText("12.5");
    EXPECT_EQ(set.TimeInputText(), "12.5");
    set.SetEnhanceErTexts("4.00", "0.50");
    EXPECT_EQ(w->Text4->text(), "4.00");
    EXPECT_EQ(w->Text6->text(), "0.50");
    EXPECT_EQ(w->TimeInput->text(), "12.5") << "the other boxes keep what they showed";

    // A file load reaches the boxes through the marker and limit panels, as in the program.
    MarkerLimitSettings chain(ts.s, &set);
    chain.SetEnhanceSmoothingText("7");
    chain.SetEnhanceAveragesText("16");
    chain.SetEnhanceSmoothAperText("27");
    // Bandwidth index 6 is expected to show "1kHz".
    chain.SelectEnhanceBandwidth(6);
    chain.SetEnhanceConvertZoCheck(1);
    // The leading blank in " 75" is kept as given.
    chain.SetEnhanceZoText(" 75");
    chain.SetEnhanceExtZoMatchCheck(1);
    chain.SetEnhanceErTexts("2.25", "0.67");
    EXPECT_EQ(w->InputSmoothing->text(), "7");
    EXPECT_EQ(w->InputAverages->text(), "16");
    EXPECT_EQ(w->SmoothAper->text(), "27");
    EXPECT_EQ(w->ListDwell->currentText(), "1kHz");
    EXPECT_TRUE(w->Check3->isChecked());
    EXPECT_EQ(w->Text1->text(), " 75");
    EXPECT_TRUE(w->Check4->isChecked());
    EXPECT_EQ(w->Text4->text(), "2.25");
    EXPECT_EQ(chain.TimeInputText(), "12.5");
    chain.SetEnhanceConvertZoCheck(0);
    chain.SetEnhanceExtZoMatchCheck(0);
    EXPECT_FALSE(w->Check3->isChecked());
    EXPECT_FALSE(w->Check4->isChecked());
}

TEST_F(SettingsWindows, MemoryParaThroughItsControls) {
    auto* w = Form<MemoryPara>("MemoryPara");
    w->show();
    EXPECT_EQ(w->windowTitle(), "Memory Set Up");
    EXPECT_TRUE(w->Holdoff->isChecked());
    w->StoreData->click();
    // Storing is refused until a channel is chosen.
    EXPECT_EQ(ts.dialogs.MessageTexts(), std::vector<std::string>{"No Channel Selected."});
    w->MAllSelect->click();
    w->SubtractSelect->click();
    w->StoreData->click();
    EXPECT_TRUE(ts.m().Disp.MemLoaded);
    EXPECT_EQ(ts.m().Disp.MemMathOp, "Subtract");
    w->Holdmax->click();
    EXPECT_TRUE(ts.s.settings().TraceHoldMaxSelected());
    EXPECT_FALSE(ts.s.settings().TraceHoldOffSelected());
    tam::test::SaveGrab(*w, "MemoryPara");
    // Command2 is expected to turn hold back to Off and clear the loaded memory.
    w->Command2->click();
    EXPECT_TRUE(w->Holdoff->isChecked());
    EXPECT_FALSE(ts.m().Disp.MemLoaded);
    w->Command1->click();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(SettingsWindows, LimitsSetKeepsItsFileItemsThroughARoundTrip) {
    ts.m().Lim.LimitsOn = true;
    const std::string first = WriteStatusFile(ts.s); // the window's first use
    // The file holds the limit lines as they were; loading the window then switched them off.
    EXPECT_NE(first.find("\"[limits]\"\r\n\"True\"\r\n"), std::string::npos);
    EXPECT_FALSE(ts.m().Lim.LimitsOn);
    auto* w = Form<LimitsSet>("LimitsSet");
    EXPECT_EQ(w->windowTitle(), "Limit Lines Set Up");
    // Each box gets n × 10.5; after the round trip it should read back with four decimals, for
    // example 31.5 as "31.5000".
    for (int n = 3; n <= 16; ++n)
        w->Text[n]->setText(QString::number(n * 10.5));
    const std::vector<int> checks = {7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19};
    for (int n : checks)
        if (n % 2)
            w->Check[n]->setChecked(true);
    const std::string saved = WriteStatusFile(ts.s);
    for (int n = 3; n <= 16; ++n)
        w->Text[n]->setText("x");
    for (int n : checks)
        w->Check[n]->setChecked(false);
    // Before the file is read, every text and box is scrambled, so the values checked afterwards
    // can only have come from the file.
    ASSERT_EQ(ReadCalFile(ts.s, saved), CalReadResult::Loaded);
    for (int n = 3; n <= 16; ++n)
        EXPECT_EQ(w->Text[n]->text(), QString::number(n * 10.5, 'f', 4)) << n;
    for (int n : checks)
        EXPECT_EQ(w->Check[n]->isChecked(), n % 2 == 1) << n;
    tam::test::SaveGrab(*w, "LimitsSet");
    // Apply through the window: "Show Limits" unticked switches limits off and hides.
    w->show();
    // Command5 applies with "Show Limits" unticked.
    w->Command5->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(ts.m().Lim.LimitsOn);
}

} // namespace
} // namespace tam::test
