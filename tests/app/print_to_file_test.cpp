// Prints into a PDF file, the program's own way (no printer factory): the main window's Print
// Graphics and a window's own Print. Such a print is the save of a whole document: on a full disk
// the older file stays whole and the user is told; through another user's link in a shared folder
// nothing is written.
#include <QAction>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main_window_rig.h"
#include "service/amp_windows.h"
#include "testsupport/fakes.h"
#include "testsupport/files.h"
#include "testsupport/printed_page.h"
#include "testsupport/small_disk.h"
#include "testsupport/users.h"

using namespace tam;
namespace fs = std::filesystem;

namespace {

// One way to print, started as the user starts it, and the title its failures are shown under.
struct PrintWay {
    const char* what;
    std::function<void(test::MainWindowRig&)> start;
    std::string title;
};

const PrintWay kPrintWays[] = {
    {"Print Graphics", [](test::MainWindowRig& f) { f.w.MenuItem("Printgraphics")->trigger(); }, "Print Graphics"},
    {"an amplifier window's Print",
     [](test::MainWindowRig& f) {
         auto* window = f.Form<P1dBForm>("P1dBForm");
         window->show();
         window->Command3->click();
         window->hide();
     },
     ""}};

// The printer dialog's answer: print into the PDF file `pdf`, on Letter paper across.
Dialogs::PrinterChoice IntoFile(const std::string& pdf) {
    Dialogs::PrinterChoice c;
    c.result = Dialogs::PrinterChoice::Result::Chosen;
    c.outputFile = pdf;
    c.landscape = true;
    c.paperWidthMm = 215.9;
    c.paperHeightMm = 279.4;
    return c;
}

// A PDF file as a reader takes it: whole, a page of the paper chosen with something printed on it.
void ExpectWholePdf(const std::string& pdf) {
    const std::string bytes = test::Slurp(pdf);
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u) << pdf;
    EXPECT_TRUE(bytes.size() > 6 && bytes.compare(bytes.size() - 6, 6, "%%EOF\n") == 0) << pdf;
    const QImage page = test::RenderedPage(pdf, 30);
    ASSERT_FALSE(page.isNull()) << pdf;
    EXPECT_EQ(page.size(), QSize(330, 255)) << "11 by 8.5 inches at 30 dpi";
    EXPECT_FALSE(test::Printed(page).isEmpty()) << pdf;
}

// A blank page written by Qt, smaller than any print of the program's.
std::string OlderPdf() {
    QByteArray bytes;
    {
        QBuffer memory(&bytes);
        memory.open(QIODevice::WriteOnly);
        QPdfWriter writer(&memory);
        QPainter p(&writer);
    }
    return bytes.toStdString();
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A print into a file on a full disk, by root and by an ordinary user: the older file stays as it
// was, nothing is left beside it, and the user is told why in the print's own box.
TEST(PrintToFile, OnAFullDiskTheOlderFileStaysAndTheUserIsTold) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    const std::string disk = test::SmallDiskFolder();
    if (disk.empty()) return test::RunOnSmallDisk(256 * 1024);
    const std::string older = OlderPdf();
    for (const PrintWay& way : kPrintWays)
        for (const bool ordinary : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (ordinary ? ", an ordinary user" : ", root"));
            test::MainWindowRig f;
            f.w.graph().RedrawGraphs(true);
            const std::string folder = disk + "prints/", pdf = folder + "graph.pdf";
            fs::create_directory(folder);
            test::Spit(pdf, older);
            test::FillDisk(folder + "filler");
            const uid_t user = ordinary ? test::OrdinaryUser::kId : 0;
            for (const std::string& p : {folder, pdf, folder + "filler"}) ASSERT_EQ(::chown(p.c_str(), user, user), 0);
            f.ts.dialogs.printerChoices = {IntoFile(pdf)};
            {
                std::optional<test::OrdinaryUser> as;
                if (ordinary) as.emplace();
                way.start(f);
            }
            const std::string now = test::Slurp(pdf);
            EXPECT_TRUE(now == older) << "graph.pdf is not the older file: " << now.size() << " bytes, ending \""
                                      << now.substr(now.size() - std::min<size_t>(now.size(), 8)) << "\"";
            EXPECT_EQ(Names(folder), (std::vector<std::string>{"filler", "graph.pdf"}));
            const auto texts = f.ts.dialogs.MessageTexts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].rfind("The page was not printed into " + pdf + "\r\n" + pdf + ": ", 0), 0u) << texts[0];
            EXPECT_NE(texts[0].find("No space left on device"), std::string::npos) << texts[0];
            EXPECT_EQ(f.ts.dialogs.shown.back().title, way.title);
            fs::remove_all(folder);
        }
}

// A file chosen in a sticky folder that anyone may write, where the name is a link: followed when
// it is the printing user's own, refused when another user put it there (the file it names, which
// only the printing user may write, untouched).
TEST(PrintToFile, ALinkInASharedFolderIsFollowedOnlyWhenItIsTheUsersOwn) {
    constexpr uid_t kUser = test::OrdinaryUser::kId, kSecondUser = 65533;
    struct LinkCase {
        const char* what;
        uid_t printer, linkOwner;
        bool followed;
    };
    const LinkCase cases[] = {{"root, an ordinary user's link", 0, kUser, false},
                              {"an ordinary user, a second one's link", kUser, kSecondUser, false},
                              {"root, root's own link", 0, 0, true},
                              {"an ordinary user, the user's own link", kUser, kUser, true}};
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    for (const PrintWay& way : kPrintWays) {
        test::MainWindowRig f;
        f.w.graph().RedrawGraphs(true);
        for (const LinkCase& c : cases) {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            const std::string shared = f.docs.path() + "shared/", own = f.docs.path() + "own/";
            const std::string link = shared + "graph.pdf", target = own + "kept.pdf";
            fs::create_directory(shared);
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
            test::Spit(target, "kept");
            for (const std::string& p : {own, target}) ASSERT_EQ(::chown(p.c_str(), c.printer, c.printer), 0);
            ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
            ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
            f.ts.dialogs.Clear();
            f.ts.dialogs.printerChoices = {IntoFile(link)};
            {
                std::optional<test::OrdinaryUser> as;
                if (c.printer != 0) as.emplace();
                way.start(f);
            }
            if (c.followed) {
                EXPECT_TRUE(f.ts.dialogs.MessageTexts().empty());
                ExpectWholePdf(target);
            } else {
                EXPECT_TRUE(test::Slurp(target) == "kept") << "the file behind the link was written";
                EXPECT_EQ(f.ts.dialogs.MessageTexts(),
                          std::vector<std::string>{"The page was not printed into " + link + "\r\n" + link +
                                                   ": a link in a shared folder that belongs to another user is not followed"});
            }
            EXPECT_TRUE(fs::is_symlink(link));
            fs::remove_all(shared);
            fs::remove_all(own);
        }
    }
}

} // namespace
