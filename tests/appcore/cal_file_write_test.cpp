// The calibration and status file writers: layout, golden files, saving.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "appcore/cal_file_fixture.h"
#include "platform/docs_folder.h"

namespace tam::test {
namespace {

namespace fs = std::filesystem;

// Joins the test data folder, the "calfile" subfolder and the name, so "small.cal" is looked up as
// TAMBREL_TEST_DATA followed by "/calfile/small.cal".
std::string Golden(const std::string& name) { return std::string(TAMBREL_TEST_DATA) + "/calfile/" + name; }

// Compares with a stored file; TAMBREL_UPDATE_GOLDEN=1 stores the text instead.
void ExpectGolden(const std::string& text, const std::string& name) {
    const std::string path = Golden(name);
    // Only the variable's presence is tested, so any value turns on updating. The text is then
    // stored first and read back below, so the comparison passes in an update run.
    if (std::getenv("TAMBREL_UPDATE_GOLDEN")) {
        fs::create_directories(fs::path(path).parent_path());
        // Binary mode keeps the writers' "\r\n" line ends byte for byte; text mode could translate
        // them on some platforms.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string stored, error;
    // An ASSERT inside a void helper returns only from the helper; the calling test goes on to its
    // next golden file.
    ASSERT_TRUE(ReadTextFile(path, stored, error)) << error;
    EXPECT_EQ(text, stored) << "differs from " << path;
}

TEST(CalFileWriter, GoldenCalibrationAndStatusFiles) {
    CalFileSession t;
    // The three numbers and the flag are the points, the saved points and the unknown-thru flag,
    // as the line-count cases below use them: 2 points, 3 saved, no unknown thru.
    FillCarriedState(t, 2, 3, false);
    ExpectGolden(WriteCalFile(t.s), "small.cal");
    ExpectGolden(WriteStatusFile(t.s), "small.sta");
    // The second golden file fills the state again with 3 points, 2 saved and unknown thru, then
    // gives both ports short and open data.
    FillCarriedState(t, 3, 2, true);
    for (CalKitPort* k : {&t.m().P1, &t.m().P2}) {
        k->ShortOpenAvail = k->ShortOpenOn = true;
        for (int row = 0; row < kKitRows; ++row) {
            // Each kit row sits 30 MHz above the last, starting at 300 kHz: row 0 is 300000 Hz and
            // row 1 is 30.3 MHz. Both parts of the value drift with the row, so a row written out
            // of place changes the file.
            const float hz = static_cast<float>(300000.0 + row * 30e6);
            k->ShortData[row] = {hz, 0.5f - row * 0.001f, -0.25f + row * 0.002f};
            k->OpenData[row] = {hz, 0.75f + row * 0.001f, 0.125f - row * 0.002f};
        }
    }
    ExpectGolden(WriteCalFile(t.s), "unknown_thru_short_open.cal");
}

TEST(CalFileWriter, RecordsOfTheSweepPlanAndFlags) {
    CalFileSession t;
    t.m().Plan.SweepSet = true;
    t.m().Cal.S11CalOn = true;
    const auto lines = SplitLines(WriteCalFile(t.s));
    // At least 12 lines keeps indexes 0 to 6 and size()-2 inside the vector before they are read.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "\"calfile04\"");
    EXPECT_EQ(lines[1], "\"[sweepplan]\"");
    // The last two numbers agree with 101 points from 300000 Hz: 300000 + 100 × 59997000 =
    // 6000000000.
    EXPECT_EQ(lines[2], "101,1000000,1,300000,6000000000,59997000");
    EXPECT_EQ(lines[3], "\"True\"");
    EXPECT_EQ(lines[4], "\"[calibration]\"");
    EXPECT_EQ(lines[5], "\"False\"");
    EXPECT_EQ(lines[6], "\"True\"");
    EXPECT_EQ(lines.back(), "\"EOF\"");
    // EnhIso is a number, not a flag text.
    EXPECT_EQ(lines[lines.size() - 2], "0");
}

struct LineCountCase {
    int points, saved;
    bool ut, p1ShortOpen, p2ShortOpen;
};
// gtest calls this to name a failing parameter, so the report reads as a plan description instead
// of a byte dump.
void PrintTo(const LineCountCase& c, std::ostream* os) {
    *os << c.points << " points, " << c.saved << " saved" << (c.ut ? ", unknown thru" : "")
        << (c.p1ShortOpen ? ", port 1 short/open" : "") << (c.p2ShortOpen ? ", port 2 short/open" : "");
}

class CalFileLineCount : public ::testing::TestWithParam<LineCountCase> {};

TEST_P(CalFileLineCount, FollowsThePointCounts) {
    const LineCountCase c = GetParam();
    CalFileSession t;
    FillCarriedState(t, c.points, c.saved, c.ut);
    t.m().P1.ShortOpenAvail = t.m().P1.ShortOpenOn = c.p1ShortOpen;
    t.m().P2.ShortOpenAvail = t.m().P2.ShortOpenOn = c.p2ShortOpen;
    // The calibration file has 791 fixed lines, plus 46 per point and 18 per saved point. For
    // {101, 201}: 791 + 4646 + 3618 = 9055.
    size_t expected = 791 + 46 * c.points + 18 * c.saved;
    // Unknown thru adds 3 lines per point and per saved point. For {51, 51, true}: 791 + 2346 +
    // 918 + 153 + 153 = 4361.
    if (c.ut) expected += 3 * c.points + 3 * c.saved;
    // The bools add as 0 or 1. Each port with short/open on adds 403 lines, so {5, 3, false, true,
    // false} gives 791 + 230 + 54 + 403 = 1478, plus 1 below = 1479.
    expected += 403 * (c.p1ShortOpen + c.p2ShortOpen);
    if (c.p2ShortOpen && !c.p1ShortOpen) expected += 1; // port 1's "False" before port 2's block
    EXPECT_EQ(SplitLines(WriteCalFile(t.s)).size(), expected);
    // The status file grows only with the points, 4 lines each, whatever the saved points or kit
    // flags.
    EXPECT_EQ(SplitLines(WriteStatusFile(t.s)).size(), 146u + 4 * c.points);
}

INSTANTIATE_TEST_SUITE_P(Plans, CalFileLineCount,
                         ::testing::Values(LineCountCase{2, 0, false, false, false},
                                           LineCountCase{101, 201, false, false, false},
                                           LineCountCase{51, 51, true, false, false},
                                           LineCountCase{5, 3, false, true, false},
                                           LineCountCase{5, 3, false, false, true},
                                           LineCountCase{5, 3, true, true, true}));

TEST(CalFileWriter, ItemsTakenFromTheWindows) {
    CalFileSession t;
    t.shell.smoothOn = true;
    // A text with a numeric start is written as that number ("-12.5abc" gives -12.5). A text with
    // none is written as 0.
    t.settings.limitsSetTexts[3] = "-12.5abc";
    t.settings.limitsSetTexts[4] = "abc";
    t.settings.newLimitsChecks[38] = 1;
    t.settings.limitsSetChecks[19] = 1;
    t.shell.labelText = "Amp";
    t.shell.labelChecks[2] = 1;
    const auto lines = SplitLines(WriteStatusFile(t.s));
    const int enh = KeywordLine(lines, "[enhancement]");
    EXPECT_EQ(lines[enh + 3], "\"True\"");
    const int lim = KeywordLine(lines, "[limits]");
    EXPECT_EQ(lines[lim + 2], "-12.5");
    EXPECT_EQ(lines[lim + 3], "0");
    EXPECT_EQ(lines[lim + 20], "1"); // Check38, "Alarm"
    EXPECT_EQ(lines[lim + 21], "0"); // Check37
    EXPECT_EQ(lines[lim + 32], "1"); // Check19
    const int disp = KeywordLine(lines, "[display]");
    EXPECT_EQ(lines[disp + 9], "\"Amp\"");
    EXPECT_EQ(lines[disp + 11], "1");
    // Writing the status file also syncs the graph's markers once.
    EXPECT_EQ(t.graph.markerSyncs, 1);
}

TEST(CalFileWriter, DoubleQuoteInATextBecomesAnApostrophe) {
    CalFileSession t;
    // Texts are written between double quotes, so any quote inside a text is turned into an
    // apostrophe. Reading the file back therefore yields the apostrophe form, not the original
    // text.
    t.m().P1.KitName = "3.5\" kit, \"male\"";
    t.shell.labelText = "say \"hi\"";
    const std::string text = WriteCalFile(t.s);
    EXPECT_NE(text.find("\"3.5' kit, 'male'\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"say 'hi'\"\r\n"), std::string::npos);
    CalFileSession back;
    EXPECT_EQ(ReadCalFile(back.s, text), CalReadResult::Loaded);
    EXPECT_EQ(back.m().P1.KitName, "3.5' kit, 'male'");
    // Port 2's kit name was never changed, so it comes back as the default.
    EXPECT_EQ(back.m().P2.KitName, "Default");
}

TEST(CalFileWriter, WritingLeavesTheModelAlone) {
    CalFileSession t;
    t.m().Plan.ExtraSettle = 300; // beyond what the reader accepts; written as held
    const auto lines = SplitLines(WriteCalFile(t.s));
    // The writer neither clamps nor rejects the value; it is written as held and the model is not
    // changed.
    EXPECT_EQ(lines[KeywordLine(lines, "[extrasynthsettling]") + 1], "300");
    EXPECT_EQ(t.m().Plan.ExtraSettle, 300);
}

TEST(CalFileWriter, NonFiniteValuesAreWrittenAsZero) {
    CalFileSession t;
    t.m().Terms.ED[0] = {std::nan(""), INFINITY};
    const auto lines = SplitLines(WriteCalFile(t.s));
    // The first error-term line (point 0's ED) holds NaN and infinity, and each is written as 0.
    EXPECT_EQ(lines[KeywordLine(lines, "[errorterms]") + 1], "0,0");
}

TEST(CalFileWriter, LibraryFilesLeaveOutTheDisplaySectionsAndWriteKitDelaysAsSingles) {
    CalFileSession t;
    // A second session with the library profile is compared with the program session t, which
    // keeps the default profile.
    TestSession lib(Profile::Library);
    lib.s.InitGlobals();
    lib.m().P1.ShortDelay = 3.33564095198152E-11;
    lib.m().Enh.SmoothingOn = true;
    const auto lines = SplitLines(WriteCalFile(lib.s));
    for (const char* k : {"[displaydata]", "[markers]", "[limits]", "[display]"}) EXPECT_EQ(KeywordLine(lines, k), -1) << k;
    // The backup follows the error terms.
    EXPECT_EQ(KeywordLine(lines, "[interpolation]"), KeywordLine(lines, "[errorterms]") + 1 + 22 * 101);
    EXPECT_EQ(lines[KeywordLine(lines, "[enhancement]") + 3], "\"True\"");
    // Single precision keeps seven significant digits, so 3.33564095198152E-11 is written as
    // 3.335641E-11; 16 characters cover "0," plus the delay plus ",0".
    EXPECT_EQ(lines[KeywordLine(lines, "[calkit]") + 3].substr(0, 16), "0,3.335641E-11,0");
    // The program writes the same delay in double precision.
    t.m().P1.ShortDelay = 3.33564095198152E-11;
    const auto prog = SplitLines(WriteCalFile(t.s));
    EXPECT_EQ(prog[KeywordLine(prog, "[calkit]") + 3].substr(0, 24), "0,3.33564095198152E-11,0");
}

// ---- Saving ----

TEST(CalFileSave, WritesTheFileAndReplacesAnOlderOne) {
    // path() ends with a separator, since file names are appended to it directly.
    TempDocs docs;
    CalFileSession t;
    const std::string path = docs.path() + "a.cal";
    // A prior file with other text shows the save replaces content instead of appending or
    // refusing.
    std::ofstream(path) << "old";
    ASSERT_TRUE(SaveCalFile(t.s, path, CalFileKind::Cal));
    std::string text, error;
    ASSERT_TRUE(ReadTextFile(path, text, error));
    EXPECT_EQ(text, WriteCalFile(t.s));
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(docs.path()), fs::directory_iterator()), 1);
}

TEST(CalFileSave, AFailedWriteLeavesThePreviousFile) {
    TempDocs docs;
    CalFileSession t;
    const std::string path = docs.path() + "DefCal.cal";
    std::ofstream(path) << "previous good file";
    {
        // The limit lasts only for this block, so the read-back below is not affected. The
        // calibration text runs to hundreds of lines, beyond 4096 bytes, so the save cannot
        // complete.
        FileSizeLimit full(4096);
        SaveDefaultCal(t.s);
    }
    std::string text, error;
    ASSERT_TRUE(ReadTextFile(path, text, error));
    EXPECT_EQ(text, "previous good file");
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].title, "Save Cal");
    EXPECT_EQ(t.dialogs.shown[0].icon, MsgIcon::Exclamation);
    // A failed save leaves only the previous file, with no partial copy beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(docs.path()), fs::directory_iterator()), 1);
}

TEST(CalFileSave, DefaultCalRecreatesAMissingFolderSilently) {
    TempDocs docs;
    CalFileSession t;
    // Removing the documents folder itself checks that the default save creates it again and shows
    // no dialog.
    fs::remove_all(docs.path());
    SaveDefaultCal(t.s);
    EXPECT_TRUE(fs::exists(docs.path() + "DefCal.cal"));
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST(CalFileSave, MenuCommandsUseTheDialog) {
    TempDocs docs;
    CalFileSession t;
    // With no queued file answers the scripted dialog returns as cancelled, so nothing is saved.
    SaveCalAndStatus(t.s); // nothing queued: the dialog is cancelled
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].kind, "FileSave");
    EXPECT_EQ(t.dialogs.shown[0].text, "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|");
    // Filter indexes count from 1, so 2 selects the second pair, the .cal entry.
    EXPECT_EQ(t.dialogs.shown[0].filterIndex, 2); // the .cal entry
    EXPECT_TRUE(t.dialogs.shown[0].confirmOverwrite);
    EXPECT_TRUE(fs::is_empty(docs.path()));

    // The answers are used in order: "mycal" by the cal-and-status save, "sub/x.sta" by the first
    // status save, and the full path by the second.
    t.dialogs.fileAnswers = {"mycal", "sub/x.sta", docs.path() + "status.sta"};
    SaveCalAndStatus(t.s);
    // The relative name lands in the documents folder.
    EXPECT_TRUE(fs::exists(docs.path() + "mycal")); // a name without extension is used as given
    SaveStatus(t.s);                                 // its folder does not exist
    // Four dialogs: the cancelled save, the second save's file dialog, the status file dialog, and
    // the failure box for the missing "sub" folder.
    ASSERT_EQ(t.dialogs.shown.size(), 4u);
    EXPECT_EQ(t.dialogs.shown[3].title, "Save Status");
    EXPECT_EQ(t.dialogs.shown[2].text, "All Files (*.*)|*.*|sta_files(*.sta)|*.sta|");
    SaveStatus(t.s);
    std::string text, error;
    ASSERT_TRUE(ReadTextFile(docs.path() + "status.sta", text, error));
    // The status file opens with its quoted header and CRLF, 16 characters in all.
    EXPECT_EQ(text.substr(0, 16), "\"statusfile04\"\r\n");
}

} // namespace
} // namespace tam::test
