// File > "Save Cal and Status" and "Load Cal and Status" through the main window's menu, with the
// file dialogs scripted: what one window saves, a fresh window loads back whole.
#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "calfile/cal_file.h"
#include "app/form1.h"
#include "caldialogs/cal_kit_form.h"
#include "appcore/cal_file_fixture.h"
#include "instrument/sim_rig.h"
#include "platform/text_file.h"

using namespace tam;

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::string text, error;
    EXPECT_TRUE(ReadTextFile(path, text, error)) << path << ": " << error;
    return text;
}

// The lines of a section, its keyword included, up to the next keyword or "EOF".
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& keyword) {
    const int from = test::KeywordLine(lines, keyword);
    if (from < 0) return {};
    int to = from + 1;
    while (to < int(lines.size()) && lines[to].rfind("\"[", 0) != 0 && lines[to] != "\"EOF\"") ++to;
    return {lines.begin() + from, lines.begin() + to};
}

// The main window on the virtual instrument, idle, as a start-up leaves it.
struct MenuProgram {
    test::SimRig r;
    Form1 w{r.s(), [](int) {}};
    MenuProgram() {
        r.ts.clock.SetStepPerRead(1);
        r.s().InitGlobals();
        w.engine().ApplyButtonFaces();
        r.m().Inst.FirmwareVersion = "3.0";
        r.m().Inst.MaxFreq = 6.02e9;
        r.m().Run.SweepStopped = true;
    }
    void Answer(const std::string& path) { r.ts.dialogs.fileAnswers = {path}; }
};

TEST(CalFileMenu, SaveCalWritesWhatLoadCalReadsBack) {
    test::TempDocs docs;
    // A file in which every carried item holds a value of its own.
    const std::string source = docs.path() + "source.cal";
    {
        test::CalFileSession t;
        test::FillCarriedState(t, 7, 5, true);
        // What a load sets afresh: a kept calibration is re-gridded, the CW time follows the
        // mode, smoothing is switched off, and the markers are synchronised from graph 1.
        t.m().Cal.KeepCal = false;
        t.m().Plan.CWMode = false;
        t.m().Plan.CWTime = 10;
        t.shell.smoothOn = false;
        t.m().Disp.DisplayLayout = "all";
        for (int k = 1; k <= 8; ++k) {
            // Only shown markers are placed on the graphs.
            t.m().Mark.MarkerSettings[k].Shown = true;
            t.m().Mark.MarkerSettings[k].Point = int16_t(1 + k % 7);
        }
        ASSERT_EQ(SaveTextFile(source, WriteCalFile(t.s)).error, "");
    }

    MenuProgram a;
    a.Answer(source);
    a.w.MenuItem("LoadCal")->trigger();
    ASSERT_TRUE(a.w.MenuItem("SaveCal")->isEnabled());
    // A name typed without an extension is used as given.
    const std::string saved = docs.path() + "bench";
    a.Answer(saved);
    a.w.MenuItem("SaveCal")->trigger();
    ASSERT_TRUE(fs::exists(saved));
    const ShownDialog& d = a.r.ts.dialogs.shown.back();
    EXPECT_EQ(d.kind, "FileSave");
    EXPECT_EQ(d.text, "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|");
    EXPECT_EQ(d.filterIndex, 2);
    EXPECT_TRUE(d.confirmOverwrite);
    EXPECT_EQ(d.initialDir, docs.path());
    // The carried state, section by section; the plotted values are computed afresh by the
    // load's redraw, and the kits' offset delays from their offsets.
    const auto before = test::SplitLines(Read(source)), after = test::SplitLines(Read(saved));
    for (const char* section : {"[sweepplan]", "[calibration]", "[enhancement]", "[extrasynthsettling]",
                                "[systemimpedance]", "[TDR]", "[errorterms]", "[markers]", "[limits]", "[display]",
                                "[interpolation]"})
        EXPECT_EQ(Section(after, section), Section(before, section)) << section;

    // A fresh program loads the saved file and, saving again, writes the very same file.
    MenuProgram b;
    b.Answer(saved);
    b.w.MenuItem("LoadCal")->trigger();
    EXPECT_EQ(b.r.m().Plan.NumPoints, 7);
    EXPECT_TRUE(b.r.m().Cal.UTCalOn);
    EXPECT_EQ(b.r.m().Terms.SavedNumPoints, 5);
    EXPECT_EQ(b.w.PanelText(3).toStdString(), "?S11+S21 Cal"); // the last flag set; the level differs
    const std::string again = docs.path() + "again.cal";
    b.Answer(again);
    b.w.MenuItem("SaveCal")->trigger();
    EXPECT_EQ(Read(again), Read(saved));

    // Cancelled: nothing written, nothing shown.
    const auto files = std::distance(fs::directory_iterator(docs.path()), fs::directory_iterator());
    b.r.ts.dialogs.Clear();
    b.w.MenuItem("SaveCal")->trigger();
    EXPECT_EQ(b.r.ts.dialogs.MessageTexts().size(), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(docs.path()), fs::directory_iterator()), files);
}

// After a load the kit window shows the kits' losses to two places; its own display keeps one.
TEST(CalFileMenu, LoadCalShowsTheKitLossesToTwoPlaces) {
    test::TempDocs docs;
    const std::string source = docs.path() + "losses.cal";
    {
        test::CalFileSession t;
        t.m().P1.OpenLoss = 1.234, t.m().P1.ShortLoss = 0.5;
        t.m().P2.OpenLoss = 2.25, t.m().P2.ShortLoss = 0.004;
        ASSERT_EQ(SaveTextFile(source, WriteCalFile(t.s)).error, "");
    }
    MenuProgram a;
    auto* kit = dynamic_cast<CalKitForm*>(a.w.registry().Get("CalKitForm"));
    ASSERT_NE(kit, nullptr);
    a.Answer(source);
    a.w.MenuItem("LoadCal")->trigger();
    ASSERT_TRUE(a.r.ts.dialogs.MessageTexts().empty()) << a.r.ts.dialogs.MessageTexts().front();
    EXPECT_EQ(kit->Text18->text().toStdString(), "1.23");  // port 1 open
    EXPECT_EQ(kit->Text19->text().toStdString(), "0.50");  // port 1 short
    EXPECT_EQ(kit->Text21->text().toStdString(), "2.25");  // port 2 open
    EXPECT_EQ(kit->Text20->text().toStdString(), "0.00");  // port 2 short
}

// A file the user may not write: Save Cal shows why under its title and the file stays as it was.
TEST(CalFileMenu, SaveCalOverAFileTheUserMayNotWriteShowsWhy) {
    test::TempDocs docs;
    const std::string locked = docs.path() + "locked.cal";
    ASSERT_EQ(SaveTextFile(locked, "kept").error, "");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(docs.path(), fs::perms::all);
    MenuProgram p;
    test::OrdinaryUser user;
    p.Answer(locked);
    p.w.MenuItem("SaveCal")->trigger();
    // The system's reason, in the user's language (this case also runs under other locales).
    ASSERT_EQ(p.r.ts.dialogs.MessageTexts(), std::vector<std::string>{locked + ": " + std::strerror(EACCES)});
    EXPECT_EQ(p.r.ts.dialogs.shown.back().title, "Save Cal");
    EXPECT_EQ(p.r.ts.dialogs.shown.back().icon, MsgIcon::Exclamation);
    EXPECT_EQ(Read(locked), "kept");
}

// A FIFO chosen in the dialog is not replaced by a file: Save Cal says why under its title, and
// the FIFO stays.
TEST(CalFileMenu, SaveCalOverAFifoShowsWhyAndKeepsIt) {
    test::TempDocs docs;
    const std::string fifo = docs.path() + "pipe.cal";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    MenuProgram p;
    p.Answer(fifo);
    p.w.MenuItem("SaveCal")->trigger();
    ASSERT_EQ(p.r.ts.dialogs.MessageTexts(), std::vector<std::string>{fifo + ": not a regular file"});
    EXPECT_EQ(p.r.ts.dialogs.shown.back().title, "Save Cal");
    EXPECT_EQ(p.r.ts.dialogs.shown.back().icon, MsgIcon::Exclamation);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(std::distance(fs::directory_iterator(docs.path()), fs::directory_iterator()), 1);
}

} // namespace
