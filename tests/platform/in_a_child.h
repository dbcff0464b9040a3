#pragma once
// A case run in a child process of its own, whose forks, stages and exit handlers are its own to
// install and to meet: `child` writes what it saw to the descriptor it is given, and ends the child
// itself (a return ends it with status 1).

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace tam::test {

struct ChildReport {
    std::string said; // all the child wrote
    int status = -1;  // its wait status
};

inline ChildReport InAChild(const std::function<void(int report)>& child) {
    ChildReport r;
    int report[2];
    if (pipe(report) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        child(report[1]);
        _exit(1);
    }
    close(report[1]);
    char buffer[4096];
    for (ssize_t n; pid > 0 && (n = read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            r.said.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(report[0]);
    if (pid > 0) waitpid(pid, &r.status, 0);
    return r;
}

} // namespace tam::test
