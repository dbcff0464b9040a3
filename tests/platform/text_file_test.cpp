// Atomic saves: any name the file system takes is saved, a failed save leaves the previous file
// as it was with nothing beside it, and a save does what a plain write may: refused where that
// is, through links, keeping the file's owner, and lasting.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include "platform/docs_folder.h"
#include "platform/folder_probe.h"
#include "platform/text_file.h"
#include "testsupport/fakes.h"
#include "testsupport/users.h"

using namespace tam;
using tam::test::Entries;
using tam::test::Read;
using tam::test::Status;
namespace fs = std::filesystem;

namespace {

std::string Repeat(const std::string& unit, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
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
        test::TempDocs docs; // the target is a folder
        const std::string path = docs.path() + longName;
        fs::create_directory(path);
        std::ofstream(path + "/inside") << "kept";
        EXPECT_EQ(SaveTextFile(path, big).error, path + ": is a folder, not a file");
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
// relative and absolute, to a made file and to one not yet made, and a link to a link; and links
// to a folder of the path, relative, absolute, within another link, before "..", and one beyond
// which a folder is to be made. A link that names itself fails as opening it would.
TEST(SaveTextFile, ALinkIsWrittenThrough) {
    test::TempDocs docs;
    const std::string real = docs.path() + "real/";
    fs::create_directory(real);
    ASSERT_EQ(SaveTextFile(real + "made.cal", "old").error, "");
    const struct {
        std::string link, to;
    } links[] = {{"a.cal", "real/new.cal"}, {"b.cal", real + "made.cal"}, {"c.cal", real + "absent.cal"}, {"d.cal", "a.cal"},
                 {"e", "real"},             {"f", real},                 {"g", "e/"}};
    for (const auto& l : links) fs::create_symlink(l.to, docs.path() + l.link);
    const struct {
        std::string path, file;
        bool createFolder;
    } cases[] = {{"a.cal", "new.cal", false},     {"b.cal", "made.cal", false},      {"c.cal", "absent.cal", false},
                 {"d.cal", "new.cal", false},     {"e/e.cal", "e.cal", false},       {"f/f.cal", "f.cal", false},
                 {"g/g.cal", "g.cal", false},     {"g/../real/h.cal", "h.cal", false}, {"f/sub/i.cal", "sub/i.cal", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(SaveTextFile(docs.path() + c.path, "new " + c.path, c.createFolder).error, "") << c.path;
        EXPECT_EQ(Read(real + c.file), "new " + c.path);
    }
    for (const auto& l : links) EXPECT_TRUE(fs::is_symlink(docs.path() + l.link)) << l.link;
    EXPECT_EQ(Sorted(Entries(real)),
              (std::vector<std::string>{"absent.cal", "e.cal", "f.cal", "g.cal", "h.cal", "made.cal", "new.cal", "sub"}));
    const std::string loop = docs.path() + "loop.cal";
    fs::create_symlink("loop.cal", loop);
    EXPECT_EQ(SaveTextFile(loop, "x").error, loop + ": Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(loop));
    EXPECT_EQ(Sorted(Entries(docs.path())),
              (std::vector<std::string>{"a.cal", "b.cal", "c.cal", "d.cal", "e", "f", "g", "loop.cal", "real"}));
}

// Root saving another user's file (as an installer or a service would) leaves it that user's,
// with its mode, set-ID bits included.
TEST(SaveTextFile, TheReplacedFilesOwnerGroupAndModeAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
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

// Whatever is at a name and is not a regular file, after links are followed, is neither replaced
// nor opened: a FIFO, a device (a null device, as a client run as root saving to /dev/null would
// meet), links to them and a folder, named plainly, through a link, and with a closing slash. Each
// says what it is and stays what it was.
TEST(SaveTextFile, WhatIsNotARegularFileIsRefusedAndKept) {
    test::TempDocs docs;
    const std::string fifo = docs.path() + "f.cal", device = docs.path() + "n.cal", folder = docs.path() + "d.cal";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    fs::create_directory(folder);
    std::ofstream(folder + "/inside") << "kept";
    const bool mayMakeDevices = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!mayMakeDevices) std::cout << "a device node cannot be made here (" << std::strerror(errno) << "): the device cases are left out\n";
    fs::create_symlink("f.cal", docs.path() + "to-fifo.cal");
    fs::create_symlink(device, docs.path() + "to-device.cal");
    fs::create_symlink("d.cal", docs.path() + "to-folder.cal");
    const std::string notRegular = ": not a regular file", isFolder = ": is a folder, not a file";
    const struct {
        std::string path, node, says;
    } cases[] = {{fifo, fifo, notRegular},
                 {docs.path() + "to-fifo.cal", fifo, notRegular},
                 {folder, folder, isFolder},
                 {folder + "/", folder, isFolder},
                 {docs.path() + "to-folder.cal", folder, isFolder},
                 {docs.path() + "to-folder.cal/", folder, isFolder},
                 {docs.path() + "to-folder.cal/.", folder, isFolder},
                 {device, device, notRegular},
                 {docs.path() + "to-device.cal", device, notRegular}};
    const auto before = Sorted(Entries(docs.path()));
    for (const auto& c : cases) {
        if (c.node == device && !mayMakeDevices) continue;
        const struct stat was = Status(c.node);
        EXPECT_EQ(SaveTextFile(c.path, std::string(30000, 'x')).error, c.node + c.says) << c.path;
        const struct stat is = Status(c.node);
        EXPECT_EQ(is.st_mode, was.st_mode) << c.path;
        EXPECT_EQ(is.st_ino, was.st_ino) << c.path;
        EXPECT_EQ(is.st_rdev, was.st_rdev) << c.path;
    }
    EXPECT_EQ(Sorted(Entries(docs.path())), before);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"inside"});
    EXPECT_EQ(Read(folder + "/inside"), "kept");
}

// The value of an extended attribute, none when the file has no such attribute.
std::optional<std::string> Attribute(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) return std::nullopt;
    value.resize(static_cast<size_t>(n));
    return value;
}

// A POSIX access ACL as the system stores it in "system.posix_acl_access": the owner and the
// named user `who` read and write, the owning group and others nothing, the mask read and write.
std::string AclNamedUserOnly(uint32_t who) {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    constexpr uint32_t kNone = 0xFFFFFFFF;
    const Entry entries[] = {{0x01, 6, kNone}, {0x02, 6, who}, {0x04, 0, kNone}, {0x10, 6, kNone}, {0x20, 0, kNone}};
    std::string value(4, '\0');
    value[0] = 2; // the format's version
    for (const Entry& e : entries) value.append(reinterpret_cast<const char*>(&e), sizeof e);
    return value;
}

// A folder of its own on the shared-memory file system (tmpfs), removed at the end.
struct ShmFolder {
    std::string path;
    ShmFolder() {
        path = "/dev/shm/tambrel-test-" + std::to_string(std::random_device{}()) + "/";
        fs::create_directories(path);
        fs::permissions(path, fs::perms::all);
    }
    ~ShmFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The folders the attribute cases run in: the test folder and a tmpfs, each where its file system
// keeps user attributes and ACLs.
std::vector<std::string> FoldersWithAttributes(const std::vector<std::string>& candidates) {
    std::vector<std::string> usable;
    for (const std::string& folder : candidates) {
        const std::string probe = folder + "probe";
        std::ofstream(probe) << "x";
        const std::string acl = AclNamedUserOnly(test::OrdinaryUser::kId);
        if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0 &&
            ::setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0)
            usable.push_back(folder);
        else
            std::cout << folder << " keeps no attributes or ACLs (" << std::strerror(errno) << "): left out\n";
        fs::remove(probe);
    }
    return usable;
}

// A file with a user attribute and an ACL that gives one named user read and write and the owning
// group nothing (its mode shows 0660, the mask as the group's bits) keeps both through a save,
// saved by root or by its owner: the named user may still write it, a member of the owning group
// still may not read it. The rename stays the way of such a save. A folder's default ACL is not
// given to a file that had no ACL.
TEST(SaveTextFile, ExtendedAttributesAndTheAccessAclAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    test::TempDocs docs;
    ShmFolder shm;
    fs::permissions(docs.path(), fs::perms::all);
    const auto folders = FoldersWithAttributes({docs.path(), shm.path});
    if (folders.empty()) GTEST_SKIP() << "no folder here keeps attributes and ACLs";
    constexpr uint32_t kOther = 4242, kOrdinary = test::OrdinaryUser::kId;
    const struct {
        const char* what;
        uint32_t named, group, owner;
        bool byOwner, ordinaryMayRead;
    } cases[] = {{"root saves, the ordinary user named", kOrdinary, 0, 0, false, true},
                 {"root saves, the ordinary user in the group", kOther, kOrdinary, 0, false, false},
                 {"the owner saves", kOther, kOrdinary, kOrdinary, true, true}};
    for (const std::string& folder : folders)
        for (const auto& c : cases) {
            SCOPED_TRACE(folder + ": " + c.what);
            const std::string path = folder + "acl.cal", acl = AclNamedUserOnly(c.named);
            ASSERT_EQ(SaveTextFile(path, "old").error, "");
            ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "bench 3", 7, 0), 0);
            ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
            ASSERT_EQ(Status(path).st_mode & 07777, 0660u);
            const ino_t was = Status(path).st_ino;
            {
                std::optional<test::OrdinaryUser> user;
                if (c.byOwner) user.emplace();
                ASSERT_EQ(SaveTextFile(path, "new").error, "");
            }
            EXPECT_EQ(Read(path), "new");
            EXPECT_NE(Status(path).st_ino, was); // replaced by a rename
            EXPECT_EQ(Attribute(path, "user.origin"), "bench 3");
            EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
            EXPECT_EQ(Status(path).st_mode & 07777, 0660u);
            EXPECT_EQ(Status(path).st_uid, c.owner);
            EXPECT_EQ(Status(path).st_gid, c.group);
            if (!c.byOwner) {
                test::OrdinaryUser user;
                const int fd = ::open(path.c_str(), c.named == kOrdinary ? O_RDWR : O_RDONLY);
                EXPECT_EQ(fd >= 0, c.ordinaryMayRead) << std::strerror(errno);
                if (fd >= 0) ::close(fd);
            }
            fs::remove(path);
        }
    // A default ACL of the folder, set after the file was made.
    const std::string folder = folders.front() + "inherits/", path = folder + "plain.cal";
    fs::create_directory(folder);
    ASSERT_EQ(SaveTextFile(path, "old").error, "");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const std::string acl = AclNamedUserOnly(kOther);
    ASSERT_EQ(::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
    ASSERT_EQ(SaveTextFile(path, "new").error, "");
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(Status(path).st_mode & 07777, 0600u);
}

// Where the new file cannot be made what the old one was, or made beside it at all, or its rename
// would leave another name with the old text, the file itself is written, as a plain write would:
// a file its user may write in a folder it may not, the same through a link, another user's file
// that anyone may write in a sticky folder that anyone may write (which refuses the rename), an
// attribute the user may not set, and a second hard link. The file stays the same file, its owner,
// mode and attributes unchanged; a longer old text is cut to the new one.
TEST(SaveTextFile, AFileThatCannotBeReplacedIsWrittenItself) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    test::TempDocs docs;
    const std::string closed = docs.path() + "closed/", sticky = docs.path() + "sticky/";
    fs::create_directory(closed);
    fs::create_directory(sticky);
    fs::permissions(docs.path(), fs::perms::all);
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string mine = closed + "mine.cal", theirs = sticky + "theirs.sta", labelled = docs.path() + "labelled.cal",
                      first = docs.path() + "first.cal", second = docs.path() + "second.cal";
    constexpr uid_t kOrdinary = test::OrdinaryUser::kId;
    const struct {
        std::string path, file;
        uid_t owner;
        mode_t mode;
    } cases[] = {{mine, mine, kOrdinary, 0640},
                 {docs.path() + "link.cal", mine, kOrdinary, 0640},
                 {theirs, theirs, 0, 0666},
                 {labelled, labelled, kOrdinary, 0644},
                 {first, second, kOrdinary, 0644}};
    for (const auto& c : cases) {
        ASSERT_EQ(SaveTextFile(c.file, "the old text, longer than the new").error, "");
        ASSERT_EQ(::chown(c.file.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(c.file.c_str(), c.mode), 0);
    }
    fs::create_symlink(mine, docs.path() + "link.cal");
    fs::create_hard_link(second, first);
    // Root alone may set an attribute of this name space; anyone may read it.
    const bool labels = ::setxattr(labelled.c_str(), "security.tambrel", "kept", 4, 0) == 0;
    if (!labels) std::cout << "no security attribute here (" << std::strerror(errno) << "): that case is left out\n";
    for (const auto& c : cases) {
        if (c.file == labelled && !labels) continue;
        SCOPED_TRACE(c.path);
        const struct stat was = Status(c.file);
        {
            test::OrdinaryUser user;
            EXPECT_EQ(SaveTextFile(c.path, "new " + c.path).error, "");
        }
        EXPECT_EQ(Read(c.file), "new " + c.path);
        const struct stat is = Status(c.file);
        EXPECT_EQ(is.st_ino, was.st_ino);
        EXPECT_EQ(is.st_uid, c.owner);
        EXPECT_EQ(is.st_mode, was.st_mode);
    }
    EXPECT_EQ(Read(first), Read(second));
    if (labels) {
        EXPECT_EQ(Attribute(labelled, "security.tambrel"), "kept");
    }
    EXPECT_EQ(Entries(closed), std::vector<std::string>{"mine.cal"});
    EXPECT_EQ(Entries(sticky), std::vector<std::string>{"theirs.sta"});
    EXPECT_EQ(Sorted(Entries(docs.path())),
              (std::vector<std::string>{"closed", "first.cal", "labelled.cal", "link.cal", "second.cal", "sticky"}));
}

// Written in place, a file that a size limit stops keeps its old text: the room is taken first.
TEST(SaveTextFile, AFileWrittenItselfKeepsTheOldTextWhenTheNewOneHasNoRoom) {
    test::TempDocs docs;
    const std::string first = docs.path() + "first.cal", second = docs.path() + "second.cal";
    ASSERT_EQ(SaveTextFile(first, "old").error, "");
    fs::create_hard_link(first, second);
    {
        test::FileSizeLimit full(4096);
        EXPECT_EQ(SaveTextFile(first, std::string(10000, 'x')).error.find(first), 0u);
    }
    EXPECT_EQ(Read(first), "old");
    EXPECT_EQ(Read(second), "old");
    EXPECT_EQ(Sorted(Entries(docs.path())), (std::vector<std::string>{"first.cal", "second.cal"}));
}

// A missing folder is made only where `mkdir -p` would make it: a name of the path as given, never
// one that a link's text names. Behind a link whose target is missing (a documents folder linked to
// a drive not mounted) the save and the append say the folder is missing and make nothing, nor
// does the documents folder's making; beyond a link to a folder that is there, the missing folders
// of the path are made. By root and by an ordinary user, through links of their own.
TEST(SaveTextFile, NoFolderIsMadeBehindALinkWhoseTargetIsMissing) {
    test::TempDocs docs;
    fs::permissions(docs.path(), fs::perms::all);
    for (const bool ordinary : {false, true}) {
        SCOPED_TRACE(ordinary ? "an ordinary user" : "root");
        const std::string mine = docs.path() + (ordinary ? "user/" : "root/"), drive = mine + "drive";
        fs::create_directory(mine);
        // Root gives the folder to the ordinary user; run by an ordinary user, it is that user's.
        if (ordinary && ::geteuid() == 0) {
            ASSERT_EQ(::chown(mine.c_str(), test::OrdinaryUser::kId, test::OrdinaryUser::kId), 0);
        }
        std::optional<test::OrdinaryUser> user;
        if (ordinary) user.emplace();
        fs::create_directory(mine + "real");
        fs::create_symlink(drive + "/GT58-72-61", mine + "docs"); // the drive not mounted
        fs::create_symlink("drive/GT58-72-61", mine + "relative");
        fs::create_symlink("docs", mine + "via");
        fs::create_symlink("real", mine + "there");
        for (const std::string& path : {mine + "docs/0042-log.txt", mine + "relative/Cal kits/kit.ckt", mine + "via/sub/x.cal"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(SaveTextFile(path, "x", true).error, path + ": No such file or directory");
            EXPECT_EQ(AppendTextFile(path, "x", true).error, path + ": No such file or directory");
        }
        setenv("TAMBREL_DOCS_DIR", (mine + "docs").c_str(), 1);
        std::string why;
        EXPECT_FALSE(EnsureDocsFolder(&why));
        EXPECT_EQ(why, mine + "docs/: No such file or directory");
        setenv("TAMBREL_DOCS_DIR", docs.path().c_str(), 1);
        EXPECT_FALSE(fs::exists(drive));
        EXPECT_EQ(AppendTextFile(mine + "there/sub/0042-log.txt", "entry", true).error, "");
        EXPECT_EQ(Read(mine + "real/sub/0042-log.txt"), "entry");
    }
}

// A folder read as a file says so in the save's words, whoever reads it: root, and an ordinary
// user, whether or not the folder lets that user list it; no reason left over from an earlier call.
TEST(ReadTextFile, AFolderIsSaidToBeOne) {
    test::TempDocs docs;
    fs::permissions(docs.path(), fs::perms::all);
    const std::string listed = docs.path() + "listed", closed = docs.path() + "closed";
    fs::create_directory(listed);
    fs::create_directory(closed);
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    for (const bool ordinary : {false, true})
        for (const std::string& path : {listed, listed + "/", closed}) {
            SCOPED_TRACE(path + (ordinary ? " as an ordinary user" : " as root"));
            std::optional<test::OrdinaryUser> user;
            if (ordinary) user.emplace();
            std::string text = "kept", error;
            errno = EACCES;
            EXPECT_FALSE(ReadTextFile(path, text, error));
            EXPECT_EQ(error, path + ": is a folder, not a file");
            EXPECT_EQ(text, "kept");
        }
}

// Called with the folder's status at each sync of a folder; at each sync of a file.
std::function<void(const struct stat&)> onFolderSync;
std::function<void()> onFileSync;

// A name that another program changes at every try (the file's mode here, changed as each new text
// is synced) is given up after a few: the save says so, and nothing is written nor left beside.
TEST(SaveTextFile, ANameThatKeepsChangingIsGivenUp) {
    test::TempDocs docs;
    const std::string path = docs.path() + "DefCal.cal";
    ASSERT_EQ(SaveTextFile(path, "old").error, "");
    int changes = 0;
    onFileSync = [&] { ::chmod(path.c_str(), ++changes % 2 ? 0640 : 0644); };
    EXPECT_EQ(SaveTextFile(path, "new").error, path + ": the file kept changing; nothing was written");
    onFileSync = nullptr;
    EXPECT_GT(changes, 1);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(docs.path()), std::vector<std::string>{"DefCal.cal"});
}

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
    if ((onFolderSync || onFileSync) && ::fstat(fd, &st) == 0) {
        if (onFolderSync && S_ISDIR(st.st_mode)) onFolderSync(st);
        if (onFileSync && S_ISREG(st.st_mode)) onFileSync();
    }
    return next(fd);
}
