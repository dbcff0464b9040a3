/*
 * Drives the kit parameter window and the kit editor, both registered into a window registry on a
 * test session. File prompts take their answers in order from t.dialogs.fileAnswers, and each
 * message shown is recorded in t.dialogs for checking. Kit files are written under a temporary
 * documents folder, loaded into the window, applied to the P1 and P2 kits, and saved and reloaded
 * by the editor to check a round trip. The last test instead opens a real file dialog and answers
 * it from inside its modal loop.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <filesystem>
#include <cstdlib>

#include "caldialogs/cal_kit_form.h"
#include "caldialogs/kit_fixture.h"
#include "caldialogs/new_cal_kit.h"
#include "caldialogs/register_kit_windows.h"
#include "platform/text_file.h"
#include "platform/docs_folder.h"
#include "testsupport/grab_as_shown.h"
#include "testsupport/mixed_dialogs.h"
#include "testsupport/modal_answer.h"

namespace tam {
namespace {

using test::KitHead;
using test::Rows;

class KitWindows : public ::testing::Test {
protected:
    // Globals are set up before the windows are registered, so the windows are made from a
    // prepared model.
    KitWindows() {
        t.s.InitGlobals();
        RegisterKitWindows(registry, t.s);
    }
    // static_cast assumes the registry holds the named window with this type; nothing checks it.
    CalKitForm* Form() { return static_cast<CalKitForm*>(registry.Get("CalKitForm")); }
    NewCalKit* Editor() { return static_cast<NewCalKit*>(registry.Get("NewCalKit")); }
    // The name is appended directly, so docs.path() must end in a separator.
    std::string File(const std::string& name) const { return docs.path() + name; }

    test::TempDocs docs;
    test::TestSession t;
    WindowRegistry registry;
};

TEST_F(KitWindows, KitWindowLoadsShowsAndApplies) {
    CalKitForm* f = Form();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Calibration Kit Parameters");
    EXPECT_EQ(f->Text1->text(), "Default");
    EXPECT_EQ(f->Text5->text(), "290.00");
    EXPECT_TRUE(f->Option2->isChecked());
    EXPECT_TRUE(f->Option3->isChecked());
    EXPECT_EQ(f->Text15->text(), "No data");

    // The file written here is returned as the answer to Command1's prompt; its loaded name goes
    // to the P1 kit.
    t.dialogs.fileAnswers = {test::WriteFile(File("a.kit"), KitHead() + "\"True\"\r\n" + Rows(3) + "\"False\"\r\nEOF\r\n")};
    f->Command1->click();
    EXPECT_EQ(f->Text1->text(), "Test kit");
    EXPECT_EQ(f->Text16->text(), "1.000");
    EXPECT_TRUE(f->Check1->isChecked());
    EXPECT_EQ(t.m().P1.KitName, "Test kit");
    tam::test::SaveGrab(*f, "CalKitForm");

    f->Text3->setText("Port two");
    f->Text9->setText("4.5");
    f->Option3->setChecked(false);
    f->Option4->setChecked(true);
    // Command4 applies the boxes to P2: the 4.5 typed becomes 4.5e-15, and Option4 sets a male
    // kit.
    f->Command4->click();
    EXPECT_EQ(t.m().P2.KitName, "Port two");
    EXPECT_DOUBLE_EQ(t.m().P2.OpenC[0], 4.5e-15);
    EXPECT_TRUE(t.m().P2.KitMale);
    EXPECT_EQ(t.calWindow.kitNames.second, "Port two");

    // A failed load: the message, and the boxes as they were.
    t.dialogs.Clear();
    // A kit file with no rows makes the load fail with a message titled for the P2 load kit, and
    // Text3 keeps its typed name.
    t.dialogs.fileAnswers = {test::WriteFile(File("b.kit"), KitHead() + "\"False\"\r\nEOF\r\n")};
    f->Command5->click();
    ASSERT_EQ(t.dialogs.MessageTexts().size(), 1u);
    EXPECT_EQ(t.dialogs.shown.back().title, "Check kit data. P2 Load kit");
    EXPECT_EQ(f->Text3->text(), "Port two");

    // Command2 opens the editor through the shell, not modally.
    f->Command2->click();
    EXPECT_EQ(t.shell.shownForms.back(), (std::pair<std::string, bool>{"NewCalKit", false}));

    f->show();
    f->close();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(registry.Existing("CalKitForm"), f); // hidden, not destroyed
}

// The plot has 201 points, starting at 0.0003 GHz, on a 0 to 6 GHz axis from -0.08 to 0.02 dB.
TEST_F(KitWindows, EditorPlotsTheThruLoss) {
    NewCalKit* e = Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), "Cal Kit Editor");
    EXPECT_EQ(e->Text1->text(), "New kit");
    EXPECT_EQ(e->Text8->text(), "5");
    XYGraph* g = e->NTGraph1;
    EXPECT_EQ(g->XLabel(), "Freq (GHz)");
    EXPECT_EQ(g->YLabel(), "(dB)");
    EXPECT_TRUE(g->Points(0).empty());

    e->Command5->click();
    const std::vector<QPointF> pts = g->Points(0);
    ASSERT_EQ(pts.size(), 201u);
    EXPECT_DOUBLE_EQ(pts.front().x(), 0.0003);
    EXPECT_NEAR(pts.back().y(), -0.0070970, 5e-7);
    EXPECT_EQ(g->TraceColour(0), QColor(0, 0, 255));
    EXPECT_EQ(g->TraceName(0), "Thru loss");
    EXPECT_TRUE(g->TraceVisible(0));
    EXPECT_EQ(g->XMin(), 0);
    EXPECT_EQ(g->XMax(), 6);
    EXPECT_DOUBLE_EQ(g->YMin(), -0.08);
    EXPECT_DOUBLE_EQ(g->YMax(), 0.02);
    tam::test::SaveGrab(*e, "NewCalKit");

    // A second plot replaces the first; a refused one leaves the plot empty.
    e->Command5->click();
    EXPECT_EQ(g->Points(0).size(), 201u);
    // A thru value of 0 is refused with "Thru model error", and the earlier trace is cleared, not
    // kept.
    e->Text10->setText("0");
    e->Command5->click();
    EXPECT_TRUE(g->Points(0).empty());
    EXPECT_EQ(t.dialogs.shown.back().title, "Thru model error");
}

TEST_F(KitWindows, UntickingAnEditorBoxForgetsTheLoadedData) {
    NewCalKit* e = Editor();
    e->engine().LoadPresent = true;
    // The box is ticked first so that click() unticks it as a user would.
    e->Check1->setChecked(true);
    e->Check1->click(); // the user unticks it
    EXPECT_FALSE(e->Check1->isChecked());
    EXPECT_FALSE(e->engine().LoadPresent);
}

// A kit made in the editor shows in the kit window as typed, and the editor writes it back
// unchanged after loading it.
TEST_F(KitWindows, EditorWindowEditorRoundTrip) {
    NewCalKit* e = Editor();
    e->Text1->setText("Round");
    e->Option1->setChecked(true);
    e->Text11->setText("2.5");
    e->Text2->setText("1.25");
    e->Text4->setText("3");
    e->Text5->setText("100");
    e->Text6->setText("-2");
    e->Text7->setText("0.5");
    e->Text3->setText("7");
    e->Text12->setText("1.5");
    e->Text13->setText("2.5");
    e->Check1->setChecked(true);
    const std::string first = File("round.kit"), second = File("again.kit");
    // Saving first asks for the Match Load data file and then for the kit file name, so the
    // answers are queued in that order.
    t.dialogs.fileAnswers = {test::WriteFile(File("load.dat"), Rows(3, 201, 0.05)), first};
    e->Command2->click();
    ASSERT_EQ(t.dialogs.MessageTexts(), std::vector<std::string>{"Select file holding Match Load data"});

    CalKitForm* f = Form();
    t.dialogs.fileAnswers = {first};
    f->Command1->click();
    EXPECT_EQ(f->Text1->text(), "Round");
    EXPECT_TRUE(f->Option1->isChecked());
    // The window shows fields to differing places: Text16 to three, Text4, Text5 and Text13 to
    // two, and Text18 and Text19 as typed.
    EXPECT_EQ(f->Text16->text(), "2.500");
    EXPECT_EQ(f->Text2->text(), "1.250");
    EXPECT_EQ(f->Text4->text(), "3.00");
    EXPECT_EQ(f->Text5->text(), "100.00");
    EXPECT_EQ(f->Text13->text(), "7.00");
    EXPECT_EQ(f->Text18->text(), "1.5");
    EXPECT_EQ(f->Text19->text(), "2.5");
    EXPECT_TRUE(f->Check1->isChecked());
    EXPECT_FALSE(f->Check3->isChecked());

    e->Command4->click(); // "New Kit" clears the boxes first
    t.dialogs.Clear();
    // The editor loads the first file and saves to the second; both files must match byte for
    // byte.
    t.dialogs.fileAnswers = {first, second};
    e->Command1->click();
    EXPECT_EQ(e->Text1->text(), "Round");
    EXPECT_TRUE(e->Check1->isChecked());
    e->Command2->click();
    std::string a, b, err;
    ASSERT_TRUE(ReadTextFile(first, a, err));
    ASSERT_TRUE(ReadTextFile(second, b, err));
    EXPECT_EQ(a, b);
}

// "Save Kit" through the real file dialog: it starts in the "Cal kits" folder with the kit's name,
// and a bare name is saved as a ".kit" file, the only kind the kit lists show.
TEST_F(KitWindows, EditorSavesABareNameAsAKitFileInTheKitsFolder) {
    // CalKitsFolder() is joined directly with the file name, so the folder path ends in a
    // separator.
    ASSERT_TRUE(EnsureDocsFolder()); // as the start-up makes it
    NewCalKit* e = Editor();
    e->Text1->setText("testkit");
    test::MixedDialogs dialogs(t.s, t.dialogs, e);
    dialogs.realFiles = true;
    bool answered = false;
    // The callback runs inside the next modal dialog's loop: it checks the start folder, filter
    // and typed name, then accepts.
    test::AnswerNextModal([&](QWidget* dlg) {
        auto* fd = qobject_cast<QFileDialog*>(dlg);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->directory().absolutePath(), QDir(QString::fromStdString(CalKitsFolder())).absolutePath());
        EXPECT_EQ(fd->selectedNameFilter(), "kit_files(*.kit)");
        const QString typed = fd->findChild<QLineEdit*>("fileNameEdit")->text();
        EXPECT_EQ(typed, "testkit");
        answered = true;
        static_cast<QDialog*>(fd)->accept();
    });
    e->Command2->click();
    ASSERT_TRUE(answered);
    // The bare name is saved with ".kit" added, and no file named without the extension is left
    // behind.
    EXPECT_TRUE(std::filesystem::exists(CalKitsFolder() + "testkit.kit"));
    EXPECT_FALSE(std::filesystem::exists(CalKitsFolder() + "testkit"));
    EXPECT_TRUE(t.dialogs.MessageTexts().empty());
}

} // namespace
} // namespace tam
