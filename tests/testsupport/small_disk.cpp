#include "testsupport/small_disk.h"

#include "testsupport/files.h"
#include "testsupport/hang_watch.h"
#include "testsupport/users.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace tam::test {

namespace {

const char* const kDiskVariable = "TAMBREL_TEST_SMALL_DISK";
// How the child says what it could not make, before it runs the test again.
constexpr int kNoNamespace = 77, kNoMount = 78;

} // namespace

std::string SmallDiskFolder() {
    const char* folder = std::getenv(kDiskVariable);
    return folder ? folder : "";
}

void RunOnSmallDisk(std::size_t bytes, int seconds) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The mount point, removed however the test ends (empty here: the disk is mounted in the
    // child's namespace only).
    const ScratchFolder mountPoint("disk");
    const std::string folder = mountPoint.str();
    // Everything the child needs is made before the fork: between the fork and the new program
    // only system calls are safe in a copy of a process with threads.
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string exe = "/proc/self/exe", marker = std::string(kDiskVariable) + "=" + folder + "/";
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind(std::string(kDiskVariable) + "=", 0) != 0) envp.push_back(*e);
    envp.push_back(const_cast<char*>(marker.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Mounts made in the namespace stay in it, and go with the child.
        if (OwnNamespaces(CLONE_NEWNS) != 0) ::_exit(kNoNamespace);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tambrel-small-disk", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            ::_exit(kNoMount);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0) << "fork: " << std::strerror(errno);
    const Waited w = WaitUnlessHung(pid, "the run on a small disk", {std::chrono::seconds(15), std::chrono::seconds(seconds)});
    const int status = w.status;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace)
        GTEST_SKIP() << "no file system of the test's own: neither a mount namespace nor a user namespace "
                        "to make one in can be made here";
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMount)
        GTEST_SKIP() << "no file system of the test's own: no tmpfs can be mounted in a mount namespace of "
                        "its own here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run on a small disk failed (" << (WIFSIGNALED(status) ? "signal " : "status ")
        << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status)) << "); its output is above" << (w.hung.empty() ? "" : ". ")
        << w.hung;
}

void FillDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    const std::string block(4096, 'f');
    // Whole blocks, then what room is left a byte at a time.
    for (size_t size = block.size(); size > 0;)
        if (::write(fd, block.data(), size) < 0) size /= 2;
    ::close(fd);
}

} // namespace tam::test
