// The Save Measurements engine: options and boxes, comment history, memory math, the save itself.
#include <gtest/gtest.h>

#include "measfiles/core/save_meas.h"
#include "measfiles_fixture.h"

namespace tam::test {
namespace {

class SaveMeasTest : public ::testing::Test {
protected:
    SaveMeasTest() {
        ts.s.InitGlobals();
        ts.m().Plan.NumPoints = 3;
        eng.FormLoad();
    }
    TempDocs docs;
    TestSession ts;
    SaveMeasEngine eng{ts.s};
};

TEST_F(SaveMeasTest, LoadOptionsAndExclusiveBoxes) {
    EXPECT_EQ(eng.st().Format, SaveFormatOption::TouchstoneS2p);
    EXPECT_EQ(eng.st().Check, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(eng.st().CommentHistory, (std::array<std::string, 5>{" ", " ", " ", " ", " "}));
    eng.SelectFormat(SaveFormatOption::TouchstoneS1p);
    EXPECT_EQ(eng.st().Check, (std::array<bool, 4>{true, true, false, false}));
    eng.SelectFormat(SaveFormatOption::MagPhase);
    EXPECT_EQ(eng.st().Check, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(eng.Filter(), "All Files (*.*)|*.*|data_files(*.dat)|*.dat|");
    eng.Check6Click(true);
    eng.Check5Click(true);
    EXPECT_TRUE(eng.st().Check5);
    EXPECT_FALSE(eng.st().Check6);
    eng.Check6Click(true);
    EXPECT_FALSE(eng.st().Check5);
    EXPECT_TRUE(eng.st().Check6);
    eng.Check6Click(false);
    EXPECT_FALSE(eng.st().Check5 || eng.st().Check6);
}

TEST_F(SaveMeasTest, CommentHistory) {
    struct Case {
        const char* comment;
        std::array<std::string, 5> after;
    } cases[] = {{"A", {"A", "B", "C", "D", "E"}}, {"C", {"C", "A", "B", "D", "E"}}, {"F", {"F", "A", "B", "C", "D"}}};
    for (const auto& c : cases) {
        eng.st().CommentHistory = {"A", "B", "C", "D", "E"};
        eng.st().Tcomment = c.comment;
        eng.UpdateCommentHistory();
        EXPECT_EQ(eng.st().CommentHistory, c.after) << c.comment;
        EXPECT_EQ(eng.st().Tcomment, c.comment);
    }
}

TEST_F(SaveMeasTest, MemoryMath) {
    auto& m = ts.m();
    const cdouble v{0.5, 0.25};
    for (int c = 1; c <= 4; ++c) {
        m.Trace.MemData(c, 2, 0) = 0.1 * c;
        m.Trace.MemData(c, 2, 1) = -0.1;
        m.Disp.GraphSet[c].Parameter = "S21";
        m.Disp.GraphSet[c].MemValid = false;
    }
    m.Disp.GraphSet[1].Parameter = "S11";
    m.Disp.GraphSet[1].MemValid = true;
    m.Disp.GraphSet[3].Parameter = "S11"; // shows S11 but holds no memory: ignored
    m.Disp.GraphSet[2].MemValid = true;
    m.Disp.GraphSet[4].MemValid = true; // S21 on channels 2 and 4: the last wins
    for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].MemParameter = m.Disp.GraphSet[c].Parameter;
    m.Disp.MemMathOp = "Subtract";
    eng.Check5Click(true);
    for (const char* mode : {"Data", "Data+"}) {
        m.Disp.DisplayMode = mode;
        EXPECT_EQ(eng.GetSaveValue("S11", 2, v), v) << mode;
    }
    m.Disp.DisplayMode = "Memory+";
    EXPECT_EQ(eng.GetSaveValue("S11", 2, v), v - cdouble(0.1, -0.1));
    EXPECT_EQ(eng.GetSaveValue("S21", 2, v), v - cdouble(0.4, -0.1));
    EXPECT_EQ(eng.GetSaveValue("S22", 2, v), v);
    m.Disp.MemMathOp = "Plus";
    EXPECT_EQ(eng.GetSaveValue("S11", 2, v), v + cdouble(0.1, -0.1));
    m.Disp.MemMathOp = "Divide";
    const cdouble q = eng.GetSaveValue("S11", 2, v);
    EXPECT_NEAR(std::abs(q - v / cdouble(0.1, -0.1)), 0, 1e-12);
    m.Disp.MemMathOp = "Other";
    EXPECT_EQ(eng.GetSaveValue("S11", 2, v), v);
    m.Disp.MemMathOp = "Plus";
    // A memory taken from another parameter, which the graph cannot show, is no part of the file
    // either: S11 plus a memory of S22 would be saved as S11.
    m.Disp.GraphSet[1].MemParameter = "S22";
    EXPECT_EQ(eng.GetSaveValue("S11", 2, v), v);
    m.Disp.GraphSet[1].MemParameter = "S11";
    eng.Check5Click(false);
    m.Disp.MemMathOp = "Plus";
    EXPECT_EQ(eng.GetSaveValue("S11", 2, v), v);
}

TEST_F(SaveMeasTest, SaveOutcomes) {
    const std::string path = docs.path() + "/a.s2p";
    eng.st().Tcomment = "first";
    ts.dialogs.fileAnswers = {path};
    EXPECT_EQ(eng.Save(FixedStamp()), SaveResult::Saved);
    EXPECT_EQ(Slurp(path).rfind("! first  ", 0), 0u);
    EXPECT_EQ(eng.st().CommentHistory[0], "first");
    EXPECT_EQ(ts.dialogs.shown[0].title, "Save Measurements");
    EXPECT_EQ(ts.dialogs.shown[0].text, "All Files (*.*)|*.*|spara_files(*.s2p)|*.s2p|");
    // Cancel: nothing written, no box.
    EXPECT_EQ(eng.Save(FixedStamp()), SaveResult::Cancelled);
    EXPECT_EQ(ts.dialogs.MessageTexts().size(), 0u);
    // A file that cannot be made: the box, and the earlier file is untouched.
    const std::string before = Slurp(path);
    eng.st().Tcomment = "second";
    ts.dialogs.fileAnswers = {docs.path() + "/no/such/dir/b.s2p"};
    EXPECT_EQ(eng.Save(FixedStamp()), SaveResult::Failed);
    EXPECT_EQ(eng.st().CommentHistory[0], "first"); // the history moves only for a file made
    ASSERT_EQ(ts.dialogs.MessageTexts().size(), 1u);
    EXPECT_EQ(ts.dialogs.shown.back().title, "Save Measurements");
    EXPECT_EQ(ts.dialogs.shown.back().icon, MsgIcon::Exclamation);
    EXPECT_EQ(Slurp(path), before);
    // Saving over an existing file replaces it whole.
    eng.SelectFormat(SaveFormatOption::MagPhase);
    ts.dialogs.fileAnswers = {path};
    EXPECT_EQ(eng.Save(FixedStamp()), SaveResult::Saved);
    EXPECT_EQ(Slurp(path).find('!'), std::string::npos);
}

} // namespace
} // namespace tam::test
