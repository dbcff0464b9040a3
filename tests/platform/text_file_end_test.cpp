// Saves in processes that save one file at once, and in processes that end while they save:
// killed at any moment, or ending through exit() while other threads save. The file holds the old
// text or the new, and nothing stays beside it: on file systems that make unnamed files, and on
// those that do not (a child refused them below).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "platform/text_file.h"
#include "testsupport/fakes.h"

using namespace tam;
namespace fs = std::filesystem;

namespace {

// This process's file systems make no unnamed files from now on (O_TMPFILE answers "not
// supported"), as NFS, SMB and FAT do.
bool RefuseUnnamedFiles() {
#if defined(__x86_64__) || defined(__aarch64__)
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])), // the flags' low half
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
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

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Read(const std::string& path) {
    std::string text, error;
    EXPECT_TRUE(ReadTextFile(path, text, error)) << error;
    return text;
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

// The status of a child that ends by itself within 30 s (else it is killed and the test fails).
int Reap(pid_t pid) {
    int status = 0;
    for (int wait = 0; wait < 3000; ++wait) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "the child did not end";
    return status;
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

} // namespace
