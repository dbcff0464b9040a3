// The removal of a tree by the writers' walk (paths::RemoveTree): everything under the path goes
// and no link is followed; a link the walk's rule does not follow, on the way to the path or at its
// last name, is refused and nothing behind it removed.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "in_a_child.h"
#include "platform/path_walk.h"
#include "testsupport/fakes.h"
#include "testsupport/files.h"

using namespace tam;

// The walk's climb back into a folder it closed on the way down (openat(fd, "..")), caught: this
// program's own openat stands before the C library's (the walk, linked in statically, calls
// `openat` itself), runs `atFirstClimb` on the first such call after it is set, then opens what
// was asked. Set only in the child of the test that moves a folder as the walk climbs.
namespace {
std::function<void(int below)>* atFirstClimb = nullptr;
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
    if (atFirstClimb && std::strcmp(path, "..") == 0) (*std::exchange(atFirstClimb, nullptr))(dir);
    return real(dir, path, flags, mode);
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

// Runs `body` in a child process, ended by an alarm should it not be done in 60 s, which passes on
// the text `body` answers and exits with 0 (`body` may end it otherwise, with another status).
test::ChildReport InChild(const std::function<std::string()>& body) {
    return test::InAChild([&](int report) {
        ::alarm(60);
        const std::string text = body();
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

// A folder of the tree moved out (into a folder beside the tree, a link to an outside folder or
// another folder put at its name) at the very moment the walk climbs back into a folder it had
// closed, either the folder it climbs from or one above, stops the removal at that folder, which
// the message names by its path as the removal met it; nothing outside the tree is removed, nor
// what is above the folder moved. Confined, because a removal whose guard were weakened climbs out
// of the tree and empties every folder above it up to the machine's root: the removal runs in a
// child whose root is a fresh tmpfs of its own mount namespace.
TEST(RemoveTree, AFolderMovedOutAsTheWalkClimbsStopsItThere) {
    const struct {
        const char* what;
        bool climbedFrom; // else the tree's second folder below its top
        bool link;        // else another folder
    } cases[] = {{"the folder climbed from, a link in its place", true, true},
                 {"the folder climbed from, another folder in its place", true, false},
                 {"a folder above, a link in its place", false, true},
                 {"a folder above, another folder in its place", false, false}};
    constexpr int kDepth = 24; // deeper than the folders the walk holds open
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchFolder base("remove-tree");
        const std::string box = base.str() + "/box";
        fs::create_directory(box);
        // Lines: "skip" and why, or "ran", the message, the folder moved, what the tmpfs holds.
        const test::ChildReport child = InChild([&]() -> std::string {
            if (const std::string why = ConfineTo(box); !why.empty()) return "skip\n" + why + "\n";
            test::Spit("/beside", "kept");
            test::Spit("/outside/kept", "kept");
            test::Spit("/elsewhere/kept", "kept");
            std::vector<ino_t> levels; // of /tree, /tree/d, ...
            std::string path = "/tree";
            for (int level = 0; level <= kDepth; ++level, path += "/d") {
                struct stat st {};
                if (::mkdir(path.c_str(), 0700) != 0 || ::stat(path.c_str(), &st) != 0) ::_exit(3);
                levels.push_back(st.st_ino);
            }
            std::string moved;
            std::function<void(int)> move = [&](int below) {
                struct stat st {};
                size_t at = 2;
                if (c.climbedFrom)
                    for (at = 0; ::fstat(below, &st) == 0 && at < levels.size() && levels[at] != st.st_ino;) ++at;
                std::string folder = "/tree";
                for (size_t level = 0; level < at; ++level) folder += "/d";
                if (at >= levels.size() || ::rename(folder.c_str(), "/elsewhere/moved") != 0) return;
                moved = folder;
                (void)(c.link ? ::symlink("/outside", folder.c_str()) : ::mkdir(folder.c_str(), 0700));
            };
            atFirstClimb = &move;
            const std::string why = paths::RemoveTree("/tree");
            atFirstClimb = nullptr;
            std::string report = "ran\n" + why + "\n" + moved + "\n";
            std::error_code ec;
            for (auto e = fs::recursive_directory_iterator("/", ec); !ec && e != fs::recursive_directory_iterator();
                 e.increment(ec))
                report += e->path().string() + "\n";
            return report;
        });
        ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "the child ended with " << child.status;
        const std::string& report = child.said;
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(report.substr(at, end - at));
        ASSERT_GE(lines.size(), 2u) << report;
        if (lines[0] == "skip") GTEST_SKIP() << "the removal cannot be confined: " << lines[1];
        ASSERT_GE(lines.size(), 3u) << report;
        const std::string& moved = lines[2];
        ASSERT_NE(moved, "") << "the walk never climbed into a folder it had closed";
        EXPECT_EQ(lines[1], moved + ": moved elsewhere during the removal; the rest was left");
        // Left: all that is outside the tree, the folder moved (emptied) and the tree down to where
        // it was, its name now the link or the other folder.
        std::set<std::string> left = {"/beside", "/outside", "/outside/kept", "/elsewhere", "/elsewhere/kept",
                                      "/elsewhere/moved"};
        for (size_t slash = moved.find('/', 1); slash != std::string::npos; slash = moved.find('/', slash + 1))
            left.insert(moved.substr(0, slash));
        left.insert(moved);
        EXPECT_EQ(std::set<std::string>(lines.begin() + 3, lines.end()), left);
    }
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

// In a sticky folder that anyone may write, another user's link is refused where it stands on the
// way to the path or at its last name, by root and by an ordinary user meeting a second one's, and
// nothing behind it removed; the user's own link there is removed (at the last name) or followed.
// Within the tree a link is only removed, whoever put it there.
TEST(RemoveTree, AnotherUsersLinkInASharedFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "root sets up another user's link";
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
    if (::geteuid() != 0) GTEST_SKIP() << "root sets up another user's link";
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
