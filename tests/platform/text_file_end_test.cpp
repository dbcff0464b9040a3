// Saves in processes that save one file at once, and in processes that end while they save:
// killed at any moment, or ending through exit() while other threads save, or forked while they
// do. The file holds the old text or the new, and nothing stays beside it: on file systems that
// make unnamed files, and on those that do not (a child refused them below). Appends that meet the
// file size limit or a full disk, appends of two processes at once, and a failed append beside
// another program's `>>`; a lock waited for within one bound; a refused write that leaves the
// file's modification time. And saves among other users' processes: links they put in a shared
// folder (the documents folder's making too), a name they swap during a save.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "call_hooks.h"
#include "testsupport/hang_watch.h"
#include "platform/docs_folder.h"
#include "platform/folder_probe.h"
#include "platform/text_file.h"
#include "testsupport/fakes.h"
#include "testsupport/small_disk.h"
#include "testsupport/users.h"

using namespace tam;
using tam::test::Entries;
using tam::test::Read;
using tam::test::Status;
namespace fs = std::filesystem;

namespace {

// From now on this process's system call `nr` is answered with `action` (a seccomp return: an
// errno, or a signal) wherever the low half of its argument `arg` has any of `bits`.
bool AnswerCalls(int nr, int arg, uint32_t bits, uint32_t action) {
#if defined(__x86_64__) || defined(__aarch64__)
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * arg)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, action),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}

// This process's file systems make no unnamed files from now on (O_TMPFILE answers "not
// supported"), as NFS, SMB and FAT do.
bool RefuseUnnamedFiles() { return AnswerCalls(__NR_openat, 2, O_TMPFILE & ~O_DIRECTORY, SECCOMP_RET_ERRNO | EOPNOTSUPP); }

// A child that ends with the test, however the test ends, and never before (called after any change
// of its user, which would clear it).
const pid_t gTest = ::getpid();
void EndWithTheTest() {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != gTest) ::_exit(1);
}

// A child process that runs `body` (which never returns) with or without unnamed files.
pid_t Child(bool unnamed, const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!unnamed && !RefuseUnnamedFiles()) ::_exit(3);
        body();
        ::_exit(0);
    }
    return pid;
}

// The folders the cases run in: the test folder, and a tmpfs (where saves are fastest, so that an
// end falls most often on the instant of a rename).
struct Folders {
    test::TempDocs docs;
    std::string shm = "/dev/shm/tambrel-end-" + std::to_string(std::random_device{}()) + "/";
    Folders() { fs::create_directories(shm); }
    ~Folders() {
        std::error_code ec;
        fs::remove_all(shm, ec);
    }
    std::vector<std::string> all() const { return {docs.path(), shm}; }
};

// Two whole texts of a calibration file's size, that a save loop takes turns with. Never destroyed:
// threads still save them while a process's exit runs.
const std::string& Text(int i) {
    static const auto* texts = new std::string[2]{std::string(23111, 'a') + "EOF\r\n", std::string(22886, 'b') + "EOF\r\n"};
    return texts[i % 2];
}

bool Whole(const std::string& text) { return text == Text(0) || text == Text(1); }

// The statuses of children that end by themselves, `meanwhile` run over and over until they have. A
// child that hangs, still or running past `seconds` (what it takes on an idle machine, many times
// over; testsupport/hang_watch.h), is ended, which fails the test with what was seen.
std::vector<int> ReapAll(const std::vector<pid_t>& pids, const std::function<void()>& meanwhile, int seconds = 30) {
    std::vector<int> statuses(pids.size(), 0);
    std::vector<bool> ended(pids.size(), false);
    std::vector<test::HangJudge> judges;
    for (const pid_t pid : pids)
        judges.emplace_back(pid, "child " + std::to_string(pid), test::HangLimits{std::chrono::seconds(15), std::chrono::seconds(seconds)});
    for (auto look = std::chrono::steady_clock::now() + test::kLookEvery;;) {
        bool all = true;
        for (size_t i = 0; i < pids.size(); ++i)
            if (!ended[i]) ended[i] = ::waitpid(pids[i], &statuses[i], WNOHANG) == pids[i], all = all && ended[i];
        if (all) return statuses;
        if (std::chrono::steady_clock::now() >= look) {
            look += test::kLookEvery;
            for (size_t i = 0; i < pids.size(); ++i)
                if (const std::string hung = ended[i] ? "" : judges[i].Look(); !hung.empty()) {
                    judges[i].KillAll();
                    ::waitpid(pids[i], &statuses[i], 0);
                    ended[i] = true;
                    ADD_FAILURE() << hung;
                }
        }
        meanwhile();
    }
}

int Reap(pid_t pid, int seconds = 30) {
    return ReapAll({pid}, [] { ::usleep(1000); }, seconds)[0];
}

bool EndedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The rest of a child process runs as the user `uid`, with that group and no other.
void BecomeUser(uid_t uid) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(4);
}

// A second ordinary user, besides test::OrdinaryUser.
constexpr uid_t kSecondUser = 65533;

// What a save refused for a link says after the link's path.
const std::string kForeignLink = ": a link in a shared folder that belongs to another user is not followed";

// The cases of links another user may put in a shared folder, and their controls: who made the
// link, in a folder of which mode and owner, and who saves through it.
struct LinkCase {
    const char* what;
    mode_t mode;
    uid_t folderOwner;
    gid_t folderGroup;
    uid_t linkOwner;
    bool byRoot, followed;
};
const LinkCase kLinkCases[] = {{"root, an ordinary user's link", 01777, 0, 0, test::OrdinaryUser::kId, true, false},
                               {"an ordinary user, a second one's link", 01777, 0, 0, kSecondUser, false, false},
                               {"an ordinary user, the user's own link", 01777, 0, 0, test::OrdinaryUser::kId, false, true},
                               {"root, root's own link", 01777, kSecondUser, kSecondUser, 0, true, true},
                               {"root, the folder owner's link", 01777, kSecondUser, kSecondUser, kSecondUser, true, true},
                               {"root, a sticky folder only its group may write", 01770, 0, test::OrdinaryUser::kId,
                                test::OrdinaryUser::kId, true, true},
                               {"root, a folder anyone may write that is not sticky", 0777, 0, 0, kSecondUser, true, true}};

// A test folder, in it one only root may enter and one only the ordinary user may: where the
// files lie that other users' links aim at.
struct PrivateFolders {
    test::TempDocs docs;
    std::string closed = docs.path() + "closed", own = docs.path() + "own";
    PrivateFolders() {
        fs::create_directory(closed);
        fs::create_directory(own);
        EXPECT_EQ(::chmod(closed.c_str(), 0700), 0);
        EXPECT_EQ(::chown(own.c_str(), test::OrdinaryUser::kId, test::OrdinaryUser::kId), 0);
        EXPECT_EQ(::chmod(own.c_str(), 0700), 0);
    }
};

// Makes `folder` with the case's mode and owner, and in it the link `name` to `to`, made by the
// case's link owner.
void MakeSharedLink(const LinkCase& c, const std::string& folder, const std::string& name, const std::string& to) {
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    const int made = Reap(Child(true, [&] {
        BecomeUser(c.linkOwner);
        ::_exit(::symlink(to.c_str(), (folder + name).c_str()) == 0 ? 0 : 1);
    }));
    ASSERT_TRUE(EndedWell(made)) << made;
}

// Two processes of two threads each saving one file at once, each save in turn sweeping for what
// others left: none is taken for left over while its maker holds it, so every save succeeds, and
// the file is whole at the end with nothing beside it.
TEST(SaveTextFileEnd, ConcurrentSavesOfOneFileAllSucceed) {
    Folders folders;
    for (const std::string& folder : folders.all())
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(folder + (unnamed ? " unnamed" : " named"));
            const std::string path = folder + "DefCal.cal";
            pid_t pids[2];
            for (pid_t& pid : pids)
                pid = Child(unnamed, [&] {
                    std::atomic<int> failed{0};
                    std::vector<std::thread> threads;
                    for (int t = 0; t < 2; ++t)
                        threads.emplace_back([&, t] {
                            for (int i = 0; i < 100; ++i)
                                if (const std::string e = SaveTextFile(path, Text(i + t)).error; !e.empty()) {
                                    std::fprintf(stderr, "%s\n", e.c_str());
                                    ++failed;
                                }
                        });
                    for (std::thread& t : threads) t.join();
                    ::_exit(failed == 0 ? 0 : 1);
                });
            for (const pid_t pid : pids) {
                const int status = Reap(pid);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed or the child ended so: " << status;
            }
            const std::string text = Read(path);
            EXPECT_TRUE(Whole(text)) << text.size();
            EXPECT_EQ(Entries(folder), std::vector<std::string>{"DefCal.cal"});
            fs::remove(path);
        }
}

// Children saving one file over and over, killed after a few milliseconds by SIGTERM or SIGKILL: the
// file is whole after each, and whatever the end left beside it (only possible in the instant of
// the rename where unnamed files are made) the next save removes.
TEST(SaveTextFileEnd, AKilledSaveLeavesTheFileWholeAndNothingAfterTheNextSave) {
    Folders folders;
    std::mt19937 rng(52);
    for (const std::string& folder : folders.all())
        for (const bool unnamed : {true, false})
            for (const int signal : {SIGTERM, SIGKILL}) {
                SCOPED_TRACE(folder + (unnamed ? " unnamed" : " named") + " signal " + std::to_string(signal));
                const std::string path = folder + "DefCal.cal";
                ASSERT_EQ(SaveTextFile(path, Text(0)).error, "");
                int leftBeside = 0;
                for (int round = 0; round < 10; ++round) {
                    const pid_t pid = Child(unnamed, [&] {
                        for (int i = 0;; ++i) SaveTextFile(path, Text(i));
                    });
                    ::usleep(1000 + rng() % 4000);
                    ::kill(pid, signal);
                    const int status = Reap(pid);
                    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not run: " << status;
                    const std::string text = Read(path);
                    EXPECT_TRUE(Whole(text)) << text.size();
                    leftBeside += static_cast<int>(Entries(folder).size()) - 1;
                    ASSERT_EQ(SaveTextFile(path, Text(0)).error, "");
                    ASSERT_EQ(Entries(folder), std::vector<std::string>{"DefCal.cal"});
                }
                std::cout << folder << (unnamed ? " unnamed" : " named") << " signal " << signal << ": " << leftBeside
                          << " of 10 ends left a file beside until the next save\n";
                fs::remove(path);
            }
}

// A process that ends through exit() or quick_exit() while four threads save: each file whole,
// nothing beside, at once.
TEST(SaveTextFileEnd, AnExitWhileThreadsSaveLeavesNothingBeside) {
    Folders folders;
    std::mt19937 rng(7);
    for (const std::string& folder : folders.all())
        for (const bool unnamed : {true, false})
            for (const bool quick : {false, true}) {
                SCOPED_TRACE(folder + (unnamed ? " unnamed" : " named") + (quick ? " quick_exit" : " exit"));
                for (int round = 0; round < 5; ++round) {
                    const int wait = 2000 + static_cast<int>(rng() % 8000);
                    const pid_t pid = Child(unnamed, [&] {
                        for (int t = 0; t < 4; ++t)
                            std::thread([&folder, t] {
                                const std::string path = folder + "cal" + std::to_string(t) + ".cal";
                                for (int i = 0;; ++i) SaveTextFile(path, Text(i));
                            }).detach();
                        ::usleep(wait);
                        if (quick) std::quick_exit(0);
                        std::exit(0);
                    });
                    const int status = Reap(pid);
                    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended so: " << status;
                    std::vector<std::string> want;
                    for (const std::string& name : Entries(folder)) {
                        if (name.rfind("cal", 0) != 0) continue;
                        want.push_back(name);
                        const std::string text = Read(folder + name);
                        EXPECT_TRUE(Whole(text)) << name << " " << text.size();
                    }
                    ASSERT_EQ(Entries(folder), want);
                }
                for (const std::string& name : Entries(folder)) fs::remove(folder + name);
            }
}

// exit() or quick_exit() from a signal handler that interrupted a save as it gave its temporary file
// a name (SIGSYS, raised by that very call): the process ends with the handler's status, and
// leaves nothing beside the file.
TEST(SaveTextFileEnd, AnExitFromASignalHandlerAmidASaveEnds) {
    Folders folders;
    for (const std::string& folder : folders.all())
        for (const bool quick : {false, true}) {
            SCOPED_TRACE(folder + (quick ? " quick_exit" : " exit"));
            const std::vector<std::string> before = Entries(folder);
            const pid_t pid = Child(false, [&] {
                struct sigaction act {};
                act.sa_handler = quick ? +[](int) { std::quick_exit(6); } : +[](int) { std::exit(6); };
                if (::sigaction(SIGSYS, &act, nullptr) != 0 || !AnswerCalls(__NR_openat, 2, O_EXCL, SECCOMP_RET_TRAP)) ::_exit(3);
                SaveTextFile(folder + "cal.cal", Text(0));
                ::_exit(4);
            });
            const int status = Reap(pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 6) << "the child ended so: " << status;
            EXPECT_EQ(Entries(folder), before);
        }
}

// Two processes saving one file of two names (so that each writes the file itself) at once, a
// long text and a short one, take turns: a reader taking the file's lock as saves do never meets a
// mix of the two, every save succeeds and the file holds one whole text at the end.
TEST(SaveTextFileEnd, InPlaceSavesOfOneFileTakeTurns) {
    Folders folders;
    const std::string texts[] = {std::string(200000, 'a'), std::string(1000, 'b')};
    const auto whole = [&](const std::string& t) { return t == texts[0] || t == texts[1]; };
    for (const std::string& folder : folders.all()) {
        SCOPED_TRACE(folder);
        const std::string names[] = {folder + "first.s2p", folder + "second.s2p"};
        ASSERT_EQ(SaveTextFile(names[0], texts[1]).error, "");
        fs::create_hard_link(names[0], names[1]);
        std::vector<pid_t> pids;
        for (int i = 0; i < 2; ++i)
            pids.push_back(Child(true, [&, i] {
                for (int round = 0; round < 40; ++round)
                    if (!SaveTextFile(names[i], texts[i]).error.empty()) ::_exit(1);
            }));
        // What a reader taking the file's lock meets.
        const auto read = [&] {
            const int fd = ::open(names[0].c_str(), O_RDONLY | O_CLOEXEC);
            ::flock(fd, LOCK_SH);
            std::string seen(300000, '\0');
            size_t got = 0;
            ssize_t n = 0;
            while (got < seen.size() && (n = ::read(fd, seen.data() + got, seen.size() - got)) > 0) got += static_cast<size_t>(n);
            ::close(fd);
            seen.resize(got);
            return seen;
        };
        int mixed = 0, reads = 0;
        const auto statuses = ReapAll(pids, [&] {
            ++reads;
            mixed += !whole(read());
            ::usleep(100); // the savers' turn: shared locks taken back to back could keep them waiting
        });
        for (const int status : statuses) EXPECT_TRUE(EndedWell(status)) << "a save failed or the child ended so: " << status;
        EXPECT_EQ(mixed, 0) << "of " << reads << " reads under the lock";
        EXPECT_TRUE(whole(Read(names[0]))) << Read(names[0]).size();
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"first.s2p", "second.s2p"}));
        for (const std::string& name : names) fs::remove(name);
    }
}

// An in-place write that fails once the file's room is reserved (its writes refused here) leaves
// the old text and the old length: no byte that is not text is seen meanwhile, nor left.
TEST(SaveTextFileEnd, AnInPlaceWriteThatFailsLeavesTheOldTextAlone) {
    Folders folders;
    for (const std::string& folder : folders.all()) {
        SCOPED_TRACE(folder);
        const std::string first = folder + "first.s2p", second = folder + "second.s2p";
        ASSERT_EQ(SaveTextFile(first, "old").error, "");
        fs::create_hard_link(first, second);
        const int status = Reap(Child(true, [&] {
            if (!AnswerCalls(__NR_write, 2, 0xFFFFFFFF, SECCOMP_RET_ERRNO | EIO)) ::_exit(3);
            ::_exit(SaveTextFile(first, std::string(100000, 'x')).error == first + ": Input/output error" ? 0 : 1);
        }));
        EXPECT_TRUE(EndedWell(status)) << "the save did not fail so, or the child ended so: " << status;
        const std::string left = Read(second);
        EXPECT_TRUE(left == "old") << left.size() << " bytes, " << std::count(left.begin(), left.end(), '\0') << " of them NUL";
        for (const std::string& name : {first, second}) fs::remove(name);
    }
}

// Set in a child: runs before each write of the process to a regular file, given its descriptor.
void (*beforeFileWrite)(int fd) = nullptr;

// Set in a child: runs before the process cuts a file (ftruncate), and where a test has it so
// (test::beforeUnlinkat) before it removes a name.
void (*beforeCut)() = nullptr;

// Set in a child: every fallocate of the process fails with this reason (0: none), as on a full
// disk; where `fallocateKeepsHalf`, after reserving the first half of the room asked for, as ext4
// and XFS keep what they reserved before the disk was full (most file systems keep nothing).
int fallocateRefusal = 0;
bool fallocateKeepsHalf = false;

// A text longer than the process's file size limit, SIGXFSZ at its default action: refused before
// anything is written, either way (one name, renamed over; two names, written itself), over a
// longer old text and a shorter one. And a limit lowered during the save, just before its first
// write (as prlimit from another process may): that write fails. The process goes on and says
// "File too large", the file keeps its whole old text, nothing is left beside.
TEST(SaveTextFileEnd, TheFileSizeLimitRefusesALongerTextAndNeverEndsTheProcess) {
    Folders folders;
    const struct {
        bool twoNames;
        size_t oldSize, newSize;
        bool lowerAtWrite;
    } cases[] = {{false, 10000, 6000, false}, {false, 100, 10000, false}, {true, 10000, 6000, false},
                 {true, 100, 10000, false},   {false, 100, 3000, true},   {true, 100, 3000, true}};
    for (const std::string& folder : folders.all())
        for (const auto& c : cases) {
            SCOPED_TRACE(folder + (c.twoNames ? " two names " : " one name ") + std::to_string(c.oldSize) + " -> " +
                         std::to_string(c.newSize) + (c.lowerAtWrite ? " lowered at the write" : ""));
            const std::string path = folder + "limited.cal", old(c.oldSize, 'o');
            ASSERT_EQ(SaveTextFile(path, old).error, "");
            if (c.twoNames) fs::create_hard_link(path, folder + "second.cal");
            const int status = Reap(Child(true, [&] {
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore); // a signal's end leaves no core beside the tests
                std::signal(SIGXFSZ, SIG_DFL);
                if (c.lowerAtWrite)
                    beforeFileWrite = [](int) {
                        beforeFileWrite = nullptr;
                        rlimit r{};
                        ::getrlimit(RLIMIT_FSIZE, &r);
                        r.rlim_cur = 0;
                        ::setrlimit(RLIMIT_FSIZE, &r);
                    };
                else {
                    rlimit r{};
                    ::getrlimit(RLIMIT_FSIZE, &r);
                    r.rlim_cur = 4096;
                    ::setrlimit(RLIMIT_FSIZE, &r);
                }
                ::_exit(SaveTextFile(path, std::string(c.newSize, 'n')).error == path + ": File too large" ? 0 : 1);
            }));
            EXPECT_TRUE(EndedWell(status)) << "the save said otherwise, or the child ended so: " << status;
            const std::string left = Read(path);
            EXPECT_TRUE(left == old) << left.size() << " bytes, " << std::count(left.begin(), left.end(), 'n') << " of them new";
            EXPECT_EQ(Entries(folder), c.twoNames ? (std::vector<std::string>{"limited.cal", "second.cal"})
                                                  : std::vector<std::string>{"limited.cal"});
            for (const std::string& name : Entries(folder)) fs::remove(folder + name);
        }
    // The log, appended to, meets the limit too: the append fails, the process goes on.
    const std::string log = folders.shm + "limited.log";
    const int status = Reap(Child(true, [&] {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(AppendTextFile(log, std::string(10000, 'n')).error == log + ": File too large" ? 0 : 1);
    }));
    EXPECT_TRUE(EndedWell(status)) << "the append said otherwise, or the child ended so: " << status;
    fs::remove(log);
}

// The process's file size limit lowered to 3 bytes past the end of the file `fd`, as prlimit from
// another process may lower it: a write there stops after 3 bytes.
void LimitJustPastTheEnd(int fd) {
    struct stat st {};
    rlimit r{};
    ::fstat(fd, &st);
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = static_cast<rlim_t>(st.st_size) + 3;
    ::setrlimit(RLIMIT_FSIZE, &r);
}

// A log of 4,090 bytes and an entry that ends past it: a file's last whole entry, and the next.
const std::string kLogBefore = std::string(4088, 'l') + "\r\n";
const std::string kEntry = "Shut down. Sweep Off. 04/03/2026    09:08:07\r\n";
// What another program appends to a log, without its lock, as `echo ... >> log` does.
const std::string kOtherLine = "a line another program appended\n";

// The log under a file size limit of 4,096 bytes that the next entry would pass, SIGXFSZ at its
// default action, by root and by an ordinary user: the append says "File too large", the process
// goes on, and the log is as it was; a log not there before is not left. Also where the limit is
// lowered during the append, just past the end (as prlimit from another process may), so that the
// write stops part way: what it wrote stays (it cannot be told that nothing came after it), and
// an entry that fits goes on after it on a line of its own; where the log may not be read by its
// writer (written only), the unfinished line cannot be seen, and the entry follows it.
TEST(AppendTextFileEnd, AnEntryPastTheFileSizeLimitIsLeftOutWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    Folders folders;
    const struct {
        const char* what;
        bool there, lowerAtWrite;
        mode_t mode;
    } cases[] = {{"an entry past the limit", true, false, 0644},
                 {"a new log past the limit", false, false, 0644},
                 {"the limit lowered during the append", true, true, 0644},
                 {"the limit lowered during the append, the log written only", true, true, 0200}};
    for (const bool byRoot : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byRoot ? ", root" : ", an ordinary user"));
            const std::string log = folders.shm + "0042-log.txt";
            if (c.there) {
                ASSERT_EQ(SaveTextFile(log, kLogBefore).error, "");
                ASSERT_EQ(::chown(log.c_str(), test::OrdinaryUser::kId, test::OrdinaryUser::kId), 0);
                ASSERT_EQ(::chmod(log.c_str(), c.mode), 0);
            }
            ASSERT_EQ(::chmod(folders.shm.c_str(), 0777), 0);
            const int status = Reap(Child(true, [&] {
                if (!byRoot) BecomeUser(test::OrdinaryUser::kId);
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore); // a signal's end leaves no core beside the tests
                std::signal(SIGXFSZ, SIG_DFL);
                rlimit r{};
                ::getrlimit(RLIMIT_FSIZE, &r);
                const rlim_t unlimited = r.rlim_cur;
                if (c.lowerAtWrite)
                    beforeFileWrite = [](int fd) {
                        beforeFileWrite = nullptr;
                        LimitJustPastTheEnd(fd);
                    };
                else {
                    r.rlim_cur = c.there ? 4096 : 10;
                    ::setrlimit(RLIMIT_FSIZE, &r);
                }
                if (AppendTextFile(log, kEntry).error != log + ": File too large") ::_exit(1);
                r.rlim_cur = unlimited;
                ::setrlimit(RLIMIT_FSIZE, &r);
                ::_exit(!c.there || AppendTextFile(log, "next\r\n").error.empty() ? 0 : 2);
            }));
            EXPECT_TRUE(EndedWell(status)) << "the append said otherwise, or the child ended so: " << status;
            // Root reads any file: only the ordinary user cannot read the log written only.
            const std::string part = !c.lowerAtWrite ? "" : byRoot || c.mode & 0400 ? "Shu\r\n" : "Shu";
            if (c.there) {
                EXPECT_EQ(Read(log), kLogBefore + part + "next\r\n");
            } else {
                EXPECT_FALSE(fs::exists(log));
            }
            for (const std::string& name : Entries(folders.shm)) fs::remove(folders.shm + name);
        }
}

// The log on a full disk (a small file system of the test's own, filled up): the entry says the
// disk is full and is left out whole, the log as it was; a log not there before is not left. By
// root and by an ordinary user, each in a child with a mount of its own.
TEST(AppendTextFileEnd, AnEntryOnAFullDiskIsLeftOutWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    test::TempDocs docs;
    const std::string disk = docs.path() + "disk";
    fs::create_directory(disk);
    constexpr int kCannotMount = 5;
    for (const bool byRoot : {true, false}) {
        SCOPED_TRACE(byRoot ? "root" : "an ordinary user");
        const int status = Reap(Child(true, [&] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tambrel-full", disk.c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0)
                ::_exit(kCannotMount);
            const std::string log = disk + "/0042-log.txt", fresh = disk + "/0043-log.txt";
            if (!SaveTextFile(log, kLogBefore).error.empty() ||
                ::chown(log.c_str(), test::OrdinaryUser::kId, test::OrdinaryUser::kId) != 0)
                ::_exit(3);
            test::FillDisk(disk + "/filler");
            if (!byRoot) BecomeUser(test::OrdinaryUser::kId);
            bool whole = true;
            for (const std::string& path : {log, fresh}) {
                const std::string error = AppendTextFile(path, kEntry).error;
                if (error != path + ": No space left on device") {
                    std::fprintf(stderr, "%s: said \"%s\"\n", path.c_str(), error.c_str());
                    whole = false;
                }
            }
            std::string text, error;
            if (!ReadTextFile(log, text, error) || text != kLogBefore) {
                std::fprintf(stderr, "the log is %zu bytes, ending \"%s\"\n", text.size(),
                             text.substr(text.size() - std::min<size_t>(text.size(), 12)).c_str());
                whole = false;
            }
            if (fs::exists(fresh)) {
                std::fprintf(stderr, "the new log was left\n");
                whole = false;
            }
            ::_exit(whole ? 0 : 1);
        }));
        if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "a file system cannot be mounted here";
        EXPECT_TRUE(EndedWell(status)) << "the append wrote part of the entry, or the child ended so: " << status;
    }
}

// Appends of one file take turns under its lock: while one whose write stopped part way (the file
// size limit lowered just past the end, then a pause before its next write fails) has the file,
// another process's appends wait, so that none of theirs is split or follows a part of the failed
// one on its line. The failed appends leave their parts (nothing is cut: it cannot be told that
// nothing came after them), each an unfinished line that the next entry does not continue: the log
// holds the other process's entries whole, each a line of its own, and beside them only the starts
// of the failing process's entry, one for each of its appends.
TEST(AppendTextFileEnd, AppendsOfOneFileTakeTurnsSoThatAFailedOneSplitsNoOther) {
    Folders folders;
    const std::string log = folders.shm + "0042-log.txt", good = "a whole entry of the other process",
                      failing = "the failing process's entry";
    // There before: a log made by a failed append would not be left (AppendTextFile).
    ASSERT_EQ(SaveTextFile(log, kLogBefore).error, "");
    constexpr int kRounds = 60;
    const pid_t failer = Child(true, [&] {
        for (int i = 0; i < kRounds; ++i) {
            static bool first;
            first = true;
            beforeFileWrite = [](int fd) {
                if (first) { // the first write: it stops 3 bytes on
                    first = false;
                    LimitJustPastTheEnd(fd);
                } else { // the next, which fails: the other process's turn, were it let in
                    beforeFileWrite = nullptr;
                    ::usleep(3000);
                }
            };
            rlimit was{};
            ::getrlimit(RLIMIT_FSIZE, &was);
            if (AppendTextFile(log, failing + "\r\n").error != log + ": File too large") ::_exit(1);
            ::setrlimit(RLIMIT_FSIZE, &was);
        }
        ::_exit(0);
    });
    const pid_t other = Child(true, [&] {
        for (int i = 0; i < kRounds; ++i)
            if (!AppendTextFile(log, good + "\r\n").error.empty()) ::_exit(1);
        ::_exit(0);
    });
    for (const int status : ReapAll({failer, other}, [] { ::usleep(1000); }))
        EXPECT_TRUE(EndedWell(status)) << "an append said otherwise, or the child ended so: " << status;
    const std::string text = Read(log);
    ASSERT_EQ(text.substr(0, kLogBefore.size()), kLogBefore);
    int whole = 0, parts = 0;
    for (size_t at = kLogBefore.size(); at < text.size();) {
        const size_t end = std::min(text.find("\r\n", at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line == good) {
            ++whole;
        } else {
            ++parts;
            EXPECT_TRUE(!line.empty() && line.size() < failing.size() && failing.compare(0, line.size(), line) == 0)
                << "a line that is neither: \"" << line << "\"";
        }
    }
    EXPECT_EQ(whole, kRounds);
    EXPECT_EQ(parts, kRounds);
}

// What another program appends to the log without taking its lock (as a shell's `>>` does) while
// an append fails is never cut, nor the log removed with it: the other program appends at the
// moment a cut would come (just before the file is cut or removed), or, where none comes, once
// the failed append is over. Whether the write stops part way (the limit lowered just past the
// end) or the room is refused (the disk full) before anything is written; for a log there before,
// and for one the failed append made (by its name, where no unnamed files are made). The failed
// append's part stays; the next entry starts on a line of its own after the other's line.
TEST(AppendTextFileEnd, AFailedAppendCutsNothingAnotherProgramAppended) {
    Folders folders;
    const std::string log = folders.shm + "0042-log.txt";
    static std::string otherLog;
    otherLog = log;
    const struct {
        const char* what;
        bool there, refused; // the log there before; its room refused, else the write stopped part way
    } cases[] = {{"the write stopped part way", true, false},
                 {"the room refused", true, true},
                 {"a new log, the write stopped part way", false, false},
                 {"a new log, the room refused", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.there) {
            ASSERT_EQ(SaveTextFile(log, kLogBefore).error, "");
        }
        const int status = Reap(Child(c.there, [&] {
            static bool appended;
            appended = false;
            // The other program: a process of its own, under no lowered limit, appending a line.
            static const auto otherAppends = [] {
                if (appended) return;
                appended = true;
                const pid_t pid = ::fork();
                if (pid == 0) {
                    rlimit r{};
                    ::getrlimit(RLIMIT_FSIZE, &r);
                    r.rlim_cur = r.rlim_max;
                    ::setrlimit(RLIMIT_FSIZE, &r);
                    const int fd = ::open(otherLog.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
                    const bool wrote = fd >= 0 && ::write(fd, kOtherLine.data(), kOtherLine.size()) == ssize_t(kOtherLine.size());
                    ::_exit(wrote ? 0 : 1);
                }
                int status = 0;
                if (::waitpid(pid, &status, 0) != pid || !EndedWell(status)) ::_exit(4);
            };
            beforeCut = otherAppends;
            static std::function<void(int, const char*, int)> removing = [](int, const char*, int) { beforeCut(); };
            test::beforeUnlinkat = &removing;
            rlimit was{};
            ::getrlimit(RLIMIT_FSIZE, &was);
            if (c.refused)
                fallocateRefusal = ENOSPC;
            else
                beforeFileWrite = [](int fd) {
                    beforeFileWrite = nullptr;
                    LimitJustPastTheEnd(fd);
                };
            const std::string said = AppendTextFile(log, kEntry).error;
            if (said != log + (c.refused ? ": No space left on device" : ": File too large")) {
                std::fprintf(stderr, "the append said \"%s\"\n", said.c_str());
                ::_exit(1);
            }
            fallocateRefusal = 0;
            ::setrlimit(RLIMIT_FSIZE, &was);
            otherAppends(); // where no cut came
            test::beforeUnlinkat = nullptr;
            beforeCut = nullptr;
            ::_exit(AppendTextFile(log, "next\r\n").error.empty() ? 0 : 2);
        }));
        EXPECT_TRUE(EndedWell(status)) << "the append said otherwise, or the child ended so: " << status;
        EXPECT_EQ(Read(log), (c.there ? kLogBefore : "") + (c.refused ? "" : "Shu") + kOtherLine + "next\r\n");
        for (const std::string& name : Entries(folders.shm)) fs::remove(folders.shm + name);
    }
}

// A name that another program keeps on a fresh file it holds locked (made, locked, renamed over
// the name, the one before let go, every 100 ms): each file the append opens and waits for is
// replaced before its lock comes free. The append waits 5 s in all for a lock, then says the log
// is in use, and writes nothing: not 5 s for each file it meets. Run in a child, bounded well
// below what a wait for each file would take.
TEST(AppendTextFileEnd, TheWaitForALockIsBoundedWhateverFilesTheNameMeets) {
    Folders folders;
    const std::string log = folders.shm + "0042-log.txt", fresh = folders.shm + "fresh.txt";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t swapper = Child(true, [&] {
        EndWithTheTest();
        int held = -1;
        for (;;) {
            const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::rename(fresh.c_str(), log.c_str()) != 0) ::_exit(1);
            if (held < 0) {
                ::close(ready[0]);
                ::close(ready[1]);
            } else {
                ::close(held);
            }
            held = fd;
            ::usleep(100000);
        }
    });
    ::close(ready[1]);
    char ignored;
    ASSERT_EQ(::read(ready[0], &ignored, 1), 0); // the name is on a held file (or the swapper ended)
    ::close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    const int status = Reap(Child(true, [&] {
        const std::string said = AppendTextFile(log, kEntry).error;
        if (said == log + ": is in use by another program") ::_exit(0);
        std::fprintf(stderr, "the append said \"%s\"\n", said.c_str());
        ::_exit(1);
    }), 20);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ::kill(swapper, SIGKILL);
    const int swapped = Reap(swapper);
    EXPECT_TRUE(WIFSIGNALED(swapped)) << "the swapper could not run: " << swapped;
    EXPECT_TRUE(EndedWell(status)) << "the append said otherwise, or the child ended so: " << status;
    // The wait's 5 s, and slack for a slow machine.
    EXPECT_LT(took.count(), 10000) << "the append took " << took.count() << " ms";
    EXPECT_EQ(Read(log), "");
}

// The time a file's modification time is set to before a refused write: 2001-01-01, a fraction on.
const timespec kThen = {978307200, 123456789};

void SetTimesBack(const std::string& path) {
    const timespec times[2] = {kThen, kThen};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// On a full disk (a small file system of the test's own, filled up), a save of a file written in
// place (it has two names, as a print over a PDF file whose group cannot be kept is written too)
// and an append to the log are refused, and each file is left as it was: its text, and its
// modification time, which tools that go by it (make, backups) would take for a change.
TEST(SaveTextFileEnd, AWriteRefusedOnAFullDiskLeavesTheFilesTime) {
    const std::string disk = test::SmallDiskFolder();
    if (disk.empty()) return test::RunOnSmallDisk(256 * 1024);
    const std::string report = disk + "report.pdf", second = disk + "second.pdf", log = disk + "0042-log.txt";
    ASSERT_EQ(SaveTextFile(report, "old").error, "");
    fs::create_hard_link(report, second);
    ASSERT_EQ(SaveTextFile(log, kLogBefore).error, "");
    SetTimesBack(report);
    SetTimesBack(log);
    test::FillDisk(disk + "filler");
    EXPECT_EQ(SaveTextFile(report, std::string(100000, 'n')).error, report + ": No space left on device");
    EXPECT_EQ(AppendTextFile(log, std::string(200000, 'e') + "\r\n").error, log + ": No space left on device");
    EXPECT_EQ(Read(second), "old");
    EXPECT_EQ(Read(log), kLogBefore);
    for (const std::string& path : {report, log}) {
        SCOPED_TRACE(path);
        const struct stat is = Status(path);
        EXPECT_TRUE(SameTime(is.st_mtim, kThen)) << "modified at " << is.st_mtim.tv_sec << "." << is.st_mtim.tv_nsec;
    }
}

// A reservation refused as ext4 and XFS refuse one on a full disk: they set the file's
// modification time as they begin, and keep what they reserved before the disk was full (done here
// by reserving the first half of the room, which sets the time, then refusing). A save written in
// place and an append are refused, the file keeps its text, and what the refusal changed is put
// back where the writer may: a writer who may set the time back (root, the file's owner) does, and
// a save frees the room kept, setting the time back after. Another user, allowed to write the file
// but not to set its time, leaves the time the file system set; a save then frees the room (the
// time has moved already). An append never cuts the log: the room stays for its next entries.
TEST(SaveTextFileEnd, ARefusedReservationLeavesTheFilesTimeWhereTheWriterMaySetItBack) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    Folders folders;
    fs::permissions(folders.docs.path(), fs::perms::all);
    constexpr uid_t kOrdinary = test::OrdinaryUser::kId;
    const struct {
        const char* what;
        bool append;
        uid_t writer, owner;
        bool timeKept, freed;
    } cases[] = {{"a save by root", false, 0, kSecondUser, true, true},
                 {"a save by the file's owner", false, kOrdinary, kOrdinary, true, true},
                 {"a save by another user", false, kOrdinary, kSecondUser, false, true},
                 {"an append by the log's owner", true, kOrdinary, kOrdinary, true, false},
                 {"an append by another user", true, kOrdinary, kSecondUser, false, false}};
    for (const std::string& folder : folders.all())
        for (const auto& c : cases) {
            SCOPED_TRACE(folder + ": " + c.what);
            const std::string path = folder + (c.append ? "0042-log.txt" : "report.pdf");
            ASSERT_EQ(SaveTextFile(path, "old").error, "");
            if (!c.append) fs::create_hard_link(path, folder + "second.pdf");
            ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
            SetTimesBack(path);
            const struct stat was = Status(path);
            const int status = Reap(Child(true, [&] {
                if (c.writer != 0) BecomeUser(c.writer);
                fallocateRefusal = ENOSPC;
                fallocateKeepsHalf = true;
                const std::string text(100000, 'n');
                const std::string said =
                    c.append ? AppendTextFile(path, text + "\r\n").error : SaveTextFile(path, text).error;
                if (said == path + ": No space left on device") ::_exit(0);
                std::fprintf(stderr, "the write said \"%s\"\n", said.c_str());
                ::_exit(1);
            }));
            EXPECT_TRUE(EndedWell(status)) << "the write said otherwise, or the child ended so: " << status;
            const struct stat is = Status(path);
            EXPECT_EQ(Read(path), "old");
            EXPECT_EQ(is.st_size, was.st_size);
            EXPECT_EQ(SameTime(is.st_mtim, kThen), c.timeKept)
                << "modified at " << is.st_mtim.tv_sec << "." << is.st_mtim.tv_nsec;
            if (c.freed) {
                EXPECT_EQ(is.st_blocks, was.st_blocks);
            } else {
                EXPECT_GT(is.st_blocks, was.st_blocks);
            }
            for (const std::string& name : Entries(folder)) fs::remove(folder + name);
        }
}

// Children forked while a thread saves (with unnamed temporaries and with named ones, whose list
// has a lock) end through exit(), or save a file of their own and end through _exit(), as any
// process does: none waits for a lock its parent's thread held at the fork. A child still for
// seconds, or running 10 s (a save takes milliseconds), counts as hung.
TEST(SaveTextFileEnd, ChildrenForkedWhileAThreadSavesEndAndSave) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's allocator keeps its locks through a fork: a child forked while a "
                    "thread allocates waits for it for ever, whatever the save does";
#endif
    Folders folders;
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        const pid_t pid = Child(unnamed, [&] {
            std::atomic<bool> stop{false};
            Text(0); // made before the thread starts: a child forked while it is made would wait for it
            std::thread saver([&] {
                for (int i = 0; !stop; ++i) SaveTextFile(folders.shm + "parent.cal", Text(i));
            });
            int code = 0;
            for (int i = 0; i < 120 && code == 0; ++i) {
                const pid_t child = ::fork();
                if (child == 0) {
                    if (i % 2) std::exit(0);
                    ::_exit(SaveTextFile(folders.shm + "child.cal", Text(i)).error.empty() ? 0 : 1);
                }
                const int status = Reap(child, 10);
                code = WIFSIGNALED(status) ? 2 : EndedWell(status) ? 0 : 1;
            }
            stop = true;
            saver.join();
            ::_exit(code);
        });
        const int status = Reap(pid, 60);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_NE(WEXITSTATUS(status), 2) << "a child hung";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a child's save failed";
        EXPECT_EQ(Entries(folders.shm), (std::vector<std::string>{"child.cal", "parent.cal"}));
        for (const std::string& name : Entries(folders.shm)) fs::remove(folders.shm + name);
    }
}

// A link in a sticky folder that anyone may write (the temporary folder, a shared one) is
// followed only where it is the saving user's or the folder owner's, by the save's own rule
// whatever the machine's setting: another user's link there is refused, saying so, the link and the file it
// names left as they were, nothing made beside. Root saving such a link to a file of a folder only
// root may enter; an ordinary user saving a second user's link to the saver's own file. Other
// links are written through.
TEST(SaveTextFileUsers, ALinkAnotherUserPutInASharedFolderIsFollowedOnlyWhereItIsTheWritersOrTheFolderOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    const PrivateFolders p;
    const test::TempDocs& docs = p.docs;
    const std::string &closed = p.closed, &own = p.own;
    constexpr uid_t kOrdinary = test::OrdinaryUser::kId;
    int n = 0;
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.what);
        const std::string folder = docs.path() + "shared" + std::to_string(++n) + "/", link = folder + "report.s2p",
                          file = (c.byRoot ? closed : own) + "/file" + std::to_string(n) + ".s2p";
        ASSERT_EQ(SaveTextFile(file, "old").error, "");
        if (!c.byRoot) {
            ASSERT_EQ(::chown(file.c_str(), kOrdinary, kOrdinary), 0);
        }
        MakeSharedLink(c, folder, "report.s2p", file);
        if (HasFatalFailure()) return;
        const ino_t was = Status(file).st_ino;
        {
            std::optional<test::OrdinaryUser> user;
            if (!c.byRoot) user.emplace();
            EXPECT_EQ(SaveTextFile(link, "new").error, c.followed ? "" : link + kForeignLink);
            // The log's appends walk the same way.
            EXPECT_EQ(AppendTextFile(link, "+").error, c.followed ? "" : link + kForeignLink);
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(Read(file), c.followed ? "new+" : "old");
        if (!c.followed) {
            EXPECT_EQ(Status(file).st_ino, was);
        }
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"report.s2p"});
    }
}

// The same rule holds for every link met on the way to the file, not only for its own name: a
// link to a folder of the path, reached directly, within the text of another link, before "..",
// given with a closing slash, or beyond which the save is to make a folder. Refused, the save
// names the link and touches nothing behind it: the file keeps its text, no name is made there.
// The controls lead on as the file's own name does.
TEST(SaveTextFileUsers, AFolderLinkAnotherUserPutInASharedFolderIsFollowedOnlyWhereItIsTheWritersOrTheFolderOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    const PrivateFolders p;
    const test::TempDocs& docs = p.docs;
    const std::string &closed = p.closed, &own = p.own;
    constexpr uid_t kOrdinary = test::OrdinaryUser::kId;
    int n = 0;
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.what);
        const std::string tag = std::to_string(++n), folder = docs.path() + "shared" + tag + "/",
                          target = c.byRoot ? closed : own, victim = target + "/victim.txt", refused = folder + "evil" + kForeignLink;
        ASSERT_EQ(SaveTextFile(victim, "old").error, "");
        ASSERT_EQ(::chown(victim.c_str(), c.byRoot ? 0 : kOrdinary, c.byRoot ? 0 : kOrdinary), 0);
        MakeSharedLink(c, folder, "evil", target);
        if (HasFatalFailure()) return;
        // A link of root's own beside the shared folder (which is not sticky), whose text leads through the link.
        fs::create_symlink("shared" + tag + "/evil", docs.path() + "via" + tag);
        const std::string made = "made" + tag + ".txt", sub = "sub" + tag;
        const struct {
            std::string path;
            bool createFolder;
            std::string file, says; // the file written when followed, and what the save says then
        } ways[] = {{folder + "evil/victim.txt", false, "victim.txt", ""},
                    {docs.path() + "via" + tag + "/victim.txt", false, "victim.txt", ""},
                    {folder + "evil/../" + fs::path(target).filename().string() + "/victim.txt", false, "victim.txt", ""},
                    {folder + "evil/" + made, false, made, ""},
                    {folder + "evil/" + sub + "/" + made, true, sub + "/" + made, ""},
                    {folder + "evil/", false, "", target + ": is a folder, not a file"}};
        for (const auto& w : ways) {
            SCOPED_TRACE(w.path);
            std::optional<test::OrdinaryUser> user;
            if (!c.byRoot) user.emplace();
            EXPECT_EQ(SaveTextFile(w.path, "new " + w.path, w.createFolder).error, c.followed ? w.says : refused);
            if (!w.createFolder) {
                EXPECT_EQ(AppendTextFile(w.path, "+").error, c.followed ? w.says : refused);
            }
            user.reset();
            if (c.followed && !w.file.empty()) {
                EXPECT_EQ(Read(target + "/" + w.file), "new " + w.path + (w.createFolder ? "" : "+"));
            }
        }
        if (!c.followed) {
            EXPECT_EQ(Read(victim), "old");
            EXPECT_EQ(Status(victim).st_uid, c.byRoot ? 0u : kOrdinary);
            EXPECT_FALSE(fs::exists(target + "/" + made));
            EXPECT_FALSE(fs::exists(target + "/" + sub));
        }
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"evil"});
        EXPECT_TRUE(fs::is_symlink(folder + "evil"));
    }
}

// The documents folder and its "Cal kits" and "Support" are made by the same walk and rule as a
// save: where TAMBREL_DOCS_DIR, a missing folder above it, or HOME is another user's link in a
// shared folder, nothing is made behind the link and the folder is said not to be there, naming
// the link; the controls make them through their links.
TEST(DocsFolderUsers, NotMadeThroughALinkAnotherUserPutInASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    const PrivateFolders p;
    int n = 0;
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.what);
        const std::string folder = p.docs.path() + "shared" + std::to_string(++n) + "/", link = folder + "docs",
                          target = c.byRoot ? p.closed : p.own;
        MakeSharedLink(c, folder, "docs", target);
        if (HasFatalFailure()) return;
        const struct {
            std::string docsDir, home, made; // the variables set, and the folder made when followed
        } ways[] = {{link, "", "/Cal kits"},
                    {link + "/missing/GT58-72-61", "", "/missing/GT58-72-61/Support"},
                    {"", link, "/Documents/GT58-72-61/Cal kits"}};
        for (const auto& w : ways) {
            SCOPED_TRACE(w.docsDir + w.home);
            test::FreshHome fresh;
            if (!w.home.empty()) setenv("HOME", w.home.c_str(), 1);
            if (!w.docsDir.empty()) setenv("TAMBREL_DOCS_DIR", w.docsDir.c_str(), 1);
            std::string why;
            {
                std::optional<test::OrdinaryUser> user;
                if (!c.byRoot) user.emplace();
                EXPECT_EQ(EnsureDocsFolder(&why), c.followed);
            }
            EXPECT_EQ(why, c.followed ? "" : link + kForeignLink);
            EXPECT_EQ(fs::is_directory(target + w.made), c.followed);
            for (const std::string& name : Entries(target)) fs::remove_all(target + "/" + name);
        }
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// A file written in place (it has two names) whose lock another program holds, here a reader of
// another user holding a shared lock: the save waits a few seconds, then says the file is in use
// and the old text stays, whether root saves it or an ordinary user her own file. A lock let go
// within the wait is waited for, and the save done. Saver and holder run at once, each case in
// children of its own, bounded in time.
TEST(SaveTextFileUsers, AFileAnotherProgramKeepsLockedIsRefusedAfterAWhile) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    test::TempDocs docs;
    ASSERT_EQ(::chmod(docs.path().c_str(), 0755), 0);
    constexpr uid_t kOrdinary = test::OrdinaryUser::kId;
    const struct {
        const char* what;
        bool byRoot;
        int holdMs; // 0: until the test ends it
    } cases[] = {{"root", true, 0}, {"an ordinary user, her own file", false, 0}, {"root, a lock let go within the wait", true, 300}};
    std::vector<pid_t> holders, savers;
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        const std::string path = docs.path() + "held" + std::to_string(paths.size()) + ".cal";
        paths.push_back(path);
        ASSERT_EQ(SaveTextFile(path, "old").error, "");
        fs::create_hard_link(path, path + ".second");
        const uid_t owner = c.byRoot ? 0 : kOrdinary;
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        holders.push_back(Child(true, [&] {
            BecomeUser(kSecondUser);
            EndWithTheTest();
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
            ::close(ready[0]);
            ::close(ready[1]);
            if (c.holdMs) {
                ::usleep(static_cast<useconds_t>(c.holdMs) * 1000);
                ::_exit(0);
            }
            for (;;) ::pause();
        }));
        ::close(ready[1]);
        char ignored;
        ASSERT_EQ(::read(ready[0], &ignored, 1), 0); // the holder has the lock (or has ended)
        ::close(ready[0]);
        const std::string says = c.holdMs ? "" : path + ": is in use by another program";
        savers.push_back(Child(true, [&] {
            if (!c.byRoot) BecomeUser(kOrdinary);
            ::_exit(SaveTextFile(path, "new").error == says ? 0 : 1);
        }));
    }
    const std::vector<int> saved = ReapAll(savers, [] { ::usleep(1000); });
    for (const pid_t holder : holders) ::kill(holder, SIGKILL);
    ReapAll(holders, [] { ::usleep(1000); });
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_TRUE(EndedWell(saved[i])) << "the save said otherwise, or waited: " << saved[i];
        EXPECT_EQ(Read(paths[i]), cases[i].holdMs ? "new" : "old");
        EXPECT_EQ(Read(paths[i] + ".second"), Read(paths[i]));
    }
    EXPECT_EQ(Entries(docs.path()).size(), 2 * std::size(cases));
}

// Another user swaps a name in a shared folder (renameat2 with RENAME_EXCHANGE) between a file of
// his and a link of his to a root-owned set-user-ID file (made again should a save replace it),
// while root saves the name: no save leaves a file of root's or with a set-ID bit under either
// name, nor writes the link's file.
TEST(SaveTextFileUsers, ANameSwappedForALinkDuringASaveGivesNothingOfTheLinkedFile) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    Folders folders;
    const std::string closed = folders.shm + "closed/", shared = folders.shm + "shared/", tool = closed + "tool",
                      name = shared + "sweep.s2p", swap = shared + "swap.s2p";
    fs::create_directory(closed);
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(SaveTextFile(tool, "root's").error, "");
    ASSERT_EQ(::chmod(tool.c_str(), 04755), 0);
    const struct stat toolWas = Status(tool);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t swapper = Child(true, [&] {
        BecomeUser(kSecondUser);
        EndWithTheTest();
        if (SaveTextFile(name, "his").error != "" || ::symlink(tool.c_str(), swap.c_str()) != 0) ::_exit(1);
        ::close(ready[0]);
        ::close(ready[1]);
        for (;;) {
            ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
            // A save that put a file in the link's place: the link again.
            struct stat a {}, b {};
            if (::lstat(name.c_str(), &a) == 0 && ::lstat(swap.c_str(), &b) == 0 && S_ISREG(a.st_mode) && S_ISREG(b.st_mode) &&
                ::unlink(swap.c_str()) == 0)
                ::symlink(tool.c_str(), swap.c_str());
        }
    });
    ::close(ready[1]);
    char ignored;
    ASSERT_EQ(::read(ready[0], &ignored, 1), 0); // the swapper has set up (or ended)
    ::close(ready[0]);
    int saved = 0, taken = 0, writtenThrough = 0, saves = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end && saves < 3000) {
        ++saves;
        saved += SaveTextFile(name, "root's new text").error.empty();
        for (const std::string& n : {name, swap}) {
            struct stat st {};
            if (::lstat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == 0 || (st.st_mode & 06000) != 0))
                ++taken;
        }
        std::string text, error;
        writtenThrough += !ReadTextFile(tool, text, error) || text != "root's";
    }
    ::kill(swapper, SIGKILL);
    const int status = Reap(swapper);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the swapper could not run: " << status;
    EXPECT_GT(saved, 0);
    EXPECT_EQ(taken, 0) << "of " << saves << " saves";
    EXPECT_EQ(writtenThrough, 0) << "of " << saves << " saves";
    const struct stat toolIs = Status(tool);
    EXPECT_EQ(toolIs.st_ino, toolWas.st_ino);
    EXPECT_EQ(toolIs.st_mode, toolWas.st_mode);
    std::cout << saved << " of " << saves << " saves done while the name was swapped\n";
}

} // namespace

// Every cut of a file by this program passes here first, so that a test may act just before one
// (and every removal of a name, through test::beforeUnlinkat); every fallocate, so that a test may
// refuse it.
extern "C" int ftruncate(int fd, off_t length) {
    static const auto next = reinterpret_cast<int (*)(int, off_t)>(::dlsym(RTLD_NEXT, "ftruncate"));
    if (beforeCut) beforeCut();
    return next(fd, length);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
    static const auto next = reinterpret_cast<int (*)(int, int, off_t, off_t)>(::dlsym(RTLD_NEXT, "fallocate"));
    if (!fallocateRefusal) return next(fd, mode, offset, length);
    if (fallocateKeepsHalf) (void)next(fd, mode, offset, length / 2);
    errno = fallocateRefusal;
    return -1;
}

// Every write of this program passes here first, so that a test may act just before one.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(::dlsym(RTLD_NEXT, "write"));
    struct stat st {};
    if (beforeFileWrite && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) beforeFileWrite(fd);
    return next(fd, data, size);
}
