#pragma once
// A case run in a child process of its own, whose forks, stages and exit handlers are its own to
// install and to meet: `child` writes what it saw to the descriptor it is given, and ends the child
// itself (a return ends it with status 1). A child that hangs is ended (testsupport/hang_watch.h),
// and what the watch saw is said.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "testsupport/hang_watch.h"

namespace tam::test {

struct ChildReport {
    std::string said; // all the child wrote
    int status = -1;  // its wait status
    std::string hung; // "" unless it hung: then what the watch saw before it ended it
};

inline ChildReport InAChild(const std::function<void(int report)>& child, HangLimits limits = {}) {
    ChildReport r;
    int report[2];
    if (pipe(report) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own, where the watch finds what it starts, also once a parent of
        // theirs has ended; the same session, so that it has its share of the processor with the
        // processes beside it, no more.
        setpgid(0, 0);
        close(report[0]);
        child(report[1]);
        _exit(1);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return r;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    HangWatch watch(pid,
                    std::string("the child process of ") +
                        (test ? std::string(test->test_suite_name()) + "." + test->name() : "a test"),
                    limits);
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            r.said.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(report[0]);
    // Ended, but not reaped before the watch has stopped looking at its number.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    watch.Stop();
    waitpid(pid, &r.status, 0);
    r.hung = watch.Hung();
    if (!r.hung.empty())
        std::fprintf(stderr, "%s\n", r.hung.c_str());
    return r;
}

} // namespace tam::test
