// The removal of a tree by the writers' walk (paths::RemoveTree): everything under the path goes
// and no link is followed; a link the walk's rule does not follow, on the way to the path or at its
// last name, is refused and nothing behind it removed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/path_walk.h"
#include "testsupport/fakes.h"
#include "testsupport/files.h"

using namespace tam;

namespace {

namespace fs = std::filesystem;

// The names in a folder, its hidden ones included.
std::set<std::string> TreeNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

const std::string kRefused = ": a link in a shared folder that belongs to another user is not followed";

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

    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        ::close(said[0]);
        // Room for a few dozen descriptors more than the process has open.
        std::error_code ec;
        rlim_t open = 0;
        for (auto e = fs::directory_iterator("/proc/self/fd", ec); !ec && e != fs::directory_iterator(); e.increment(ec))
            ++open;
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = open + 40;
        if (ec || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
        const std::string why = paths::RemoveTree(tree);
        (void)!::write(said[1], why.data(), why.size());
        ::_exit(0);
    }
    ::close(said[1]);
    std::string why;
    char buffer[4096];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            why.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(said[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    EXPECT_EQ(why.substr(why.size() > 200 ? why.size() - 200 : 0), "") << "(the message's end)";
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(test::Slurp(outside + "/kept"), "kept");
    // Should it have failed, rm -rf clears what is left.
    if (fs::exists(fs::symlink_status(tree))) {
        EXPECT_EQ(std::system(("rm -rf '" + tree + "'").c_str()), 0);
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
