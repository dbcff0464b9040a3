#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/docs_folder.h"
#include "testsupport/fakes.h"

using namespace tam;

TEST(Clock, ElapsedIsWrapSafe) {
    EXPECT_EQ(Clock::Elapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    TestClock c(0xFFFFFFFFu);
    uint32_t t0 = c.timeGetTime();
    c.Sleep(10);
    EXPECT_EQ(Clock::Elapsed(t0, c.timeGetTime()), 10u);
}

TEST(Clock, StepPerReadLetsPollingLoopsEnd) {
    TestClock c(0, 5);
    uint32_t t0 = c.timeGetTime();
    int polls = 0;
    while (Clock::Elapsed(t0, c.timeGetTime()) < 250) ++polls;
    EXPECT_EQ(polls, 49);
}

TEST(ScriptedDialogs, RecordsAndAnswersFromQueues) {
    ScriptedDialogs d;
    d.msgAnswers.push_back(MsgResult::Ignore);
    d.fileAnswers.push_back("/tmp/a.cal");
    EXPECT_EQ(d.MsgBox("No instrument", MsgButtons::AbortRetryIgnore, MsgIcon::Exclamation, "VNA Control"),
              MsgResult::Ignore);
    EXPECT_EQ(d.MsgBox("Close?", MsgButtons::YesNo, MsgIcon::Question, "Exit"), MsgResult::Yes);
    EXPECT_EQ(d.FileOpen("Load Cal", "Cal files (*.cal)|*.cal", "", ""), "/tmp/a.cal");
    EXPECT_EQ(d.FileSave("Save", "*.cal|*.cal", "", ""), "");
    EXPECT_EQ(d.InputBox("Delay?", "Thru", "0"), "");
    EXPECT_FALSE(d.ChooseColour(0).has_value());
    ASSERT_EQ(d.shown.size(), 6u);
    EXPECT_EQ(d.shown[0].title, "VNA Control");
    EXPECT_EQ(d.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(d.MessageTexts(), (std::vector<std::string>{"No instrument", "Close?"}));
}

TEST(DocsFolder, OverrideAndComposedNamesStayInside) {
    test::TempDocs docs;
    EXPECT_EQ(DocsFolder(), docs.path());
    EXPECT_EQ(DocsPath("DefCal.cal"), docs.path() + "DefCal.cal");
    EXPECT_EQ(DocsPath("DefCal1.cal", "Support"), docs.path() + "Support/DefCal1.cal");
    EXPECT_EQ(DocsPath("../evil.txt"), "");
    EXPECT_EQ(DocsPath("a/b.txt"), "");
    EXPECT_EQ(DocsPath("x", "../etc"), "");
    EXPECT_TRUE(EnsureDocsFolder());
}
