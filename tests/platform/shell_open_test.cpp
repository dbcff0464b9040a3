// The shell's "Open" verb against a stand-in for the desktop's opener (xdg-open) on PATH: what
// each of its answers becomes.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/shell_open.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {

namespace fs = std::filesystem;

// An opener that fails as the document's name says (exit codes of xdg-open).
constexpr const char* kOpener = R"(#!/bin/sh
case "$1" in
  *noviewer*) echo "xdg-open: no method available for opening '$1'" >&2; exit 3 ;;
  *broken*) exit 4 ;;
  *blocked*) grep -Eq '^SigBlk:[[:space:]]*0+$' /proc/self/status || exit 4 ;;
esac
exit 0
)";

struct Desktop {
    test::TempDocs docs;
    std::string bin = docs.path() + "bin";
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    Desktop() {
        fs::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << kOpener;
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    ~Desktop() { setenv("PATH", oldPath.c_str(), 1); }
    std::string Document(const std::string& name) const {
        std::ofstream(docs.path() + name) << "%PDF-1.4\n";
        return docs.path() + name;
    }
    // What ShellOpen answers, waiting for the opener to end.
    static std::optional<std::string> Answer(const std::string& path) {
        std::optional<std::string> answer;
        QEventLoop loop;
        QTimer::singleShot(20000, &loop, &QEventLoop::quit); // only if the opener never ends
        ShellOpen(path, [&](const std::string& failure) {
            answer = failure;
            loop.quit();
        });
        if (!answer) loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the finished opener
        return answer;
    }
};

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(ShellOpen, OpenersAnswerBecomesWhatFailed) {
    App();
    Desktop d;
    const std::string opens = d.Document("UsersManual.pdf"), noViewer = d.Document("noviewer.pdf"),
                      broken = d.Document("broken.pdf"), gone = d.docs.path() + "gone.pdf";
    const struct {
        std::string path, failure;
    } cases[] = {
        {opens, ""},
        {noViewer, "No program is installed that can open " + noViewer},
        {broken, "The program that opens " + broken + " failed."},
        {gone, "File not found: " + gone},
    };
    for (const auto& c : cases) EXPECT_EQ(Desktop::Answer(c.path), c.failure) << c.path;
    // Without an opener at all.
    setenv("PATH", d.docs.path().c_str(), 1);
    EXPECT_EQ(Desktop::Answer(opens), "No program to open documents (xdg-open) could be started.");
}

// The opener starts with no signal blocked, also from a thread that blocks them all (the
// automation library's window thread blocks most).
TEST(ShellOpen, OpenerStartsWithNoSignalBlocked) {
    App();
    Desktop d;
    const std::string doc = d.Document("blocked.pdf");
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const std::optional<std::string> answer = Desktop::Answer(doc);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(answer, "");
}

// A missing file is known at once, before anything is started.
TEST(ShellOpen, MissingFileIsAnsweredAtOnce) {
    App();
    Desktop d;
    std::string answer = "not yet";
    ShellOpen(d.docs.path() + "missing.pdf", [&](const std::string& f) { answer = f; });
    EXPECT_EQ(answer, "File not found: " + d.docs.path() + "missing.pdf");
}

} // namespace
