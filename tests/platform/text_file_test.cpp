// Atomic saves: any name the file system takes is saved, a failed save leaves the previous file
// as it was with nothing beside it, and a save does what a plain write may: refused where that
// is, through links, keeping the file's owner, and lasting.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/text_file.h"
#include "testsupport/fakes.h"

using namespace tam;
namespace fs = std::filesystem;

namespace {

std::string Repeat(const std::string& unit, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
}

std::string Read(const std::string& path) {
    std::string text, error;
    EXPECT_TRUE(ReadTextFile(path, text, error)) << error;
    return text;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// Names up to the file system's limit of 255 bytes, in one- to three-byte letters, and one
// whose 32nd byte falls inside a letter.
TEST(SaveTextFile, NamesUpToTheLongestTheFileSystemTakes) {
    const std::string names[] = {Repeat("a", 251) + ".cal", Repeat("\xC3\xA9", 127), Repeat("\xE2\x82\xAC", 85),
                                 "a" + Repeat("\xC3\xA9", 127), "x.cal"};
    for (const std::string& name : names) {
        test::TempDocs docs;
        const std::string path = docs.path() + name;
        ASSERT_EQ(SaveTextFile(path, "first\r\n").error, "") << name.size();
        ASSERT_EQ(SaveTextFile(path, "second\r\n").error, "") << name.size();
        EXPECT_EQ(Read(path), "second\r\n");
        EXPECT_EQ(Entries(docs.path()), std::vector<std::string>{name});
    }
}

// A folder so deep that the target's path is as long as a path may be.
TEST(SaveTextFile, PathsUpToTheLongestTheSystemTakes) {
    test::TempDocs docs;
    std::string folder = docs.path();
    while (folder.size() < PATH_MAX - 300) folder += Repeat("d", 200) + "/";
    const std::string name = "p.sta";
    folder += Repeat("e", PATH_MAX - 1 - folder.size() - name.size() - 1) + "/";
    fs::create_directories(folder);
    const std::string path = folder + name;
    ASSERT_EQ(path.size(), size_t(PATH_MAX - 1));
    ASSERT_EQ(SaveTextFile(path, "status\r\n").error, "");
    EXPECT_EQ(Read(path), "status\r\n");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{name});
}

TEST(SaveTextFile, AFailedSaveKeepsTheOldFileAndLeavesNothingBeside) {
    const std::string longName = Repeat("\xC3\xA9", 120) + ".s2p";
    const std::string big(10000, 'x');
    {
        test::TempDocs docs; // the disk fills up while the new file is written
        const std::string path = docs.path() + longName;
        ASSERT_EQ(SaveTextFile(path, "old").error, "");
        {
            test::FileSizeLimit full(4096);
            EXPECT_EQ(SaveTextFile(path, big).error.find(path), 0u);
        }
        EXPECT_EQ(Read(path), "old");
        EXPECT_EQ(Entries(docs.path()), std::vector<std::string>{longName});
    }
    {
        test::TempDocs docs; // the target is a folder: the file is written, the rename fails
        const std::string path = docs.path() + longName;
        fs::create_directory(path);
        std::ofstream(path + "/inside") << "kept";
        EXPECT_NE(SaveTextFile(path, big).error, "");
        EXPECT_EQ(Entries(docs.path()), std::vector<std::string>{longName});
        EXPECT_EQ(Read(path + "/inside"), "kept");
    }
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

fs::perms Mode(const std::string& path) { return fs::status(path).permissions(); }

constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// An ordinary user may not write a file of mode 0444, though the folder lets it replace it: the
// save is refused, directly and through a link, for the reason a plain open for writing gives,
// and nothing changes. A file of another user that anyone may write is saved.
TEST(SaveTextFile, AFileItsUserMayNotWriteIsRefused) {
    test::TempDocs docs;
    const std::string locked = docs.path() + "locked.cal", link = docs.path() + "link.cal",
                      shared = docs.path() + "shared.sta";
    ASSERT_EQ(SaveTextFile(locked, "old").error, "");
    ASSERT_EQ(SaveTextFile(shared, "old").error, "");
    fs::permissions(locked, kReadOnly);
    fs::permissions(shared, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
    fs::create_symlink("locked.cal", link);
    fs::permissions(docs.path(), fs::perms::all);
    test::OrdinaryUser user;
    for (const std::string& path : {locked, link}) {
        ASSERT_LT(::open(path.c_str(), O_WRONLY), 0);
        ASSERT_EQ(errno, EACCES);
        EXPECT_EQ(SaveTextFile(path, "new").error, locked + ": Permission denied") << path;
    }
    EXPECT_EQ(Read(locked), "old");
    EXPECT_EQ(Mode(locked), kReadOnly);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(SaveTextFile(shared, "new").error, "");
    EXPECT_EQ(Read(shared), "new");
    EXPECT_EQ(Sorted(Entries(docs.path())), (std::vector<std::string>{"link.cal", "locked.cal", "shared.sta"}));
}

// Through a link the file it names gets the text, made when missing, and the link stays: links
// relative and absolute, to a made file and to one not yet made, and a link to a link. A link
// that names itself fails as opening it would.
TEST(SaveTextFile, ALinkIsWrittenThrough) {
    test::TempDocs docs;
    const std::string real = docs.path() + "real/";
    fs::create_directory(real);
    ASSERT_EQ(SaveTextFile(real + "made.cal", "old").error, "");
    const struct {
        std::string link, to, file;
    } cases[] = {{"a.cal", "real/new.cal", "new.cal"},
                 {"b.cal", real + "made.cal", "made.cal"},
                 {"c.cal", real + "absent.cal", "absent.cal"},
                 {"d.cal", "a.cal", "new.cal"}};
    for (const auto& c : cases) fs::create_symlink(c.to, docs.path() + c.link);
    for (const auto& c : cases) {
        EXPECT_EQ(SaveTextFile(docs.path() + c.link, "new " + c.link).error, "") << c.link;
        EXPECT_TRUE(fs::is_symlink(docs.path() + c.link)) << c.link;
        EXPECT_EQ(Read(real + c.file), "new " + c.link);
    }
    EXPECT_EQ(Sorted(Entries(real)), (std::vector<std::string>{"absent.cal", "made.cal", "new.cal"}));
    const std::string loop = docs.path() + "loop.cal";
    fs::create_symlink("loop.cal", loop);
    EXPECT_EQ(SaveTextFile(loop, "x").error, loop + ": Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(loop));
    EXPECT_EQ(Sorted(Entries(docs.path())),
              (std::vector<std::string>{"a.cal", "b.cal", "c.cal", "d.cal", "loop.cal", "real"}));
}

// Root saving another user's file (as an installer or a service would) leaves it that user's,
// with its mode, set-ID bits included.
TEST(SaveTextFile, TheReplacedFilesOwnerGroupAndModeAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may save a file that another user keeps";
    test::TempDocs docs;
    const std::string path = docs.path() + "theirs.sta";
    ASSERT_EQ(SaveTextFile(path, "old").error, "");
    ASSERT_EQ(::chown(path.c_str(), test::OrdinaryUser::kId, test::OrdinaryUser::kId), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06750), 0);
    ASSERT_EQ(SaveTextFile(path, "new").error, "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, test::OrdinaryUser::kId);
    EXPECT_EQ(st.st_gid, test::OrdinaryUser::kId);
    EXPECT_EQ(st.st_mode & 07777, 06750u);
    EXPECT_EQ(Read(path), "new");
}

// Called with the folder's status at each sync of a folder.
std::function<void(const struct stat&)> onFolderSync;

// The rename lasts through a power cut: the target's folder is synced once the new text is in
// place under the target's name.
TEST(SaveTextFile, TheFolderIsSyncedAfterTheRename) {
    test::TempDocs docs;
    const std::string path = docs.path() + "DefCal.cal";
    ASSERT_EQ(SaveTextFile(path, "old").error, "");
    struct stat folder {};
    ASSERT_EQ(::stat(docs.path().c_str(), &folder), 0);
    std::vector<std::string> seen; // the target's text at each sync of its folder
    onFolderSync = [&](const struct stat& st) {
        if (st.st_dev == folder.st_dev && st.st_ino == folder.st_ino) seen.push_back(Read(path));
    };
    EXPECT_EQ(SaveTextFile(path, "new").error, "");
    onFolderSync = nullptr;
    EXPECT_EQ(seen, std::vector<std::string>{"new"});
}

} // namespace

// Every fsync of this program passes here first, so that a test sees which folders are synced.
extern "C" int fsync(int fd) {
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    if (onFolderSync && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) onFolderSync(st);
    return next(fd);
}
