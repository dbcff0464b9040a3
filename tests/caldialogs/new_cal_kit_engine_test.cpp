/*
 * Drives NewCalKitEngine through a test session whose dialog fake records every message box and
 * file dialog shown and answers them from queues filled beforehand. The fixture writes four full
 * standard data files and one cut to 50 rows into a temporary documents folder. Each test ticks
 * boxes, queues answers and calls WriteKitFile or LoadExistingKit. It then compares the dialogs
 * shown and rereads the saved kit. A subclass repeats checks under the library profile, which
 * writes one layout and also reads an older one.
 */
#include "caldialogs/core/new_cal_kit_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <map>

#include "caldialogs/kit_fixture.h"
#include "platform/docs_folder.h"
#include "platform/text_file.h"

namespace tam {
namespace {

using test::KitHead;
using test::Rows;

// Texts the engine shows, compared whole against what the fake recorded.
constexpr const char* kAskLoad = "Select file holding Match Load data";
constexpr const char* kAskThru = "Select file holding Thru Standard data";
constexpr const char* kAskShort = "Select file holding Short Standard data";
constexpr const char* kAskOpen = "Now select file holding Open Standard data";
constexpr const char* kLoadErr = "Error reading Load data. Continue?";
constexpr const char* kThruErr = "Error reading Thru data. Continue?";
constexpr const char* kShortErr = "Error reading Short data. Continue?";
constexpr const char* kOpenErr = "Error reading Open data. Continue?";

class KitEditorEngine : public ::testing::Test {
protected:
    // Members are built in declaration order (docs, t, e), so the engine receives a constructed
    // session, and the session's globals are set up before FormLoad. Each standard file has its
    // own base value (0.1 to 0.4), so a saved block shows which file it came from; bad.dat stops
    // after 50 rows.
    explicit KitEditorEngine(Profile p = Profile::Program) : t(p) {
        t.s.InitGlobals();
        e.FormLoad();
        load = test::WriteFile(docs.path() + "load.dat", Rows(3, 201, 0.1));
        thru = test::WriteFile(docs.path() + "thru.dat", Rows(9, 201, 0.2));
        shortDat = test::WriteFile(docs.path() + "short.dat", Rows(3, 201, 0.3));
        openDat = test::WriteFile(docs.path() + "open.dat", Rows(3, 201, 0.4));
        bad = test::WriteFile(docs.path() + "bad.dat", Rows(3, 50));
        // Only a name here: whether this file exists afterwards tells whether a save happened.
        out = docs.path() + "out.kit";
    }
    // The dialogs shown: a message box by its text, a file dialog by its kind.
    std::vector<std::string> Shown() const {
        std::vector<std::string> seq;
        for (const ShownDialog& d : t.dialogs.shown) seq.push_back(d.kind == "MsgBox" ? d.text : d.kind);
        return seq;
    }
    std::string Saved() const {
        // The read error is dropped: a missing file gives empty text, which SavedKit then reports
        // as a failed read.
        std::string text, error;
        ReadTextFile(out, text, error);
        return text;
    }
    KitFile SavedKit() const {
        const auto r = ReadKitFile(Saved(), ThruBlock::Read);
        EXPECT_TRUE(r) << r.error;
        return r ? *r.value : KitFile{};
    }

    test::TempDocs docs;
    test::TestSession t;
    NewCalKitEngine e{t.s};
    std::string load, thru, shortDat, openDat, bad, out;
};

// After FormLoad the boxes hold the port 1 model's figures; NewKit then clears the model boxes to
// "0.0".
TEST_F(KitEditorEngine, StartsWithThePortOneModel) {
    EXPECT_EQ(e.c.Text1, "New kit");
    EXPECT_TRUE(e.c.Option2);
    EXPECT_EQ(e.c.Text2, "0.00");
    EXPECT_EQ(e.c.Text4, "2.50");
    EXPECT_EQ(e.c.Text5, "290.00");
    EXPECT_EQ(e.c.Text6, "-10.00");
    EXPECT_EQ(e.c.Text7, "0.24");
    EXPECT_EQ(e.c.Text3, "0.0");
    EXPECT_EQ(e.c.Text8, "5");
    EXPECT_EQ(e.c.Text9, "2.0");
    EXPECT_EQ(e.c.Text10, "1");
    e.NewKit();
    EXPECT_EQ(e.c.Text4, "0.0");
    EXPECT_EQ(e.c.Text12, "0.0");
}

// load, thru and shortOpen tick boxes 1, 2 and 4. The answers go to the message boxes in the order
// shown, and saved is checked both as the return value and as the file's existence.
struct FlowCase {
    const char* what;
    bool load, thru, shortOpen;
    std::vector<MsgResult> answers;
    // Answers of the file dialogs by name: "load", "thru", "short", "open", "bad" (a cut-short
    // standard file), "out" (the kit file), "" (cancelled).
    std::vector<std::string> files;
    std::vector<std::string> shown;
    bool saved;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.what; }

class SaveFlow : public KitEditorEngine, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(SaveFlow, AsksForEachMissingFileAndEndsWhereTold) {
    const FlowCase& c = GetParam();
    e.Tick(1, c.load);
    e.Tick(2, c.thru);
    e.Tick(4, c.shortOpen);
    // Drops what was recorded so far, so only the save's own dialogs are compared.
    t.dialogs.Clear();
    t.dialogs.msgAnswers.assign(c.answers.begin(), c.answers.end());
    const std::map<std::string, std::string> paths = {{"load", load}, {"thru", thru}, {"short", shortDat},
                                                      {"open", openDat}, {"bad", bad},  {"out", out}, {"", ""}};
    // File dialog answers are queued in order; an empty path stands for a cancelled dialog.
    for (const std::string& f : c.files) t.dialogs.fileAnswers.push_back(paths.at(f));
    EXPECT_EQ(e.WriteKitFile(), c.saved);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(std::filesystem::exists(out), c.saved);
}

using R = MsgResult;
// The message a cut-short standard file raises before the "Continue?" question.
const std::string kEof = "end of file reached";

// Each prompt takes one answer: OK leads to the file dialog and Cancel ends the save. A bad file
// shows the end-of-file message (OK), then the error question, where Yes goes on and No ends
// without a file. For "bad load file then go on" the queue runs OK, bad.dat, OK, Yes, and the save
// dialog then writes the kit. A failed short file still leads to the open prompt.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFlow,
    ::testing::Values(
        FlowCase{"nothing ticked", false, false, false, {}, {"out"}, {"FileSave"}, true},
        FlowCase{"every standard",
                 true,
                 true,
                 true,
                 {},
                 {"load", "thru", "short", "open", "out"},
                 {kAskLoad, "FileOpen", kAskThru, "FileOpen", kAskShort, "FileOpen", kAskOpen, "FileOpen", "FileSave"},
                 true},
        FlowCase{"cancel before the load file", true, false, false, {R::Cancel}, {}, {kAskLoad}, false},
        FlowCase{"cancelled load file then stop", true, false, false, {R::OK, R::No}, {""},
                 {kAskLoad, "FileOpen", kLoadErr}, false},
        FlowCase{"bad load file then go on", true, false, false, {R::OK, R::OK, R::Yes}, {"bad", "out"},
                 {kAskLoad, "FileOpen", kEof, kLoadErr, "FileSave"}, true},
        FlowCase{"bad thru file then stop", false, true, false, {R::OK, R::OK, R::No}, {"bad"},
                 {kAskThru, "FileOpen", kEof, kThruErr}, false},
        FlowCase{"bad short file still asks for the open file",
                 false,
                 false,
                 true,
                 {R::OK, R::OK, R::Yes, R::OK, R::OK, R::No},
                 {"bad", "bad"},
                 {kAskShort, "FileOpen", kEof, kShortErr, kAskOpen, "FileOpen", kEof, kOpenErr},
                 false},
        FlowCase{"cancel before the open file", false, false, true, {R::OK, R::Cancel}, {"short"},
                 {kAskShort, "FileOpen", kAskOpen}, false},
        FlowCase{"cancelled save dialog", true, false, false, {}, {"load", ""}, {kAskLoad, "FileOpen", "FileSave"},
                 false}),
    [](const ::testing::TestParamInfo<FlowCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// Box to field: Text11 and Text2 are offsets in mm (2.5 gives 0.0025 m), Text4 scales OpenC[0] by
// 1e-15, and Text3 scales ShortL by 1e-12. Text12 and Text13 are the open and short losses, and
// Option2 false writes a female kit.
TEST_F(KitEditorEngine, SavesWhatTheBoxesSayIntoTheKitFile) {
    e.c.Text1 = "Edited";
    e.c.Option2 = false;
    e.c.Text11 = "2.5";
    e.c.Text2 = "1.25";
    e.c.Text4 = "3";
    e.c.Text3 = "7";
    e.c.Text12 = "1.5";
    e.c.Text13 = "0.75";
    e.Tick(1, true);
    t.dialogs.fileAnswers = {load, out};
    ASSERT_TRUE(e.WriteKitFile());
    // The last dialog is the save dialog: kit folder, kit name as file name, filter 2 (*.kit), and
    // an overwrite prompt.
    const ShownDialog& save = t.dialogs.shown.back();
    EXPECT_EQ(save.kind, "FileSave");
    EXPECT_EQ(save.text, "All Files (*.*)|*.*|kit_files(*.kit)|*.kit|");
    EXPECT_EQ(save.initialDir, CalKitsFolder());
    EXPECT_EQ(save.fileName, "Edited");
    EXPECT_EQ(save.filterIndex, 2);
    EXPECT_TRUE(save.confirmOverwrite);
    // shown[0] is the ask message; shown[1] is the standard file's open dialog, in the documents
    // folder with the .dat filter.
    const ShownDialog& std = t.dialogs.shown[1];
    EXPECT_EQ(std.text, "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|");
    EXPECT_EQ(std.initialDir, DocsFolder());
    EXPECT_EQ(std.filterIndex, 2);

    const KitFile k = SavedKit();
    EXPECT_EQ(k.port.KitName, "Edited");
    EXPECT_FALSE(k.port.KitMale);
    EXPECT_EQ(k.port.ShortOffset, 0.0025f);
    // The delay is derived from the offset as stored in single precision, divided by the speed of
    // light.
    EXPECT_DOUBLE_EQ(k.port.ShortDelay, static_cast<double>(0.0025f) / kLightSpeed);
    EXPECT_EQ(k.port.OpenOffset, 0.00125f);
    EXPECT_DOUBLE_EQ(k.port.OpenC[0], 3e-15);
    EXPECT_DOUBLE_EQ(k.port.ShortL, 7e-12);
    EXPECT_DOUBLE_EQ(k.port.OpenLoss, 1.5);
    EXPECT_DOUBLE_EQ(k.port.ShortLoss, 0.75);
    EXPECT_TRUE(k.port.LoadAvail);
    EXPECT_EQ(k.port.LoadData[1][1], 0.101f);
    EXPECT_FALSE(k.thru);
    // The editor layout writes item 10 here, so the flag is present though no Short/Open data was
    // ticked.
    EXPECT_TRUE(k.shortOpenFlag);
    // Saving also gives the port 1 kit in use the two losses.
    EXPECT_DOUBLE_EQ(t.m().P1.OpenLoss, 1.5);
    EXPECT_DOUBLE_EQ(t.m().P1.ShortLoss, 0.75);
}

// Box 3 alone brings no file prompt; the thru block comes from the model with the default boxes
// (5, 2.0, 1). Frequency is compared relatively (1e-7) because it passes through MHz text.
TEST_F(KitEditorEngine, IdealThruAloneWritesTheModelsThruBlock) {
    e.Tick(3, true);
    t.dialogs.fileAnswers = {out};
    ASSERT_TRUE(e.WriteKitFile());
    EXPECT_EQ(Shown(), std::vector<std::string>{"FileSave"});
    const KitFile k = SavedKit();
    EXPECT_TRUE(k.thru);
    EXPECT_FALSE(k.port.LoadAvail);
    EXPECT_FALSE(k.port.ShortOpenAvail);
    const KitTable<9> model = *CalcIdealThru({5, 2.0, 1}).value;
    for (int i = 0; i < kKitRows; ++i) {
        EXPECT_NEAR(k.thruData[i][0], model[i][0], model[i][0] * 1e-7) << i;
        for (int j = 1; j < 9; ++j) EXPECT_NEAR(k.thruData[i][j], model[i][j], 1e-6) << i << " " << j;
        for (int j : {1, 2, 7, 8}) EXPECT_EQ(k.thruData[i][j], 0.0f);
        EXPECT_EQ(k.thruData[i][5], k.thruData[i][3]);
        EXPECT_EQ(k.thruData[i][6], k.thruData[i][4]);
    }
}

// A reference frequency of 0 makes the model fail, giving an exclamation message and then the
// continue question titled "Load data". Answering No ends the save and unticks box 3.
TEST_F(KitEditorEngine, FailedThruModelUnticksAndAsks) {
    e.Tick(3, true);
    e.c.Text10 = "0";
    t.dialogs.msgAnswers = {MsgResult::OK, MsgResult::No};
    EXPECT_FALSE(e.WriteKitFile());
    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[0].title, "Thru model error");
    EXPECT_EQ(t.dialogs.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(t.dialogs.shown[1].text, "Error computing Thru data. Continue?");
    EXPECT_EQ(t.dialogs.shown[1].title, "Load data");
    EXPECT_FALSE(e.c.Check3);
}

// shown[0] is the kit's open dialog and shown[1] the notice. Saving without touching the boxes
// copies the loaded blocks byte for byte from the first "True" flag on. Unticking and reticking
// box 1 makes the next save ask for a load file, and load.dat's row 0 value 0.1 replaces 0.6.
TEST_F(KitEditorEngine, LoadedBlocksAreWrittenBackWithoutAskingAndARetickAsksAgain) {
    KitFile src;
    src.port.KitName = "Lab";
    src.port.LoadAvail = true;
    src.port.LoadData = *ReadStandardData3(Rows(3, 201, 0.6)).value;
    src.thru = true;
    src.thruData = *ReadStandardData9(Rows(9, 201, 0.7)).value;
    const std::string original = WriteKitFile(src, KitLayout::Editor);
    t.dialogs.fileAnswers = {test::WriteFile(docs.path() + "lab.kit", original)};
    e.LoadExistingKit();
    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[1].text,
              "This kit has Load and Thru data. If the new kit is to have different data, uncheck and then re-check "
              "the data boxes, else leave boxes unchecked.");
    EXPECT_EQ(t.dialogs.shown[1].title, "Cal Kit Editor");
    EXPECT_EQ(t.dialogs.shown[1].icon, MsgIcon::Information);
    EXPECT_TRUE(e.c.Check1 && e.c.Check2 && e.LoadPresent && e.ThruPresent);

    t.dialogs.Clear();
    t.dialogs.fileAnswers = {out};
    ASSERT_TRUE(e.WriteKitFile());
    EXPECT_EQ(Shown(), std::vector<std::string>{"FileSave"});
    const std::string blocks = original.substr(original.find("\"True\""));
    EXPECT_EQ(Saved().substr(Saved().find("\"True\"")), blocks);

    e.Tick(1, false);
    e.Tick(1, true);
    t.dialogs.Clear();
    t.dialogs.fileAnswers = {load, out};
    ASSERT_TRUE(e.WriteKitFile());
    EXPECT_EQ(Shown(), (std::vector<std::string>{kAskLoad, "FileOpen", "FileSave"}));
    EXPECT_EQ(SavedKit().port.LoadData[0][1], 0.1f);
}

// Each save with box 1 ticked asks for the load file again, not just the first.
TEST_F(KitEditorEngine, SecondSaveAsksForTheStandardFilesAgain) {
    e.Tick(1, true);
    for (int i = 0; i < 2; ++i) {
        t.dialogs.Clear();
        t.dialogs.fileAnswers = {load, out};
        ASSERT_TRUE(e.WriteKitFile());
        EXPECT_EQ(Shown(), (std::vector<std::string>{kAskLoad, "FileOpen", "FileSave"})) << i;
    }
}

// With only Short/Open data no notice appears, and the model boxes read "0.00" whatever OpenC and
// ShortL hold. The 0.004 m offset shows as "4.000" mm and the short loss as "1.5".
TEST_F(KitEditorEngine, ShortOpenKitLoadsWithZeroModelBoxes) {
    KitFile src;
    src.port.OpenC = {1e-15, 1e-27, 1e-36, 1e-45};
    src.port.ShortL = 5e-12;
    src.port.ShortOffset = 0.004f;
    src.port.ShortLoss = 1.5;
    src.port.ShortOpenAvail = true;
    src.port.ShortData = *ReadStandardData3(Rows(3)).value;
    src.port.OpenData = *ReadStandardData3(Rows(3)).value;
    t.dialogs.fileAnswers = {test::WriteFile(docs.path() + "so.kit", WriteKitFile(src, KitLayout::Editor))};
    e.LoadExistingKit();
    EXPECT_EQ(t.dialogs.MessageTexts().size(), 0u); // no load or thru data: nothing to tell
    EXPECT_TRUE(e.c.Check4 && e.ShortOpenPresent);
    for (const std::string* box : {&e.c.Text4, &e.c.Text5, &e.c.Text6, &e.c.Text7, &e.c.Text3})
        EXPECT_EQ(*box, "0.00");
    EXPECT_EQ(e.c.Text11, "4.000");
    EXPECT_EQ(e.c.Text13, "1.5");
}

// A kit cut 10 rows into its load block fails with an exclamation titled for the port 1 load kit.
// The kit in use, box 1, the working load data and the name all stay as they were.
TEST_F(KitEditorEngine, FailedLoadChangesNeitherTheWorkingKitNorTheKitInUse) {
    t.m().P1.LoadAvail = t.m().P1.LoadRead = true;
    e.Tick(1, true);
    e.LoadPresent = true;
    e.kit.port.LoadData[0][1] = 0.5f;
    e.c.Text1 = "Mine";
    t.dialogs.fileAnswers = {test::WriteFile(docs.path() + "cut.kit", KitHead() + "\"True\"\r\n" + Rows(3, 10))};
    e.LoadExistingKit();
    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[1].title, "Check kit data. P1 Load kit");
    EXPECT_EQ(t.dialogs.shown[1].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(t.m().P1.LoadAvail && t.m().P1.LoadRead);
    EXPECT_TRUE(e.c.Check1 && e.LoadPresent);
    EXPECT_EQ(e.kit.port.LoadData[0][1], 0.5f);
    EXPECT_EQ(e.c.Text1, "Mine");
}

// A save path inside a folder that does not exist: the second dialog, titled "Load Cal", reports
// it, and no folder is created.
TEST_F(KitEditorEngine, FailedWriteLeavesNoFileAndSaysSo) {
    t.dialogs.fileAnswers = {docs.path() + "missing/folder/x.kit"};
    EXPECT_FALSE(e.WriteKitFile());
    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[1].title, "Load Cal");
    EXPECT_FALSE(std::filesystem::exists(docs.path() + "missing"));
}

// An offset of 1e40 mm does not fit single precision, so a "Save Kit" message is the only dialog
// shown.
TEST_F(KitEditorEngine, OffsetBeyondItsFieldEndsTheSaveBeforeTheFileDialog) {
    e.c.Text11 = "1e40";
    EXPECT_FALSE(e.WriteKitFile());
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].title, "Save Kit");
}

// With the default boxes Calculate gives 201 loss points; with reference 0 it returns none and
// shows the model error.
TEST_F(KitEditorEngine, CalculateGivesTheLossCurveOrSaysWhyNot) {
    const std::vector<PlotPoint2> pts = e.Calculate();
    ASSERT_EQ(pts.size(), 201u);
    EXPECT_NEAR(pts.back().y, -0.0070970, 5e-7);
    e.c.Text10 = "0";
    EXPECT_TRUE(e.Calculate().empty());
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].title, "Thru model error");
}

class LibraryKitEditor : public KitEditorEngine {
protected:
    LibraryKitEditor() : KitEditorEngine(Profile::Library) {}
};

TEST_F(LibraryKitEditor, WritesTheOneLayoutEveryReaderLoads) {
    // The library form has no box 4, so this tick leaves no trace in the file.
    e.Tick(4, true); // no such box in the library
    e.c.Text12 = "1.5";
    t.dialogs.fileAnswers = {out};
    ASSERT_TRUE(e.WriteKitFile());
    EXPECT_EQ(Shown(), std::vector<std::string>{"FileSave"});
    const KitFile k = SavedKit();
    EXPECT_DOUBLE_EQ(k.port.OpenLoss, 1.5);
    // The loss goes into the file only; the port 1 kit in use keeps 0.
    EXPECT_EQ(t.m().P1.OpenLoss, 0) << "the library's editor touches no kit in use";
    EXPECT_FALSE(k.port.ShortOpenAvail);
    // The saved file also loads with the port 2 reader.
    EXPECT_TRUE(ReadKitFile(Saved(), ThruBlock::SkipLines));
}

// The library's editor reads kit files of its older layout (items 1 to 4, the load flag and block,
// the thru flag and block, "EOF": no losses, no Short/Open flag) as well as today's.
TEST_F(LibraryKitEditor, ReadsTheOlderLayoutAndTodays) {
    // Items 1 to 4 of the older layout, with no losses line.
    const std::string head = "\"Old kit\"\r\n\"False\"\r\n"
                             "0.001,3.33564095198152E-12,0.002,6.67128190396304E-12,2.5E-15,2.9E-25,-1E-35,2.4E-46\r\n"
                             "1E-12\r\n";
    struct Case {
        const char* what;
        std::string file;
        bool load, thru;
        const char* message; // "" for none
        const char* shortLoss;
    };
    // The notice names whichever blocks were found. The older layout shows short loss "0.0"
    // because it has no losses item, while today's shows the file's 0.5. Offsets, OpenC[0] and
    // ShortL show as 1.000, 2.000, 2.50 and 1.00.
    const Case cases[] = {
        {"older, load and thru", head + "\"True\"\r\n" + Rows(3, 201, 0.6) + "\"True\"\r\n" + Rows(9) + "EOF\r\n", true,
         true,
         "This kit has Load and Thru data. If the new kit is to have different data, uncheck and then re-check the "
         "data boxes, else leave boxes unchecked.",
         "0.0"},
        {"older, no data", head + "\"False\"\r\n\"False\"\r\nEOF\r\n", false, false, "", "0.0"},
        {"older, flags of the kit store", head + "#TRUE#\r\n" + Rows(3, 201, 0.6) + "#FALSE#\r\nEOF\r\n", true, false,
         "This kit has Load data. If the new kit is to have different data, uncheck and then re-check the load data "
         "box, else leave box unchecked.",
         "0.0"},
        {"today's", KitHead() + "\"True\"\r\n" + Rows(3, 201, 0.6) + "\"False\"\r\nEOF\r\n", true, false,
         "This kit has Load data. If the new kit is to have different data, uncheck and then re-check the load data "
         "box, else leave box unchecked.",
         "0.5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // NewKit and Clear reset the form and the dialog record, so each case starts from the same
        // state.
        e.NewKit();
        t.dialogs.Clear();
        t.dialogs.fileAnswers = {test::WriteFile(docs.path() + "old.kit", k.file)};
        e.LoadExistingKit();
        const std::vector<std::string> texts = t.dialogs.MessageTexts();
        // An empty message means no notice is expected.
        EXPECT_EQ(texts, k.message[0] ? std::vector<std::string>{k.message} : std::vector<std::string>{});
        EXPECT_EQ(e.c.Check1, k.load);
        EXPECT_EQ(e.LoadPresent, k.load);
        EXPECT_EQ(e.c.Check2, k.thru);
        EXPECT_EQ(e.c.Text11, "1.000");
        EXPECT_EQ(e.c.Text2, "2.000");
        EXPECT_EQ(e.c.Text4, "2.50");
        EXPECT_EQ(e.c.Text3, "1.00");
        EXPECT_EQ(e.c.Text13, k.shortLoss);
        if (k.load) EXPECT_EQ(e.kit.port.LoadData[0][1], 0.6f);
    }
    // The name is checked once, after the last case, which loads today's layout built by KitHead.
    EXPECT_EQ(e.c.Text1, "Test kit");
}

} // namespace
} // namespace tam
