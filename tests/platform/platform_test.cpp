/*
 * Tests the platform layer: wrap-safe clock arithmetic, a scripted dialog fake that records each
 * dialog it shows and answers from queues, the file choosers' fallback onto the plain file
 * dialogs, how the documents folder is resolved, and how OperationGuard defers actions. The
 * documents-folder cases read the process environment, which they change through setenv and
 * unsetenv, and the user-dirs.dirs files they write under each FreshHome. The guard cases check
 * when queued actions run relative to nested Enter scopes and the settle step.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/docs_folder.h"
#include "platform/operation_guard.h"
#include "testsupport/fakes.h"

using namespace tam;

TEST(Clock, ElapsedIsWrapSafe) {
    // Elapsed works modulo 2^32: 16 ticks up to the wrap and 16 after it give 0x20.
    EXPECT_EQ(Clock::Elapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    // Starting at the largest counter value makes the 10 ms sleep cross the wrap.
    TestClock c(0xFFFFFFFFu);
    uint32_t t0 = c.timeGetTime();
    c.Sleep(10);
    EXPECT_EQ(Clock::Elapsed(t0, c.timeGetTime()), 10u);
}

TEST(Clock, StepPerReadLetsPollingLoopsEnd) {
    // Each read advances 5: with t0 = 0, the reads of 5 through 245 count 49 polls, and the read
    // of 250 ends the loop.
    TestClock c(0, 5);
    uint32_t t0 = c.timeGetTime();
    int polls = 0;
    while (Clock::Elapsed(t0, c.timeGetTime()) < 250) ++polls;
    EXPECT_EQ(polls, 49);
}

TEST(ScriptedDialogs, RecordsAndAnswersFromQueues) {
    // Answers are consumed in queue order.
    ScriptedDialogs d;
    d.msgAnswers.push_back(MsgResult::Ignore);
    d.fileAnswers.push_back("/tmp/a.cal");
    EXPECT_EQ(d.MsgBox("No instrument", MsgButtons::AbortRetryIgnore, MsgIcon::Exclamation, "VNA Control"),
              MsgResult::Ignore);
    // The message queue is empty by now, and this call is still answered Yes.
    EXPECT_EQ(d.MsgBox("Close?", MsgButtons::YesNo, MsgIcon::Question, "Exit"), MsgResult::Yes);
    EXPECT_EQ(d.FileOpen("Load Cal", "Cal files (*.cal)|*.cal", "", ""), "/tmp/a.cal");
    // fileAnswers is already used up by FileOpen, so FileSave gets an empty name; InputBox and
    // ChooseColour have no queues here.
    EXPECT_EQ(d.FileSave("Save", "*.cal|*.cal", "", ""), "");
    EXPECT_EQ(d.InputBox("Delay?", "Thru", "0"), "");
    EXPECT_FALSE(d.ChooseColour(0).has_value());
    // Every call counts, not only message boxes; MessageTexts keeps only the MsgBox texts, in
    // order.
    ASSERT_EQ(d.shown.size(), 6u);
    EXPECT_EQ(d.shown[0].title, "VNA Control");
    EXPECT_EQ(d.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(d.MessageTexts(), (std::vector<std::string>{"No instrument", "Close?"}));
}

TEST(ScriptedDialogs, FileChoicesRecordTheirSetUpAndTheEntryChosen) {
    ScriptedDialogs d;
    d.fileAnswers = {"a.kit", "b.kit", ""};
    d.filterAnswers = {1};
    // Fields in order: title, a filter with two entries, initial folder, file name, preselected
    // filter entry 2, and confirmOverwrite.
    Dialogs::FileRequest r{"", "All|*.*|Kits|*.kit|", "/start", "Mine", 2, true};
    int chosen = 0;
    // The first call takes "a.kit" and filter answer 1.
    EXPECT_EQ(d.ChooseFileToSave(r, &chosen), "a.kit");
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(d.ChooseFileToSave(r, &chosen), "b.kit");
    EXPECT_EQ(chosen, 2); // nothing scripted: the preselected entry
    // The third queued answer is empty, so opening returns "".
    EXPECT_EQ(d.ChooseFileToOpen(r), "");
    ASSERT_EQ(d.shown.size(), 3u);
    EXPECT_EQ(d.shown[0].kind, "FileSave");
    EXPECT_EQ(d.shown[0].initialDir, "/start");
    EXPECT_EQ(d.shown[0].fileName, "Mine");
    EXPECT_EQ(d.shown[0].filterIndex, 2);
    EXPECT_TRUE(d.shown[0].confirmOverwrite);
    EXPECT_EQ(d.shown[2].kind, "FileOpen");
    EXPECT_FALSE(d.shown[2].confirmOverwrite);
}

// A dialog service with only the plain file dialogs still serves the choosers.
TEST(Dialogs, ChoosersFallBackToThePlainDialogs) {
    // Only the plain dialogs are overridden, and their results echo the arguments they received,
    // so the checks show which request fields the choosers pass on.
    struct Plain : Dialogs {
        MsgResult MsgBox(const std::string&, MsgButtons, MsgIcon, const std::string&) override { return MsgResult::OK; }
        std::string InputBox(const std::string&, const std::string&, const std::string&) override { return ""; }
        std::string FileOpen(const std::string&, const std::string& f, const std::string& dir,
                             const std::string&) override {
            return "open:" + dir + f;
        }
        std::string FileSave(const std::string&, const std::string&, const std::string& dir,
                             const std::string& name) override {
            return "save:" + dir + name;
        }
        std::optional<int32_t> ChooseColour(int32_t) override { return std::nullopt; }
        bool ChoosePrinter() override { return false; }
    } plain;
    Dialogs::FileRequest r{"", "F", "/d/", "n", 3, true};
    int chosen = 0;
    EXPECT_EQ(plain.ChooseFileToOpen(r), "open:/d/F");
    EXPECT_EQ(plain.ChooseFileToSave(r, &chosen), "save:/d/n");
    // The plain save dialog reports no filter choice, so chosen gets the request's preselected
    // entry, 3.
    EXPECT_EQ(chosen, 3);
}

TEST(DocsFolder, OverrideAndComposedNamesStayInside) {
    test::TempDocs docs;
    EXPECT_EQ(DocsFolder(), docs.path());
    EXPECT_EQ(DocsPath("DefCal.cal"), docs.path() + "DefCal.cal");
    EXPECT_EQ(DocsPath("DefCal1.cal", "Support"), docs.path() + "Support/DefCal1.cal");
    // Names that climb out or name a subfolder, and folders that climb out, all yield "", so no
    // composed path can leave the documents folder.
    EXPECT_EQ(DocsPath("../evil.txt"), "");
    EXPECT_EQ(DocsPath("a/b.txt"), "");
    EXPECT_EQ(DocsPath("x", "../etc"), "");
    EXPECT_TRUE(EnsureDocsFolder());
}

// The rule of the desktop's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs as that file
// writes it ("$HOME/..." or an absolute path, quoted, with backslash escapes; the last setting
// counts), ~/Documents when the file names none, names one wrongly, or names the home folder itself.
TEST(DocsFolder, FollowsTheDesktopsDocumentsFolder) {
    struct Case {
        const char* userDirs; // null: no file
        const char* want;     // under the home folder ("~/" replaced), or absolute
    } cases[] = {
        {nullptr, "~/Documents/GT58-72-61/"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "~/Documents/GT58-72-61/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "~/Papers/GT58-72-61/"},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n  XDG_DOCUMENTS_DIR = \"$HOME/My \\\"Docs\\\"\"\n",
         "~/My \"Docs\"/GT58-72-61/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs/GT58-72-61/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "~/Documents/GT58-72-61/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "~/Documents/GT58-72-61/"},
        {"XDG_DOCUMENTS_DIR=\"~/\"\n", "~/Documents/GT58-72-61/"},
        {"XDG_DOCUMENTS_DIR=\"Papers\"\n", "~/Documents/GT58-72-61/"},
        {"XDG_DOCUMENTS_DIR=$HOME/Papers\n", "~/Documents/GT58-72-61/"},
    };
    // Replaces every '~' with the home path, both in the file text and in the expected result; the
    // case "~/" thus names the home folder itself and falls back to ~/Documents.
    auto underHome = [](std::string text, const std::string& home) {
        for (size_t at; (at = text.find('~')) != std::string::npos;) text.replace(at, 1, home);
        return text;
    };
    for (const Case& c : cases) {
        // Each case gets its own home folder, so no earlier case's file is left behind.
        test::FreshHome home;
        if (c.userDirs) {
            std::filesystem::create_directories(home.path() + "/.config");
            std::ofstream(home.path() + "/.config/user-dirs.dirs") << underHome(c.userDirs, home.path());
        }
        // The case's file text (or "no file") is streamed into the failure message.
        EXPECT_EQ(DocsFolder(), underHome(c.want, home.path())) << (c.userDirs ? c.userDirs : "no file");
    }
    // XDG_CONFIG_HOME holds the file when it names an absolute folder; TAMBREL_DOCS_DIR overrides all.
    test::FreshHome home;
    const std::string config = home.path() + "/elsewhere";
    std::filesystem::create_directories(config);
    std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(DocsFolder(), home.path() + "/Papers/GT58-72-61/");
    // A relative XDG_CONFIG_HOME is ignored, so the search goes to .config under this home, which
    // has no file.
    setenv("XDG_CONFIG_HOME", "elsewhere", 1);
    EXPECT_EQ(DocsFolder(), home.path() + "/Documents/GT58-72-61/");
    setenv("TAMBREL_DOCS_DIR", "/tmp/chosen", 1);
    EXPECT_EQ(DocsFolder(), "/tmp/chosen/");
    // Without this unset, EnsureDocsFolder would create /tmp/chosen instead of the default folder
    // checked below.
    unsetenv("TAMBREL_DOCS_DIR");
    // Made with its two subfolders, parents included.
    EXPECT_TRUE(EnsureDocsFolder());
    EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/Documents/GT58-72-61/Cal kits"));
    EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/Documents/GT58-72-61/Support"));
}

TEST(OperationGuard, DefersUntilTheOutermostHandlerReturnsThenRunsOnce) {
    OperationGuard g;
    std::vector<std::string> log;
    // With no operation running, the action runs at once.
    g.WhenIdle([&] { log.push_back("now"); });
    EXPECT_EQ(log, std::vector<std::string>{"now"});
    {
        auto outer = g.Enter();
        {
            auto inner = g.Enter();
            EXPECT_TRUE(g.Running());
            // Queued while two scopes are open: it must wait for both to close, not just the inner
            // one.
            g.WhenIdle([&] { log.push_back("unload"); });
        }
        EXPECT_TRUE(g.Running());
        EXPECT_EQ(log.size(), 1u);
    }
    EXPECT_FALSE(g.Running());
    EXPECT_EQ(log, (std::vector<std::string>{"now", "unload"}));
}

// The settle step runs once, as the outermost operation ends and before it counts as ended: what
// it lets in is refused or deferred like anything that comes during the operation.
TEST(OperationGuard, SettlesOnceBeforeTheOutermostOperationEnds) {
    std::vector<std::string> log;
    OperationGuard* guard = nullptr;
    // The settle step needs the guard itself, so it goes through a pointer set once g exists.
    OperationGuard g([&] {
        log.push_back(guard->Running() ? "settle while running" : "settle after");
        // Running is still true during settle, so this action is deferred and runs only after the
        // operation counts as ended.
        guard->WhenIdle([&] { log.push_back("deferred"); });
    });
    guard = &g;
    {
        auto outer = g.Enter();
        { auto inner = g.Enter(); }
        // Closing the inner scope must not trigger settle.
        EXPECT_TRUE(log.empty());
    }
    EXPECT_FALSE(g.Running());
    EXPECT_EQ(log, (std::vector<std::string>{"settle while running", "deferred"}));
}

TEST(OperationGuard, ADeferredActionMayDestroyTheGuardsOwner) {
    struct Window {
        OperationGuard guard;
    };
    auto w = std::make_unique<Window>();
    bool ran = false;
    {
        auto scope = w->guard.Enter();
        // The action destroys the Window, and with it the guard that is running it, during the
        // guard scope's end; the scope must not touch the guard afterward.
        w->guard.WhenIdle([&] {
            w.reset();
            ran = true;
        });
        // Under the sanitizers a touch of the freed guard after the action fails here.
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(w, nullptr);
}
