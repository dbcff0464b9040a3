// The three measurement-file windows driven through their controls, headless.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <cstdlib>
#include <fstream>

#include "measfiles/meas_windows.h"
#include "measfiles/register_windows.h"
#include "platform/docs_folder.h"
#include "platform/qt/window_registry.h"
#include "testsupport/fakes.h"
#include "testsupport/files.h"
#include "testsupport/grab_as_shown.h"

namespace tam::test {
namespace {

// Each test gets a session with an 11-point plan from 1 MHz in 1 MHz steps, made-up S-parameters,
// graphs 1 to 4 showing S11, S21, S12 and S22 in the "all" layout, and the three windows
// registered.
class MeasWindows : public ::testing::Test {
protected:
    MeasWindows() {
        ts.s.InitGlobals();
        auto& m = ts.m();
        m.Plan.NumPoints = 11;
        m.Plan.StartFreq = 1e6;
        m.Plan.StepFreq = 1e6;
        for (int i = 0; i < 11; ++i) {
            m.Meas.S11[i] = std::polar(0.3, -0.1 * i);
            m.Meas.S21[i] = std::polar(0.9, -0.2 * i);
            m.Meas.S12[i] = std::polar(0.9, -0.2 * i);
            m.Meas.S22[i] = std::polar(0.2, 0.1 * i);
        }
        const char* p[] = {"S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].Parameter = p[c - 1];
        m.Disp.DisplayLayout = "all";
        RegisterMeasFilesWindows(reg, ts.s);
    }
    TempDocs docs;
    TestSession ts;
    WindowRegistry reg;
};

// Registering creates no window; switching memory maths creates SaveMeas, hidden, and sets whether
// its Check5 is enabled.
TEST_F(MeasWindows, RegistryAndMemoryMathSwitch) {
    EXPECT_EQ(reg.Names(), (std::vector<QString>{"SaveMeas", "LoadMeas", "CompareDataForm"}));
    EXPECT_EQ(reg.Existing("SaveMeas"), nullptr);
    SetApplyMemoryMathEnabled(reg, false);
    auto* w = qobject_cast<SaveMeas*>(reg.Existing("SaveMeas"));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->Check5->isEnabled());
    SetApplyMemoryMathEnabled(reg, true);
    EXPECT_TRUE(w->Check5->isEnabled());
}

TEST_F(MeasWindows, SaveMeasThroughItsControls) {
    auto* w = qobject_cast<SaveMeas*>(reg.Get("SaveMeas"));
    ASSERT_NE(w, nullptr);
    w->show();
    EXPECT_EQ(w->windowTitle(), "Save Measurements");
    EXPECT_TRUE(w->Option3->isChecked());
    EXPECT_TRUE(w->Check4->isChecked());
    w->Option5->click();
    EXPECT_TRUE(w->Check1->isChecked());
    EXPECT_TRUE(w->Check2->isChecked());
    EXPECT_FALSE(w->Check3->isChecked() || w->Check4->isChecked());
    // Clicking Check5 after Check6 leaves Check6 unchecked; Check5 is clicked once more before
    // saving.
    w->Check6->click();
    w->Check5->click();
    EXPECT_FALSE(w->Check6->isChecked());
    w->Check5->click();
    w->Tcomment->setEditText("amp 3");
    const std::string path = docs.path() + "/amp.s1p";
    ts.dialogs.fileAnswers = {path};
    // The one queued answer is used by this save; the file opens with the comment after "! ", and
    // the comment becomes the first entry in the combo list.
    w->Command1->click();
    EXPECT_TRUE(w->isVisible()); // a successful save leaves the window open
    const std::string text = Slurp(path);
    EXPECT_EQ(text.rfind("! amp 3  ", 0), 0u);
    EXPECT_EQ(w->Tcomment->itemText(0), "amp 3");
    EXPECT_EQ(w->Tcomment->count(), 5);
    tam::test::SaveGrab(*w, "SaveMeas");
    // No answer is left in the queue, so the dialog is cancelled, and a cancelled save hides the
    // window.
    w->Command1->click(); // cancelled
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MeasWindows, LoadMeasThroughItsControls) {
    const std::string path = docs.path() + "/ref.s2p";
    // Both data lines hold the same values, real parts 0.1, 0.2, 0.3 and 0.4 for S11, S21, S12 and
    // S22, so graph 4 (S22) reads 0.4 in memory at point 5.
    std::ofstream(path) << "# MHZ S RI R 50\n1 0.1 0 0.2 0 0.3 0 0.4 0\n11 0.1 0 0.2 0 0.3 0 0.4 0\n";
    auto* w = qobject_cast<LoadMeas*>(reg.Get("LoadMeas"));
    ASSERT_NE(w, nullptr);
    w->show();
    EXPECT_EQ(w->windowTitle(), "Load Touchstone Data");
    // Option1 sends the file to the memory trace; Option2, used below, sends it to the live
    // measurement.
    EXPECT_TRUE(w->Option1->isChecked());
    ts.dialogs.fileAnswers = {path};
    w->Command1->click();
    EXPECT_TRUE(ts.dialogs.MessageTexts().empty());
    EXPECT_NEAR(ts.m().Trace.MemData(4, 5, 0), 0.4, 1e-6);
    EXPECT_TRUE(ts.m().Disp.MemLoaded);
    // To the live trace, and a bad file's box.
    w->Option2->click();
    ts.dialogs.fileAnswers = {path};
    w->Command1->click();
    EXPECT_NEAR(ts.m().Meas.S21[3].real(), 0.2, 1e-6);
    // A file whose lines hold one pair each and repeat the frequency fails to read; the window
    // stays open with a single message box.
    std::ofstream(path) << "# MHZ S RI R 50\n1 0.1 0\n1 0.1 0\n";
    ts.dialogs.fileAnswers = {path};
    w->Command1->click();
    ASSERT_EQ(ts.dialogs.MessageTexts().size(), 1u);
    EXPECT_EQ(ts.dialogs.MessageTexts()[0].rfind("Invalid data. Check data is in Touchstone format.", 0), 0u);
    EXPECT_TRUE(w->isVisible());
    tam::test::SaveGrab(*w, "LoadMeas");
    w->Command2->click();
    EXPECT_FALSE(w->isVisible());
}

// Memory is the measurement scaled by 1.001 on every graph, which keeps each phase and moves the
// magnitude by 20·log10(1.001) ≈ 0.0087 dB, well inside the table's 0.1 dB and 1 degree limits, so
// the comparison passes.
TEST_F(MeasWindows, CompareDataThroughItsControls) {
    auto& m = ts.m();
    m.Cal.FullCalOn = true;
    const CVec* meas[4] = {&m.Meas.S11, &m.Meas.S21, &m.Meas.S12, &m.Meas.S22};
    for (int c = 1; c <= 4; ++c) {
        m.Disp.GraphSet[c].MemParameter = m.Disp.GraphSet[c].Parameter;
        m.Disp.GraphSet[c].MemValid = true;
        for (int p = 1; p <= 11; ++p) {
            m.Trace.MemData(c, p, 0) = (*meas[c - 1])[p - 1].real() * 1.001;
            m.Trace.MemData(c, p, 1) = (*meas[c - 1])[p - 1].imag() * 1.001;
        }
    }
    const std::string unc = docs.path() + "/unc.dat";
    // Both kinds of block cover -100 to 20 dB and 0 to 7000 MHz, which holds every point of the 1
    // to 11 MHz plan.
    std::ofstream(unc) << "[REFLECTION],[RANGEDB],-100,20,[FREQ],0,7000,[MAGDB],0.1,[PHASE],1\n"
                          "[TRANSMISSION],[RANGEDB],-100,20,[FREQ],0,7000,[MAGDB],0.1,[PHASE],1\n";
    auto* w = qobject_cast<CompareDataForm*>(reg.Get("CompareDataForm"));
    ASSERT_NE(w, nullptr);
    w->show();
    EXPECT_EQ(w->windowTitle(), "Compare data");
    EXPECT_EQ(w->Text1->toPlainText(), "- no data -\n");
    EXPECT_FALSE(w->Command5->isEnabled());
    EXPECT_TRUE(w->Command2->isEnabled());
    // Comparing before any table is loaded only shows the no-uncertainty message.
    w->Command3->click(); // no table yet
    EXPECT_EQ(ts.dialogs.MessageTexts().back(), kCompareNoUncertainty);
    ts.dialogs.fileAnswers = {unc};
    w->Command1->click();
    // A loaded table marks its button with a style sheet; an empty sheet means no table.
    EXPECT_FALSE(w->Command1->styleSheet().isEmpty());
    w->Text2->setPlainText("Amplifier 12");
    // The Text2 title heads the report, then the verdict and the S11 section; Command5 then moves
    // on to S21.
    w->Command3->click();
    EXPECT_TRUE(w->Text1->toPlainText().startsWith("Amplifier 12 [Test passed]\n\nS11 Measurement\n"));
    EXPECT_TRUE(w->Command5->isEnabled());
    w->Command5->click();
    EXPECT_TRUE(w->Text1->toPlainText().contains("S21 Measurement"));
    tam::test::SaveGrab(*w, "CompareDataForm");
    const std::string results = docs.path() + "/results.txt";
    ts.dialogs.fileAnswers = {results};
    w->Command6->click();
    // The saved results start with the title and verdict on CRLF lines.
    EXPECT_EQ(Slurp(results).rfind("Amplifier 12\r\nTest passed. ", 0), 0u);
    // Check1 starts checked and one click clears it; Command2 then loads the same file as the
    // reference table.
    w->Check1->click();
    EXPECT_FALSE(w->Check1->isChecked());
    ts.dialogs.fileAnswers = {unc};
    w->Command2->click();
    EXPECT_FALSE(w->Command2->styleSheet().isEmpty());
    // Close keeps everything; the close box unloads the window.
    w->Command4->click();
    EXPECT_FALSE(w->isVisible());
    w->show();
    EXPECT_TRUE(w->Text1->toPlainText().contains("S21 Measurement"));
    w->close();
    w->show();
    EXPECT_EQ(w->Text1->toPlainText(), "- no data -\n");
    EXPECT_TRUE(w->Check1->isChecked());
    EXPECT_TRUE(w->Text2->toPlainText().isEmpty());
    EXPECT_FALSE(w->engine().st().InstUncTable.Loaded);
    // No table is loaded any more: neither button shows the done colour.
    EXPECT_TRUE(w->Command1->styleSheet().isEmpty());
    EXPECT_TRUE(w->Command2->styleSheet().isEmpty());
}

// Each window's file dialog offers its own kind of file first, in the folder it starts in.
TEST_F(MeasWindows, FileDialogsPreselectTheirFilesWhereTheyStart) {
    auto* save = qobject_cast<SaveMeas*>(reg.Get("SaveMeas"));
    auto* load = qobject_cast<LoadMeas*>(reg.Get("LoadMeas"));
    auto* compare = qobject_cast<CompareDataForm*>(reg.Get("CompareDataForm"));
    ASSERT_TRUE(save && load && compare);
    compare->Check1->click(); // the reference table's button takes part
    // Each case pairs a button with the dialog kind, filter and starting folder it must show: .dat
    // tables open from the cal kits folder, the rest from the documents folder.
    const struct {
        QPushButton* button;
        const char* kind;
        const char* filter;
        std::string folder;
    } cases[] = {
        {save->Command1, "FileSave", "All Files (*.*)|*.*|spara_files(*.s2p)|*.s2p|", DocsFolder()},
        {load->Command1, "FileOpen", "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|", DocsFolder()},
        {compare->Command1, "FileOpen", "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|", CalKitsFolder()},
        {compare->Command2, "FileOpen", "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|", CalKitsFolder()},
        {compare->Command6, "FileSave", "All Files (*.*)|*.*|text_files(*.txt)|*.txt|", DocsFolder()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        // No file answer is queued, so each click is cancelled and shows exactly one dialog.
        ts.dialogs.Clear();
        c.button->window()->show();
        c.button->click(); // and cancel
        ASSERT_EQ(ts.dialogs.shown.size(), 1u);
        const ShownDialog& d = ts.dialogs.shown[0];
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.text, c.filter);
        // The filter lists name and pattern pairs counted from 1, so index 2 picks the window's
        // own type, such as *.s2p, over All Files.
        EXPECT_EQ(d.filterIndex, 2);
        EXPECT_EQ(d.initialDir, c.folder);
    }
}

} // namespace
} // namespace tam::test
