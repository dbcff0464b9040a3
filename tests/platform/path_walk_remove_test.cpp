// The removal of a tree by the writers' walk (paths::RemoveTree): everything under the path goes
// and no link within it is followed; a link the walk's rule does not follow, on the way to the path
// or at its last name, is refused and nothing behind it removed.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "call_hooks.h"
#include "in_a_child.h"
#include "platform/path_walk.h"
#include "testsupport/fakes.h"
#include "testsupport/files.h"
#include "testsupport/users.h"

using namespace tam;

// The walk's climbs back into a folder it closed on the way down (openat(fd, "..")), its readings
// of a folder (the rewind that begins each, lseek(fd, 0, SEEK_SET)) and its openings of a folder it
// enters (openat(fd, name) with O_DIRECTORY), caught: this program's own openat and lseek stand
// before the C library's (the walk, linked in statically, calls them itself), run `atClimb` at each
// climb until it answers true (it has acted), `atReading` at each reading and `atEntering` at each
// folder entered, then do what was asked. Set only in the confined children of the tests that
// change the tree as the walk goes, as is test::beforeUnlinkat, which the walk's removals pass.
namespace {
std::function<bool(int below)>* atClimb = nullptr;
std::function<void(int folder)>* atReading = nullptr;
std::function<void(int dir, const char* name)>* atEntering = nullptr;
} // namespace

// The time of day as the walk reads it (clock_gettime of CLOCK_REALTIME), `clockBehind` seconds
// behind the file system's (ahead where negative), as on a network share whose server's clock
// differs from the machine's. And the statuses it reads (fstat, fstatat), those of a time up to
// `aheadUpTo` given as `statusAhead` seconds later, as on a tree written by a clock ahead of its
// file system's own (a clock stepped back since, a disk from another machine). Set only in
// confined children.
namespace {
long clockBehind = 0, statusAhead = 0;
timespec aheadUpTo{};

int Ahead(int r, struct stat* st) {
    const timespec& t = st->st_ctim;
    if (r == 0 && statusAhead &&
        (t.tv_sec < aheadUpTo.tv_sec || (t.tv_sec == aheadUpTo.tv_sec && t.tv_nsec <= aheadUpTo.tv_nsec)))
        st->st_ctim.tv_sec += statusAhead;
    return r;
}
} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* t) {
    using Gettime = int (*)(clockid_t, timespec*);
    static const auto real = reinterpret_cast<Gettime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    const int r = real(clock, t);
    if (r == 0 && clock == CLOCK_REALTIME) t->tv_sec -= clockBehind;
    return r;
}

extern "C" int fstat(int fd, struct stat* st) {
    using Fstat = int (*)(int, struct stat*);
    static const auto real = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
    return Ahead(real(fd, st), st);
}

extern "C" int fstatat(int dir, const char* path, struct stat* st, int flags) {
    using Fstatat = int (*)(int, const char*, struct stat*, int);
    static const auto real = reinterpret_cast<Fstatat>(::dlsym(RTLD_NEXT, "fstatat"));
    return Ahead(real(dir, path, st, flags), st);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    using Openat = int (*)(int, const char*, int, ...);
    static const auto real = reinterpret_cast<Openat>(::dlsym(RTLD_NEXT, "openat"));
    if (atClimb && std::strcmp(path, "..") == 0 && (*atClimb)(dir)) atClimb = nullptr;
    if (atEntering && (flags & O_DIRECTORY) && std::strcmp(path, ".") != 0 && std::strcmp(path, "..") != 0)
        (*atEntering)(dir, path);
    return real(dir, path, flags, mode);
}

extern "C" off_t lseek(int fd, off_t offset, int whence) {
    using Lseek = off_t (*)(int, off_t, int);
    static const auto real = reinterpret_cast<Lseek>(::dlsym(RTLD_NEXT, "lseek"));
    if (atReading && offset == 0 && whence == SEEK_SET) (*atReading)(fd);
    return real(fd, offset, whence);
}

namespace {

namespace fs = std::filesystem;

// The names in a folder, its hidden ones included.
std::set<std::string> TreeNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

const std::string kRefused = ": a link in a shared folder that belongs to another user is not followed";

// Runs `body` in a child process (ended should it hang, test::InAChild), which passes on the text
// `body` answers and exits with 0 (`body` may end it otherwise, with another status; an exception
// out of it ends it with 4, never running on into the rest of the tests).
test::ChildReport InChild(const std::function<std::string()>& body) {
    return test::InAChild([&](int report) {
        std::string text;
        try {
            text = body();
        } catch (...) {
            ::_exit(4);
        }
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(report, text.data() + done, text.size() - done);
            if (n <= 0) ::_exit(2);
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    });
}

TEST(RemoveTree, RemovesAFolderWithAllItHoldsAndNothingALinkInItNames) {
    test::ScratchFolder base("remove-tree");
    const std::string tree = base.str() + "/tree", outside = base.str() + "/outside";
    test::Spit(outside + "/deep/kept", "kept");
    test::Spit(tree + "/a/b/c/file", "x");
    test::Spit(tree + "/.hidden", "x");
    fs::create_directories(tree + "/empty");
    fs::create_directory_symlink(outside, tree + "/a/to-folder");
    fs::create_symlink(outside + "/deep/kept", tree + "/a/b/to-file");
    fs::create_symlink(base.str() + "/missing", tree + "/dangling");
    ASSERT_EQ(::mkfifo((tree + "/a/fifo").c_str(), 0600), 0);
    EXPECT_EQ(paths::RemoveTree(tree + "/"), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(test::Slurp(outside + "/deep/kept"), "kept");
    EXPECT_EQ(TreeNames(base.str()), std::set<std::string>{"outside"});
}

// A tree far deeper than the descriptors the process may still open, and than a path may be long,
// is removed whole, as `rm -rf` removes it: a few of its folders are held open at once, not one a
// level. Its links are removed, not followed. In a child process, whose limit is lowered.
TEST(RemoveTree, RemovesATreeOfAnyDepth) {
    test::ScratchFolder base("remove-tree");
    const std::string tree = base.str() + "/tree", outside = base.str() + "/outside";
    test::Spit(outside + "/kept", "kept");
    constexpr int kDepth = 2500; // "d/" a level: a path of 5,000 bytes, beyond PATH_MAX
    fs::create_directory(tree);
    int fd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < kDepth && fd >= 0; ++level) {
        if (level % 500 == 0) {
            ::close(::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_EQ(::symlinkat(outside.c_str(), fd, "link"), 0);
        }
        const int next = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0) << "the tree is made";
    ::close(fd);

    const test::ChildReport child = InChild([&] {
        // Room for a few dozen descriptors more than the process has open.
        std::error_code ec;
        rlim_t open = 0;
        for (auto e = fs::directory_iterator("/proc/self/fd", ec); !ec && e != fs::directory_iterator(); e.increment(ec))
            ++open;
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = open + 40;
        if (ec || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
        return paths::RemoveTree(tree);
    });
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "the child ended with " << child.status;
    const std::string& why = child.said;
    EXPECT_EQ(why.substr(why.size() > 200 ? why.size() - 200 : 0), "") << "(the message's end)";
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(test::Slurp(outside + "/kept"), "kept");
    // Should it have failed, rm -rf clears what is left.
    if (fs::exists(fs::symlink_status(tree))) {
        EXPECT_EQ(std::system(("rm -rf '" + tree + "'").c_str()), 0);
    }
}

// Makes a fresh tmpfs, mounted at `box` in a mount namespace of the process's own (in a user
// namespace of its own where it may not make one otherwise), the process's root: "" when done,
// else why it cannot be.
std::string ConfineTo(const std::string& box) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("neither a mount namespace nor a user namespace can be made here: ") +
                   std::strerror(errno);
        const auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            const bool done = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return done;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return std::string("the user namespace's ids cannot be mapped: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("the mounts cannot be made private: ") + std::strerror(errno);
    if (::mount("tmpfs", box.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0700") != 0)
        return std::string("no tmpfs can be mounted: ") + std::strerror(errno);
    if (::chroot(box.c_str()) != 0 || ::chdir("/") != 0)
        return std::string("the tmpfs cannot be made the root: ") + std::strerror(errno);
    return "";
}

// Takes from the process the capabilities that let root (or a user namespace's own root) past a
// file's permission bits, so that they hold for it as for an ordinary user: "" when done, else
// why not.
std::string HeedPermissions() {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (::syscall(SYS_capget, &head, caps) != 0)
        return std::string("the capabilities cannot be read: ") + std::strerror(errno);
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) caps[cap / 32].effective &= ~(1u << (cap % 32));
    if (::syscall(SYS_capset, &head, caps) != 0)
        return std::string("the capabilities cannot be given up: ") + std::strerror(errno);
    return "";
}

// What a child confined by ConfineTo saw: `skip`, why it could not be confined or its case could
// not be made there (the test's reason to skip, whole); else the lines its body answered, and every
// path on its root afterwards.
struct Confined {
    int status = -1; // the child's wait status
    std::string skip;
    std::vector<std::string> said;
    std::set<std::string> paths;
    // Whether the child ended as it should, having said `lines` lines (or "skip" and why).
    testing::AssertionResult Answered(size_t lines) const {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return testing::AssertionFailure() << "the child ended with " << status;
        if (skip.empty() && said.size() != lines)
            return testing::AssertionFailure() << "the child said " << said.size() << " lines, not " << lines;
        return testing::AssertionSuccess();
    }
};

// Runs `body` in a child (InChild) whose root is a fresh tmpfs of its own mount namespace
// (ConfineTo), so that a removal that climbs out of its tree removes nothing of the machine's.
// `body` answers its lines (none holding a line break), or "skip" and why.
Confined RunConfined(const std::function<std::vector<std::string>()>& body) {
    test::ScratchFolder base("remove-tree");
    const std::string box = base.str() + "/box";
    fs::create_directory(box);
    // The number of the body's lines, the lines, then the paths.
    const test::ChildReport child = InChild([&] {
        std::vector<std::string> said;
        if (const std::string why = ConfineTo(box); !why.empty())
            said = {"skip", "the removal cannot be confined: " + why};
        else if (said = body(); said.size() == 2 && said[0] == "skip")
            said[1] = "the case cannot be made: " + said[1];
        std::string report = std::to_string(said.size()) + "\n";
        for (const std::string& line : said) report += line + "\n";
        std::error_code ec;
        for (auto e = fs::recursive_directory_iterator("/", ec); !ec && e != fs::recursive_directory_iterator();
             e.increment(ec))
            report += e->path().string() + "\n";
        return report;
    });
    Confined c;
    c.status = child.status;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = child.said.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(child.said.substr(at, end - at));
    const size_t count = lines.empty() ? 0 : std::stoul(lines[0]);
    if (lines.size() < count + 1) return c; // cut short: nothing said
    const auto paths = lines.begin() + 1 + static_cast<std::ptrdiff_t>(count);
    c.said.assign(lines.begin() + 1, paths);
    c.paths.insert(paths, lines.end());
    if (c.said.size() == 2 && c.said[0] == "skip") c.skip = c.said[1];
    return c;
}

// The folder `level` of the chain "/tree/d/d/...", 0 being "/tree".
std::string Chain(size_t level) {
    std::string path = "/tree";
    for (size_t i = 0; i < level; ++i) path += "/d";
    return path;
}

// Makes the folders `from` to `to` of the chain, each 0700: the inode of each.
std::vector<ino_t> MakeChain(size_t to, size_t from = 0) {
    std::vector<ino_t> inodes;
    for (size_t level = from; level <= to; ++level) {
        struct stat st {};
        if (::mkdir(Chain(level).c_str(), 0700) != 0 || ::stat(Chain(level).c_str(), &st) != 0) ::_exit(3);
        inodes.push_back(st.st_ino);
    }
    return inodes;
}

// The level of the chain that the folder open as `fd` is, by its inode: inodes.size() where none.
size_t LevelOf(int fd, const std::vector<ino_t>& inodes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return inodes.size();
    return static_cast<size_t>(std::find(inodes.begin(), inodes.end(), st.st_ino) - inodes.begin());
}

// A path and the folders it is in, "/" left out.
std::set<std::string> WithFolders(const std::string& path) {
    std::set<std::string> all;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        all.insert(path.substr(0, slash));
    all.insert(path);
    return all;
}

// A folder of the tree moved out (into a folder beside the tree, a link to an outside folder or
// another folder put at its name) at the very moment the walk climbs back into a folder it had
// closed, either the folder it climbs from or one above, at its first climb or at its last (into
// the tree's top, out of the folder just below it), stops the removal at that folder, which the
// message names by its path as the removal met it; nothing outside the tree is removed, nor what
// is above the folder moved. Confined (RunConfined), because a removal whose guard were weakened
// climbs out of the tree and empties every folder above it up to the machine's root.
TEST(RemoveTree, AFolderMovedOutAsTheWalkClimbsStopsItThere) {
    constexpr size_t kClimbedFrom = SIZE_MAX, kFirstClimb = SIZE_MAX;
    const struct {
        const char* what;
        size_t moved;     // the level of the folder moved, or the one climbed from
        size_t climbFrom; // the climb at which: out of this level, or the walk's first
        bool link;        // else another folder
    } cases[] = {
        {"the first climb, the folder climbed from, a link in its place", kClimbedFrom, kFirstClimb, true},
        {"the first climb, the folder climbed from, another folder in its place", kClimbedFrom, kFirstClimb, false},
        {"the first climb, a folder above, a link in its place", 2, kFirstClimb, true},
        {"the first climb, a folder above, another folder in its place", 2, kFirstClimb, false},
        {"the last climb, the folder below the top, a link in its place", 1, 1, true},
        {"the last climb, the folder below the top, another folder in its place", 1, 1, false}};
    constexpr size_t kDepth = 24; // deeper than the folders the walk holds open
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The message, the folder moved.
        const Confined child = RunConfined([&]() -> std::vector<std::string> {
            test::Spit("/beside", "kept");
            test::Spit("/outside/kept", "kept");
            test::Spit("/elsewhere/kept", "kept");
            const std::vector<ino_t> inodes = MakeChain(kDepth);
            std::string moved;
            std::function<bool(int)> move = [&](int below) {
                const size_t from = LevelOf(below, inodes);
                if (c.climbFrom != kFirstClimb && from != c.climbFrom) return false;
                const size_t level = c.moved == kClimbedFrom ? from : c.moved;
                if (level < inodes.size() && ::rename(Chain(level).c_str(), "/elsewhere/moved") == 0) {
                    moved = Chain(level);
                    (void)(c.link ? ::symlink("/outside", moved.c_str()) : ::mkdir(moved.c_str(), 0700));
                }
                return true;
            };
            atClimb = &move;
            const std::string why = paths::RemoveTree("/tree");
            atClimb = nullptr;
            return {why, moved};
        });
        ASSERT_TRUE(child.Answered(2));
        if (!child.skip.empty()) GTEST_SKIP() << child.skip;
        const std::string& moved = child.said[1];
        ASSERT_NE(moved, "") << "the walk never climbed there";
        EXPECT_EQ(child.said[0], moved + ": moved elsewhere during the removal; the rest was left");
        // Left: all that is outside the tree, the folder moved (emptied) and the tree down to where
        // it was, its name now the link or the other folder.
        std::set<std::string> left = {"/beside", "/outside", "/outside/kept", "/elsewhere", "/elsewhere/kept",
                                      "/elsewhere/moved"};
        left.merge(WithFolders(moved));
        EXPECT_EQ(child.paths, left);
    }
}

// A folder of the tree that is the root of a mount, the mount moved by root as the walk climbs out
// of it onto a folder of another file system that has the inode number of the folder the walk
// climbs into, stops the removal at it: the folder left is known by its device as well as its
// inode. A fresh tmpfs gives its inode numbers in turn, so that one with the same number is made
// on a third. Confined (RunConfined): a removal that took the other folder for its own would
// empty it.
TEST(RemoveTree, AMountMovedElsewhereAsTheWalkClimbsStopsItThere) {
    constexpr size_t kDepth = 24;
    constexpr size_t kMount = 9; // the walk's first climb is out of it: the folders above it are closed
    // The message, the mount's folder as the removal met it, the folder of the same inode number.
    const Confined child = RunConfined([&]() -> std::vector<std::string> {
        const auto mountTmpfs = [](const std::string& at) {
            return ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") == 0;
        };
        const std::vector<ino_t> inodes = MakeChain(kMount);
        if (!mountTmpfs(Chain(kMount)) || !fs::create_directory("/other") || !mountTmpfs("/other"))
            return {"skip", std::string("no tmpfs can be mounted within the box: ") + std::strerror(errno)};
        MakeChain(kDepth, kMount + 1);
        test::Spit("/beside", "kept");
        std::string twin;
        for (int n = 0; n < 1000 && twin.empty(); ++n) {
            const std::string folder = "/other/" + std::to_string(n);
            struct stat st {};
            if (::mkdir(folder.c_str(), 0700) != 0 || ::stat(folder.c_str(), &st) != 0) ::_exit(3);
            if (st.st_ino == inodes[kMount - 1]) twin = folder;
        }
        if (twin.empty()) return {"skip", "this tmpfs does not give its inode numbers in turn"};
        test::Spit(twin + "/kept", "kept");
        fs::create_directory(twin + "/mount");
        std::string moved;
        std::function<bool(int)> move = [&](int below) {
            struct stat st {}, root {};
            if (::fstat(below, &st) != 0 || ::stat(Chain(kMount).c_str(), &root) != 0) return true;
            if (st.st_dev != root.st_dev || st.st_ino != root.st_ino) return false;
            if (::mount(Chain(kMount).c_str(), (twin + "/mount").c_str(), nullptr, MS_MOVE, nullptr) == 0)
                moved = Chain(kMount);
            return true;
        };
        atClimb = &move;
        const std::string why = paths::RemoveTree("/tree");
        atClimb = nullptr;
        return {why, moved, twin};
    });
    ASSERT_TRUE(child.Answered(3));
    if (!child.skip.empty()) GTEST_SKIP() << child.skip;
    const std::string &moved = child.said[1], &twin = child.said[2];
    ASSERT_EQ(moved, Chain(kMount)) << "the mount was not moved as the walk climbed out of it";
    EXPECT_EQ(child.said[0], moved + ": moved elsewhere during the removal; the rest was left");
    // Left: the tree down to the folder the mount was on, the mount's root (emptied) where it was
    // moved, and all else that the other file system held.
    std::set<std::string> left = {"/beside", twin + "/kept", twin + "/mount"};
    left.merge(WithFolders(moved));
    for (int n = 0; "/other/" + std::to_string(n) != twin; ++n) left.insert("/other/" + std::to_string(n));
    left.merge(WithFolders(twin));
    EXPECT_EQ(child.paths, left);
}

// A climb back into a folder above the deepest ones that fails names the folder it concerns: the
// folder above, where it cannot be opened again (its read permission taken meanwhile), or the
// folder climbed from, where it can no longer be looked through (its search permission taken),
// the folder above being intact. The confined child gives up the capabilities that let root past
// the permission bits, so that the case holds for root as for an ordinary user.
TEST(RemoveTree, AClimbThatFailsNamesTheFolderAtFault) {
    constexpr size_t kDepth = 30;
    const struct {
        const char* what;
        bool above;  // else the folder climbed from
        mode_t mode; // given to it
    } cases[] = {{"the folder above, unreadable", true, 0300}, {"the folder climbed from, unsearchable", false, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The message, the folder whose permissions were changed, the folder climbed from.
        const Confined child = RunConfined([&]() -> std::vector<std::string> {
            const std::vector<ino_t> inodes = MakeChain(kDepth);
            if (const std::string why = HeedPermissions(); !why.empty()) return {"skip", why};
            std::string shut, from;
            std::function<bool(int)> shutting = [&](int below) {
                const size_t level = LevelOf(below, inodes);
                if (level == 0 || level >= inodes.size()) return true;
                const std::string folder = Chain(c.above ? level - 1 : level);
                if (::chmod(folder.c_str(), c.mode) == 0) {
                    shut = folder;
                    from = Chain(level);
                }
                return true;
            };
            atClimb = &shutting;
            const std::string why = paths::RemoveTree("/tree");
            atClimb = nullptr;
            if (!shut.empty()) ::chmod(shut.c_str(), 0700); // for the listing
            return {why, shut, from};
        });
        ASSERT_TRUE(child.Answered(3));
        if (!child.skip.empty()) GTEST_SKIP() << child.skip;
        const std::string &shut = child.said[1], &from = child.said[2];
        ASSERT_NE(shut, "") << "the walk never climbed into a folder it had closed";
        EXPECT_EQ(child.said[0], shut + ": Permission denied");
        // Left: the tree down to the folder climbed from, emptied.
        EXPECT_EQ(child.paths, WithFolders(from));
    }
}

// Makes the confined child meet the file system as an ordinary user until `as` goes: where it is
// the machine's root, as that user (test::OrdinaryUser), `tree` given to it and the box's root open
// to all; in a user namespace of its own (a suite run by an ordinary user), which has no other
// user, as that namespace's root without the capabilities that let it past permission bits
// (HeedPermissions). "" when done, else why not.
std::string AsOrdinaryUser(const std::string& tree, std::optional<test::OrdinaryUser>& as) {
    std::error_code ec;
    std::vector<std::string> all = {tree};
    for (auto e = fs::recursive_directory_iterator(tree, ec); !ec && e != fs::recursive_directory_iterator();
         e.increment(ec))
        all.push_back(e->path().string());
    for (const std::string& p : all)
        if (::lchown(p.c_str(), test::OrdinaryUser::kId, test::OrdinaryUser::kId) != 0)
            return errno == EINVAL ? HeedPermissions() : std::string("cannot give ") + p + ": " + std::strerror(errno);
    if (::chmod("/", 01777) != 0) return std::string("cannot open the box's root: ") + std::strerror(errno);
    as.emplace();
    return "";
}

// Makes `folders` (the top of a tree and, where given, folders on the way down from it) folders
// whose times the confined child may not set, as it meets the file system as an ordinary user
// until `as` goes (AsOrdinaryUser): root's, mode 0555, all else in the tree the child's own. "" when
// done, else why not: in a user namespace of its own there is no other user to own them.
std::string WithFoldersNotTheUsers(const std::vector<std::string>& folders,
                                   std::optional<test::OrdinaryUser>& as) {
    if (const std::string why = AsOrdinaryUser(folders.front(), as); !why.empty()) return why;
    if (!as) return "no other user to own the top: the child's user namespace maps its own alone";
    as.reset();
    for (const std::string& folder : folders)
        if (::chown(folder.c_str(), 0, 0) != 0 || ::chmod(folder.c_str(), 0555) != 0)
            return std::string("cannot give ") + folder + " back to root: " + std::strerror(errno);
    as.emplace();
    for (const std::string& folder : folders)
        if (::utimensat(AT_FDCWD, folder.c_str(), nullptr, 0) == 0)
            return folder + ": its times may be set all the same";
    return "";
}

const std::string kKeptChanging = ": another program kept changing the tree during the removal; the rest was left";

// Whether `why` is the message of a removal of "/tree" given up as another program kept changing
// it, naming the tree or a folder in it.
testing::AssertionResult KeptChangingTheTree(const std::string& why) {
    const size_t at = why.size() >= kKeptChanging.size() ? why.size() - kKeptChanging.size() : 0;
    const std::string folder = why.substr(0, at);
    if (why.compare(at, std::string::npos, kKeptChanging) == 0 && (folder == "/tree" || folder.rfind("/tree/", 0) == 0))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the message: " << why.substr(0, 300);
}

// Lets a filler go, the first time, once the clock's tick in which the removal began is past: a
// change within it may go uncounted (a file system's times are that clock's, at its last tick).
void LetGo(std::atomic<bool>& go) {
    if (go) return;
    ::usleep(50000);
    go = true;
}

// A tree that another program keeps filling with files and folders as it is removed stops the
// removal once it has found 10,000 names put there in all (the header's bound), however fast the
// other goes, wherever it puts them. The filler is a thread of the confined child, which starts
// at the second reading of the tree's top (LetGo); from then on each reading of the top waits
// until the filler has put something in it, so that the top is never found empty, whichever of
// them is faster.
TEST(RemoveTree, ATreeAnotherKeepsFillingStopsTheRemoval) {
    // The message, the names the filler added, those of them left.
    const Confined child = RunConfined([&]() -> std::vector<std::string> {
        test::Spit("/beside", "kept");
        test::Spit("/tree/a/b/kept", "kept");
        fs::create_directory("/aside");
        const int top = ::open("/tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                  aside = ::open("/aside", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (top < 0 || aside < 0 || ::fstat(top, &st) != 0) ::_exit(3);
        std::atomic<bool> go{false}, stop{false};
        std::atomic<long> added{0};
        int readings = 0;
        std::function<void(int)> reading = [&](int folder) {
            struct stat at {};
            if (::fstat(folder, &at) != 0 || at.st_ino != st.st_ino || ++readings < 2) return;
            LetGo(go);
            std::error_code ec;
            for (int waited = 0; waited < 100000 && fs::is_empty("/tree", ec) && !ec; ++waited) ::usleep(100); // 10 s
        };
        atReading = &reading;
        // Files in the top, and folders, each holding a file and a folder with a file, made aside
        // and moved in whole.
        std::thread filler([&] {
            const auto file = [](int in, const std::string& name) {
                const int fd = ::openat(in, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (fd >= 0) ::close(fd);
                return fd >= 0;
            };
            while (!go.load() && !stop.load()) ::usleep(100);
            for (long n = 0; !stop.load(); ++n) {
                added += file(top, "file" + std::to_string(n));
                ::mkdirat(aside, "folder", 0700);
                file(aside, "folder/file");
                ::mkdirat(aside, "folder/inner", 0700);
                file(aside, "folder/inner/file");
                added += ::renameat(aside, "folder", top, ("folder" + std::to_string(n)).c_str()) == 0 ? 4 : 0;
            }
        });
        const std::string why = paths::RemoveTree("/tree");
        stop = true;
        filler.join();
        atReading = nullptr;
        size_t left = 0;
        std::error_code ec;
        for (auto e = fs::recursive_directory_iterator("/tree", ec); !ec && e != fs::recursive_directory_iterator();
             e.increment(ec))
            left += *e->path().lexically_relative("/tree").begin() != "a";
        return {why, std::to_string(added.load()), std::to_string(left)};
    });
    ASSERT_TRUE(child.Answered(3));
    if (!child.skip.empty()) GTEST_SKIP() << child.skip;
    EXPECT_TRUE(KeptChangingTheTree(child.said[0]));
    const long added = std::stol(child.said[1]), left = std::stol(child.said[2]);
    EXPECT_GT(added, 10000);
    EXPECT_LE(added - left, 10000) << "the removal went on past the bound";
    EXPECT_TRUE(child.paths.count("/beside") && child.paths.count("/tree"));
}

// Makes the empty file `path`: whether it could.
bool MakeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// Takes the chain "/tree/d/d/..." apart by short paths, a folder at a time (the folder below moved
// to the root, then the folder removed): the listing of RunConfined goes no deeper than PATH_MAX.
void TakeChainApart() {
    std::string head = "/tree";
    for (int n = 0;; ++n) {
        const std::string next = "/chain" + std::to_string(n % 2);
        if (::rename((head + "/d").c_str(), next.c_str()) != 0) break;
        ::rmdir(head.c_str());
        head = next;
    }
    ::rmdir(head.c_str());
}

// A program that stays ahead of the walk, making the folders it fills after the removal began,
// stops the removal before it takes in more than 10,000 of the names put there, whether the walk
// finds them in a folder it reads again or in one it reads for the first time: a chain of folders
// made ever deeper, and folders of 1,000 files each, made aside and moved into the tree whole;
// whatever the machine's clock says of the file system's times (a network share whose server's
// clock is a minute ahead of the machine's, or behind), also where the top's times may not be set
// (another user's folder, the chain made in a folder of the user's in it). The filler, a thread of
// the confined child, starts at the walk's first reading of the tree (LetGo), of the chain's first
// folder where the top is another user's; each reading of a folder it fills waits until it has put
// a folder there (or is done), so that the walk never finds the end of what it adds. It stops of
// itself once it has put ten times the bound.
struct Filler {
    const char* what;
    bool chain;      // else the folders moved in
    long behind;     // the walk's clock behind the file system's (ahead where negative), in seconds
    bool foreignTop; // the chain made in "/tree/d", the top another user's (WithFoldersNotTheUsers)
};

void ExpectGivenUp(const Filler& c) {
    constexpr long kCap = 100000;
    // The message; the names the removal took in: the depth it reached in the chain, the files
    // it removed of those moved in.
    const Confined child = RunConfined([&]() -> std::vector<std::string> {
        test::Spit("/beside", "kept");
        fs::create_directory("/tree");
        fs::create_directory("/aside");
        const std::string chain = c.foreignTop ? "/tree/d" : "/tree";
        fs::create_directory(chain);
        std::optional<test::OrdinaryUser> as;
        if (c.foreignTop)
            if (const std::string why = WithFoldersNotTheUsers({"/tree"}, as); !why.empty())
                return {"skip", why};
        struct stat top {};
        if (::stat("/tree", &top) != 0) ::_exit(3);
        std::atomic<bool> go{false}, stop{false}, done{false};
        std::atomic<long> put{0};
        std::function<void(int)> reading = [&](int folder) {
            struct stat st {};
            if (::fstat(folder, &st) != 0) return;
            // Only the folders it fills: the chain's (not the top, another user's), or the top.
            if (c.foreignTop ? st.st_ino == top.st_ino : !c.chain && st.st_ino != top.st_ino) return;
            LetGo(go);
            // Until it holds a folder, 10 s at most.
            for (int i = 0; i < 100000 && !done && ::fstat(folder, &st) == 0 && st.st_nlink <= 2; ++i)
                ::usleep(100);
        };
        atReading = &reading;
        std::thread filler([&] {
            while (!go && !stop) ::usleep(100);
            if (c.chain) {
                int fd = ::open(chain.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                for (; fd >= 0 && !stop && put < kCap; ++put) {
                    const int next =
                        ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
                    ::close(fd);
                    fd = next;
                }
                if (fd >= 0) ::close(fd);
            } else {
                for (long n = 0; !stop && put < kCap; ++n) {
                    ::mkdir("/aside/f", 0700);
                    for (int i = 0; i < 1000; ++i) MakeFile("/aside/f/" + std::to_string(i));
                    if (::rename("/aside/f", ("/tree/f" + std::to_string(n)).c_str()) == 0) put += 1000;
                }
            }
            done = true;
        });
        clockBehind = c.behind;
        const std::string why = paths::RemoveTree("/tree");
        clockBehind = 0;
        stop = true;
        filler.join();
        atReading = nullptr;
        as.reset();
        long taken = c.foreignTop ? -1 : 0; // "/tree/d" was there before
        if (c.chain) {
            for (size_t at = why.find("/d"); at < why.find(':'); at = why.find("/d", at + 1)) ++taken;
            TakeChainApart();
        } else {
            taken = put;
            std::error_code ec;
            for (auto e = fs::recursive_directory_iterator("/tree", ec);
                 !ec && e != fs::recursive_directory_iterator(); e.increment(ec))
                taken -= e->is_regular_file();
        }
        return {why, std::to_string(taken)};
    });
    ASSERT_TRUE(child.Answered(2));
    if (!child.skip.empty()) GTEST_SKIP() << child.skip;
    EXPECT_TRUE(KeptChangingTheTree(child.said[0]));
    EXPECT_LE(std::stol(child.said[1]), 10000) << "the removal went on past the bound";
    EXPECT_TRUE(child.paths.count("/beside"));
}

TEST(RemoveTree, AProgramThatStaysAheadOfTheWalkStopsTheRemoval) {
    const Filler cases[] = {
        {"a chain of folders made ever deeper", true, 0, false},
        {"a chain of folders made ever deeper, the clock a minute behind", true, 60, false},
        {"a chain of folders made ever deeper, the clock a minute ahead", true, -60, false},
        {"folders of 1,000 files moved in", false, 0, false},
        {"folders of 1,000 files moved in, the clock a minute behind", false, 60, false},
        {"folders of 1,000 files moved in, the clock a minute ahead", false, -60, false}};
    for (const Filler& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectGivenUp(c);
    }
}

// The same where the top is another user's, which only root can make so.
TEST(RemoveTree, AProgramThatStaysAheadOfTheWalkStopsTheRemovalInATopOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    const Filler cases[] = {
        {"a chain in a top whose times may not be set, the clock a minute behind", true, 60, true},
        {"a chain in a top whose times may not be set, the clock a minute ahead", true, -60, true}};
    for (const Filler& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectGivenUp(c);
    }
}

// A tree that nobody changes during the removal is removed whole, however many names it holds and
// whatever the machine's clock says of its times: two folders of more than 10,000 names each, the
// last name of each put there just before the removal, within the same tick of the clock as its
// start, are not taken for folders another program filled; nor are they whatever the machine's
// clock says of the file system's times, by a minute or an hour, behind or ahead, nor where that
// clock, two seconds behind, has gone past the tree's times by the time the walk reads the second
// folder; nor where the tree's times are a minute ahead of its file system's own clock (a clock
// stepped back since it was written, a disk from another machine), which the walk comes to before
// that clock; nor where each file of the one folder is linked again in the other, so that the
// walk's removal of the one link changes the status of the other (the walk going on once the
// start's tick is past), even where another program removes a file of the second folder as the
// walk is about to read it (a change that adds nothing).
struct StillTree {
    enum Second { Nothing, ClockPast, Removed }; // as the walk is about to read the second folder
    const char* what;
    long behind; // the walk's clock behind the file system's (ahead where negative), in seconds
    long ahead;  // the tree's times ahead of its file system's clock, in seconds
    bool linked;
    Second second;
    // The folders from the top down that are another user's (WithFoldersNotTheUsers): none, the
    // top, or the top and a folder "x" in it that holds the two.
    int others;
};

void ExpectRemovedWhole(const StillTree& c) {
    constexpr int kNames = 10001;
    const auto later = [](const timespec& a, const timespec& b) {
        return std::tie(a.tv_sec, a.tv_nsec) > std::tie(b.tv_sec, b.tv_nsec);
    };
    const std::string in = c.others == 2 ? "/tree/x" : "/tree", folders[] = {in + "/a", in + "/b"};
    // The answer; whether what was to come as the walk was about to read the second folder came.
    const Confined child = RunConfined([&]() -> std::vector<std::string> {
        test::Spit("/beside", "kept");
        for (const std::string& folder : folders) fs::create_directories(folder);
        for (int n = 0; n < kNames; ++n) {
            const std::string name = "/" + std::to_string(n);
            if (!MakeFile(folders[0] + name) ||
                (c.linked ? ::link((folders[0] + name).c_str(), (folders[1] + name).c_str()) != 0
                          : !MakeFile(folders[1] + name)))
                return {"skip", "the tree cannot be made"};
        }
        for (const std::string& folder : folders) MakeFile(folder + "/last");
        std::optional<test::OrdinaryUser> as;
        const std::vector<std::string> others = {"/tree", "/tree/x"};
        if (c.others)
            if (const std::string why = WithFoldersNotTheUsers(
                    std::vector<std::string>(others.begin(), others.begin() + c.others), as);
                !why.empty())
                return {"skip", why};
        // The tree's newest time, and the inodes of its two folders.
        timespec newest{};
        std::vector<ino_t> inodes;
        for (const std::string& path : {std::string("/tree"), in, folders[0], folders[1]}) {
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) ::_exit(3);
            if (later(st.st_ctim, newest)) newest = st.st_ctim;
            inodes.push_back(st.st_ino);
        }
        inodes.erase(inodes.begin(), inodes.begin() + 2);
        if (c.ahead) {
            ::usleep(50000); // past the tree's tick: the statuses the walk changes are not the tree's
            aheadUpTo = newest;
            statusAhead = c.ahead;
        }
        std::atomic<bool> go{false};
        ino_t first = 0;
        bool came = false;
        std::function<void(int)> reading = [&](int folder) {
            LetGo(go);
            struct stat st {};
            if (came || c.second == StillTree::Nothing || ::fstat(folder, &st) != 0 ||
                (st.st_ino != inodes[0] && st.st_ino != inodes[1]))
                return;
            if (first == 0) first = st.st_ino;
            if (st.st_ino == first) return;
            if (c.second == StillTree::Removed)
                came = ::unlink((folders[st.st_ino == inodes[0] ? 0 : 1] + "/last").c_str()) == 0;
            // Until the walk's clock is past the tree's times, 5 s at most.
            for (int i = 0; c.second == StillTree::ClockPast && !came && i < 5000; ++i) {
                timespec now{};
                came = ::clock_gettime(CLOCK_REALTIME, &now) == 0 && later(now, newest);
                if (!came) ::usleep(1000);
            }
        };
        atReading = c.linked || c.second != StillTree::Nothing ? &reading : nullptr;
        clockBehind = c.behind;
        const std::string why = paths::RemoveTree("/tree");
        clockBehind = statusAhead = 0;
        atReading = nullptr;
        return {why, came ? "came" : "did not come"};
    });
    ASSERT_TRUE(child.Answered(2));
    if (!child.skip.empty()) GTEST_SKIP() << child.skip;
    if (c.second != StillTree::Nothing) {
        ASSERT_EQ(child.said[1], "came") << "the walk never read the second folder, or what came did not";
    }
    if (c.others) {
        // The two folders emptied and left, as they cannot be removed from the folder they are in.
        const std::string& why = child.said[0];
        EXPECT_TRUE(why == folders[0] + ": Permission denied" || why == folders[1] + ": Permission denied")
            << why;
        EXPECT_EQ(child.paths, (std::set<std::string>{"/beside", "/tree", in, folders[0], folders[1]}));
    } else {
        EXPECT_EQ(child.said[0], "");
        EXPECT_EQ(child.paths, std::set<std::string>{"/beside"});
    }
}

TEST(RemoveTree, ATreeNobodyChangesIsRemovedWholeHoweverLarge) {
    const StillTree cases[] = {
        {"made just before the removal", 0, 0, false, StillTree::Nothing, 0},
        {"the clock a minute behind the file system's", 60, 0, false, StillTree::Nothing, 0},
        {"the clock an hour behind the file system's", 3600, 0, false, StillTree::Nothing, 0},
        {"the clock a minute ahead of the file system's", -60, 0, false, StillTree::Nothing, 0},
        {"the clock an hour ahead of the file system's", -3600, 0, false, StillTree::Nothing, 0},
        {"the clock 2 s behind, past the tree's times by the second folder", 2, 0, false, StillTree::ClockPast,
         0},
        {"the tree's times a minute ahead of its file system's clock", 0, 60, false, StillTree::Nothing, 0},
        {"each file linked in both folders", 0, 0, true, StillTree::Nothing, 0},
        {"each file linked in both folders, a file of the second removed", 0, 0, true, StillTree::Removed,
         0}};
    for (const StillTree& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRemovedWhole(c);
    }
}

// The same where the user may remove nothing of the top (another user's folder, which only root can
// make so), the clock two seconds behind and past the tree's times by the second folder: the two
// folders are emptied and left. The file system's time is read from the first folder of the top
// whose times the user may set; where the top's one folder is another user's too, the machine's
// clock stands in, and the removal sees how far it is behind by its own first removal.
TEST(RemoveTree, ATreeNobodyChangesIsEmptiedWholeInFoldersOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    const StillTree cases[] = {
        {"a top whose times may not be set", 2, 0, false, StillTree::ClockPast, 1},
        {"a top and its one folder whose times may not be set (the machine's clock stands in)", 2, 0, false,
         StillTree::ClockPast, 2}};
    for (const StillTree& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRemovedWhole(c);
    }
}

// A change that adds nothing to a folder of more than 10,000 names, made by another program once
// the removal is under way, just before the walk first reads the folder, leaves the removal to
// remove the tree whole: the folder's mode changed, a file of it removed, one renamed within it,
// and another removal of the same tree begun just before, which has removed a file of the folder
// (it waits then until the walk has read the folder). Both removals answer that all is gone.
TEST(RemoveTree, AChangeThatAddsNothingDoesNotStopTheRemoval) {
    constexpr int kNames = 10100; // more than 10,000 still, once a file has gone
    enum Change { Mode, Unlink, Rename, Removal };
    const struct {
        const char* what;
        Change change;
    } cases[] = {{"the folder's mode changed", Mode},
                 {"a file of it removed", Unlink},
                 {"a file of it renamed within it", Rename},
                 {"another removal of the same tree", Removal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The answers of the removal and of the other one.
        const Confined child = RunConfined([&]() -> std::vector<std::string> {
            test::Spit("/beside", "kept");
            fs::create_directories("/tree/big");
            test::Spit("/tree/small/file", "x");
            for (int n = 0; n < kNames; ++n)
                if (!MakeFile("/tree/big/" + std::to_string(n))) return {"skip", "the tree cannot be made"};
            struct stat big {};
            if (::stat("/tree/big", &big) != 0) ::_exit(3);
            const std::thread::id walk = std::this_thread::get_id();
            std::atomic<bool> go{false}, walkRemoves{false}, walkDone{false};
            std::atomic<int> otherRemoves{0};
            std::thread other;
            std::string otherSaid = "not run";
            bool changed = false;
            std::function<void(int)> reading = [&](int folder) {
                struct stat st {};
                if (std::this_thread::get_id() != walk || go || ::fstat(folder, &st) != 0 || st.st_ino != big.st_ino)
                    return;
                LetGo(go);
                if (c.change == Mode) changed = ::chmod("/tree/big", 0750) == 0;
                if (c.change == Unlink) changed = ::unlink("/tree/big/0") == 0;
                if (c.change == Rename) changed = ::rename("/tree/big/0", "/tree/big/renamed") == 0;
                if (c.change == Removal) {
                    other = std::thread([&] { otherSaid = paths::RemoveTree("/tree"); });
                    // Until its first removal in the folder is done (its hook runs before each), 10 s
                    // at most.
                    for (int i = 0; i < 100000 && otherRemoves < 2; ++i) ::usleep(100);
                    changed = otherRemoves >= 2;
                }
            };
            std::function<void(int, const char*, int)> unlinking = [&](int dir, const char*, int) {
                if (std::this_thread::get_id() == walk) {
                    walkRemoves = true;
                    return;
                }
                struct stat st {};
                if (::fstat(dir, &st) != 0 || st.st_ino != big.st_ino || ++otherRemoves != 2) return;
                for (int i = 0; i < 100000 && !walkRemoves && !walkDone; ++i) ::usleep(100);
            };
            atReading = &reading;
            test::beforeUnlinkat = &unlinking;
            const std::string why = paths::RemoveTree("/tree");
            walkDone = true;
            if (other.joinable()) other.join();
            atReading = nullptr;
            test::beforeUnlinkat = nullptr;
            return {why, c.change == Removal ? otherSaid : "", changed ? "changed" : "not changed"};
        });
        ASSERT_TRUE(child.Answered(3));
        if (!child.skip.empty()) GTEST_SKIP() << child.skip;
        ASSERT_EQ(child.said[2], "changed") << "the walk never read the folder, or the change failed";
        EXPECT_EQ(child.said[0], "");
        EXPECT_EQ(child.said[1], "") << "(the other removal)";
        EXPECT_EQ(child.paths, std::set<std::string>{"/beside"});
    }
}

// An ordinary user removes an empty folder of the tree that it may not read (mode 000, 100 or
// 300), as `rm -rf` does; one that holds something, or whose folder the user may not write, is
// left, with the folders that hold it, the message naming it, and the rest of the tree removed all
// the same, what the walk meets before the folder and after it. One that the user may read but not
// search (mode 400, 600) is read, and the file it holds named, as `rm -rf` names it, both left.
// Through a link to the tree named
// with a closing slash, the link within the tree ("/tree/sub2/lup/", a link to ".."), the tree is
// emptied and left, the link gone with the rest: nothing is said of it. Confined (RunConfined):
// the link climbs out of the folder it is in.
TEST(RemoveTree, AFolderTheUserCannotReadIsRemovedWhereItIsEmpty) {
    const std::string kDenied = ": Permission denied";
    const struct {
        const char* what;
        std::string path, locked;
        mode_t mode;
        bool full; // the locked folder holds a file
        std::string said;
        std::set<std::string> left;
    } cases[] = {
        {"empty, 000", "/tree", "/tree/locked", 0000, false, "", {}},
        {"empty, 100", "/tree", "/tree/locked", 0100, false, "", {}},
        {"empty, 300", "/tree", "/tree/locked", 0300, false, "", {}},
        {"holding a file, 000", "/tree", "/tree/locked", 0000, true, "/tree/locked" + kDenied,
         {"/tree", "/tree/locked", "/tree/locked/file"}},
        {"holding a file, 400", "/tree", "/tree/locked", 0400, true, "/tree/locked/file" + kDenied,
         {"/tree", "/tree/locked", "/tree/locked/file"}},
        {"holding a file, 600", "/tree", "/tree/locked", 0600, true, "/tree/locked/file" + kDenied,
         {"/tree", "/tree/locked", "/tree/locked/file"}},
        {"empty, 000, in a folder the user may not write", "/tree", "/tree/ro/locked", 0000, false,
         "/tree/ro/locked" + kDenied, {"/tree", "/tree/ro", "/tree/ro/locked"}},
        {"empty, 300, through a link to the tree", "/tree/sub2/lup/", "/tree/locked", 0300, false, "", {"/tree"}},
        {"holding a file, 000, through a link to the tree", "/tree/sub2/lup/", "/tree/locked", 0000, true,
         "/tree/sub2/lup/locked" + kDenied, {"/tree", "/tree/locked", "/tree/locked/file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Confined child = RunConfined([&]() -> std::vector<std::string> {
            test::Spit("/beside", "kept");
            // Made before the locked folder and after it: the walk meets some of them first.
            for (const char* file : {"/tree/a/file", "/tree/sub2/file"}) test::Spit(file, "x");
            fs::create_directory_symlink("..", "/tree/sub2/lup");
            fs::create_directories(c.locked);
            if (c.full) test::Spit(c.locked + "/file", "x");
            for (const char* file : {"/tree/z/file", "/tree/zz"}) test::Spit(file, "x");
            std::optional<test::OrdinaryUser> as;
            if (const std::string why = AsOrdinaryUser("/tree", as); !why.empty()) return {"skip", why};
            const std::string above = fs::path(c.locked).parent_path().string();
            if (::chmod(c.locked.c_str(), c.mode) != 0 || (above != "/tree" && ::chmod(above.c_str(), 0500) != 0))
                ::_exit(3);
            const std::string why = paths::RemoveTree(c.path);
            // Open again for the listing.
            for (const std::string& folder : {c.locked, above}) ::chmod(folder.c_str(), 0700);
            return {why};
        });
        ASSERT_TRUE(child.Answered(1));
        if (!child.skip.empty()) GTEST_SKIP() << child.skip;
        EXPECT_EQ(child.said[0], c.said);
        std::set<std::string> left = c.left;
        left.insert("/beside");
        EXPECT_EQ(child.paths, left);
    }
}

// A name that another program changes again and again as the walk removes it stops the removal
// at its 10,001st change, each look again at the name and each folder filled again as it is
// removed being one: a name flipping between a folder and a file (a file put there as the walk
// opens the folder, a folder as it removes the file), and a folder refilled as it is removed, the
// file put there gone again before the walk reads the folder, so that only the refill tells. The
// other program stops of itself after 50,000 changes.
TEST(RemoveTree, ANameChangedAgainAndAgainStopsTheRemoval) {
    constexpr long kCap = 50000;
    const struct {
        const char* what;
        bool flip; // else refilled
        std::set<std::string> left;
    } cases[] = {{"a name flipping between a folder and a file", true, {"/beside", "/tree", "/tree/x"}},
                 {"a folder refilled as it is removed", false, {"/beside", "/tree", "/tree/x", "/tree/x/f"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The message, the changes made.
        const Confined child = RunConfined([&]() -> std::vector<std::string> {
            test::Spit("/beside", "kept");
            fs::create_directories("/tree/x");
            long changes = 0;
            std::function<void(int, const char*)> entering = [&](int, const char* name) {
                if (changes < kCap && std::strcmp(name, "x") == 0 && ::rmdir("/tree/x") == 0 && MakeFile("/tree/x"))
                    ++changes;
            };
            std::function<void(int, const char*, int)> unlinking = [&](int, const char* name, int flags) {
                if (changes >= kCap || std::strcmp(name, "x") != 0) return;
                if (c.flip ? flags == 0 && ::unlink("/tree/x") == 0 && ::mkdir("/tree/x", 0700) == 0
                           : flags == AT_REMOVEDIR && MakeFile("/tree/x/f"))
                    ++changes;
            };
            std::function<void(int)> reading = [](int) { ::unlink("/tree/x/f"); };
            atEntering = c.flip ? &entering : nullptr;
            atReading = c.flip ? nullptr : &reading;
            test::beforeUnlinkat = &unlinking;
            const std::string why = paths::RemoveTree("/tree");
            atEntering = nullptr;
            atReading = nullptr;
            test::beforeUnlinkat = nullptr;
            return {why, std::to_string(changes)};
        });
        ASSERT_TRUE(child.Answered(2));
        if (!child.skip.empty()) GTEST_SKIP() << child.skip;
        EXPECT_EQ(child.said[0], "/tree/x" + kKeptChanging);
        EXPECT_EQ(std::stol(child.said[1]), 10001);
        EXPECT_EQ(child.paths, c.left);
    }
}

// A folder of the tree swapped for a link to a folder outside it at the very moment the walk opens
// it to enter it is not entered: the link is removed as what now stands at the name, and the
// folder outside keeps all it holds, as does the folder swapped out. Confined (RunConfined): a
// walk that followed the link would empty whatever folder it names.
TEST(RemoveTree, AFolderSwappedForALinkAsTheWalkEntersItIsNotFollowed) {
    // The message, whether the swap was made.
    const Confined child = RunConfined([&]() -> std::vector<std::string> {
        test::Spit("/outside/kept", "kept");
        test::Spit("/tree/x/kept", "kept");
        fs::create_directory("/elsewhere");
        bool swapped = false;
        std::function<void(int, const char*)> swap = [&](int, const char* name) {
            if (!swapped && std::strcmp(name, "x") == 0)
                swapped = ::rename("/tree/x", "/elsewhere/x") == 0 && ::symlink("/outside", "/tree/x") == 0;
        };
        atEntering = &swap;
        const std::string why = paths::RemoveTree("/tree");
        atEntering = nullptr;
        return {why, swapped ? "swapped" : "not swapped"};
    });
    ASSERT_TRUE(child.Answered(2));
    if (!child.skip.empty()) GTEST_SKIP() << child.skip;
    ASSERT_EQ(child.said[1], "swapped") << "the walk never entered the folder";
    EXPECT_EQ(child.said[0], "");
    EXPECT_EQ(child.paths,
              (std::set<std::string>{"/outside", "/outside/kept", "/elsewhere", "/elsewhere/x", "/elsewhere/x/kept"}));
}

// The root folder is never emptied, however the path leads to it: "/", a link to it or to the
// folder above named with a closing slash, from the root or the working folder, a link whose text
// climbs there by "..", a folder of the tree it is mounted on again, at the tree's first level and
// at its 19th, which the walk reaches only after it has closed the folders above. Each removal says
// so, naming the path as given (the folder it is mounted on), and removes nothing. Confined to a
// root of its own (RunConfined), every entry of which must be kept.
TEST(RemoveTree, TheRootIsNeverRemovedHoweverThePathLeadsToIt) {
    const std::string deep = Chain(18) + "/mnt"; // "/tree/d/.../d/mnt"
    const struct {
        const char* in; // the working folder
        std::string path;
        std::string named;
    } cases[] = {{"/", "/", "/"},
                 {"/", "//", "//"},
                 {"/", "/W/lroot/", "/W/lroot/"},
                 {"/", "/W/lroot//", "/W/lroot//"},
                 {"/", "/W/lup/", "/W/lup/"},
                 {"/W", "lup/", "lup/"},
                 {"/", "/W/sub/ldeep/", "/W/sub/ldeep/"},
                 {"/", "/top", "/top/mnt"},
                 {"/", "/tree", deep}};
    std::set<std::string> made = {"/W",    "/W/lroot",   "/W/lup", "/W/sub",  "/W/sub/ldeep",
                                  "/data", "/data/kept", "/top",   "/top/mnt"};
    made.merge(WithFolders(deep));
    // The answer to each case.
    const Confined child = RunConfined([&]() -> std::vector<std::string> {
        test::Spit("/data/kept", "kept");
        fs::create_directories("/W/sub");
        fs::create_directory_symlink("/", "/W/lroot");
        fs::create_directory_symlink("..", "/W/lup");
        fs::create_directory_symlink("../sub/../..", "/W/sub/ldeep");
        for (const std::string& at : {std::string("/top/mnt"), deep}) {
            fs::create_directories(at);
            if (::mount("/", at.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return {"skip", std::string("the root cannot be mounted again: ") + std::strerror(errno)};
        }
        std::vector<std::string> said;
        for (const auto& c : cases) {
            if (::chdir(c.in) != 0) ::_exit(3);
            said.push_back(paths::RemoveTree(c.path));
        }
        if (::chdir("/") != 0 || ::umount2("/top/mnt", MNT_DETACH) != 0 || ::umount2(deep.c_str(), MNT_DETACH) != 0)
            ::_exit(3);
        return said;
    });
    ASSERT_TRUE(child.Answered(std::size(cases)));
    if (!child.skip.empty()) GTEST_SKIP() << child.skip;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(child.said[i], cases[i].named + ": the root folder (\"/\") is never removed") << cases[i].path;
    EXPECT_EQ(child.paths, made);
}

TEST(RemoveTree, ALinkAtTheLastNameIsRemovedNotWhatItNames) {
    test::ScratchFolder base("remove-tree");
    const std::string target = base.str() + "/target", link = base.str() + "/link";
    test::Spit(target + "/kept", "kept");
    fs::create_directory_symlink(target, link);
    EXPECT_EQ(paths::RemoveTree(link), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(test::Slurp(target + "/kept"), "kept");
    // A link on the way to the last name is followed, as a writer follows it.
    fs::create_directory_symlink(target, link);
    EXPECT_EQ(paths::RemoveTree(link + "/kept"), "");
    EXPECT_FALSE(fs::exists(target + "/kept"));
    EXPECT_TRUE(fs::is_directory(target));
}

TEST(RemoveTree, WhatIsNotThereIsNoFailure) {
    test::ScratchFolder base("remove-tree");
    test::Spit(base.str() + "/file", "x");
    EXPECT_EQ(paths::RemoveTree(base.str() + "/missing"), "");
    EXPECT_EQ(paths::RemoveTree(base.str() + "/missing/deeper"), "");
    EXPECT_EQ(paths::RemoveTree(base.str() + "/file/under"), "");
    EXPECT_EQ(paths::RemoveTree(base.str() + "/file"), "");
    EXPECT_TRUE(TreeNames(base.str()).empty());
}

TEST(RemoveTree, APathEndingInDotOrDotDotIsRefused) {
    test::ScratchFolder base("remove-tree");
    const std::string sub = base.str() + "/sub";
    test::Spit(sub + "/kept", "kept");
    EXPECT_EQ(paths::RemoveTree(sub + "/."), sub + "/.: Invalid argument");
    EXPECT_EQ(paths::RemoveTree(sub + "/./"), sub + "/./: Invalid argument");
    EXPECT_EQ(paths::RemoveTree(sub + "/.."), sub + "/..: Invalid argument");
    EXPECT_EQ(paths::RemoveTree(""), ": No such file or directory");
    EXPECT_EQ(test::Slurp(sub + "/kept"), "kept");
}

// A path ending in a slash names a folder, as it does for `rm -rf`: a file there, or a link to
// one, is left, and the removal says why; a link to a folder there leads to the folder, whose
// contents go while the folder and the link stay; a link that leads nowhere names nothing to
// remove. Without the slash, whatever stands at the name goes, and a link is not followed.
TEST(RemoveTree, APathEndingInASlashNamesAFolder) {
    const std::set<std::string> made = {"tree",          "tree/file", "tree/to-file",  "tree/to-folder",
                                        "tree/dangling", "tree/sub",  "tree/sub/kept", "target",
                                        "target/kept",   "target/sub", "target/sub/kept"};
    const struct {
        const char* path; // in the tree
        bool refused;     // "<path>: Not a directory"
        std::set<std::string> gone;
    } cases[] = {
        {"file/", true, {}},
        {"file//", true, {}},
        {"file", false, {"tree/file"}},
        {"to-file/", true, {}},
        {"to-file", false, {"tree/to-file"}},
        {"to-folder/", true, {"target/kept", "target/sub", "target/sub/kept"}},
        {"to-folder", false, {"tree/to-folder"}},
        {"dangling/", false, {}},
        {"dangling", false, {"tree/dangling"}},
        {"sub/", false, {"tree/sub", "tree/sub/kept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        test::ScratchFolder base("remove-tree");
        const std::string tree = base.str() + "/tree";
        test::Spit(tree + "/file", "x");
        test::Spit(tree + "/sub/kept", "kept");
        test::Spit(base.str() + "/target/kept", "kept");
        test::Spit(base.str() + "/target/sub/kept", "kept");
        fs::create_symlink(tree + "/file", tree + "/to-file");
        fs::create_directory_symlink(base.str() + "/target", tree + "/to-folder");
        fs::create_symlink(base.str() + "/missing", tree + "/dangling");
        const std::string path = tree + "/" + c.path;
        EXPECT_EQ(paths::RemoveTree(path), c.refused ? path + ": Not a directory" : "");
        std::set<std::string> left, kept;
        for (auto e = fs::recursive_directory_iterator(base.path()); e != fs::recursive_directory_iterator(); ++e)
            left.insert(e->path().lexically_relative(base.path()).string());
        std::set_difference(made.begin(), made.end(), c.gone.begin(), c.gone.end(), std::inserter(kept, kept.end()));
        EXPECT_EQ(left, kept);
    }
}

// In a sticky folder that anyone may write, another user's link is refused where it stands on the
// way to the path or at its last name, by root and by an ordinary user meeting a second one's, and
// nothing behind it removed; the user's own link there is removed (at the last name) or followed.
// Within the tree a link is only removed, whoever put it there.
TEST(RemoveTree, AnotherUsersLinkInASharedFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    constexpr uid_t kOrdinary = test::OrdinaryUser::kId, kSecond = 65533;
    const struct {
        const char* what;
        bool byRoot;
        uid_t linkOwner;
        bool followed;
    } cases[] = {{"root, an ordinary user's link", true, kOrdinary, false},
                 {"an ordinary user, a second one's link", false, kSecond, false},
                 {"root, root's own link", true, 0, true},
                 {"an ordinary user, the user's own link", false, kOrdinary, true}};
    for (const auto& c : cases)
        for (const bool last : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (last ? ", at the last name" : ", on the way"));
            test::ScratchFolder base("remove-tree");
            ASSERT_EQ(::chmod(base.str().c_str(), 0755), 0);
            const std::string shared = base.str() + "/shared", target = base.str() + "/target";
            const uid_t user = c.byRoot ? 0 : kOrdinary;
            test::Spit(target + "/tree/kept", "kept");
            for (const std::string& p : {target, target + "/tree", target + "/tree/kept"})
                ASSERT_EQ(::chown(p.c_str(), user, user), 0);
            ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
            fs::create_directory(shared);
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
            const std::string link = shared + "/link";
            fs::create_directory_symlink(target, link);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
            const std::string path = last ? link : link + "/tree";
            std::string said;
            {
                std::optional<test::OrdinaryUser> as;
                if (!c.byRoot) as.emplace();
                said = paths::RemoveTree(path);
            }
            EXPECT_EQ(said, c.followed ? "" : link + kRefused);
            EXPECT_EQ(fs::exists(fs::symlink_status(link)), !(c.followed && last));
            EXPECT_EQ(fs::exists(target + "/tree/kept"), !(c.followed && !last));
        }
}

TEST(RemoveTree, AnotherUsersLinkWithinTheTreeIsRemovedNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    test::ScratchFolder base("remove-tree");
    const std::string tree = base.str() + "/tree", target = base.str() + "/target";
    test::Spit(target + "/kept", "kept");
    fs::create_directories(tree + "/shared");
    ASSERT_EQ(::chmod((tree + "/shared").c_str(), 01777), 0);
    const std::string link = tree + "/shared/link";
    fs::create_directory_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), test::OrdinaryUser::kId, test::OrdinaryUser::kId), 0);
    EXPECT_EQ(paths::RemoveTree(tree), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(test::Slurp(target + "/kept"), "kept");
}

} // namespace
