#pragma once
// What a test can do depends on who runs it: what only root may do, said in one wording where a
// test cannot do it; and namespaces of a child's own (a mount namespace for a file system of its
// own, a network namespace for a network of its own), made by root and by an ordinary user alike.
// Header-only: the suites that link no library of the project's use it too.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace tam::test {

// Why a test that gives files to another user, or acts as one, is skipped where the run is not
// root's: one wording for that one cause.
inline constexpr char kNotRoot[] =
    "run as an ordinary user: only root may give files to another user or act as one";

namespace detail {

// Writes "<id> <id> 1" into the map `file` of the process's user namespace: whether it could.
inline bool MapToItself(const char* file, unsigned id) {
    char line[64], digits[24];
    size_t n = 0;
    do digits[n++] = static_cast<char>('0' + id % 10);
    while ((id /= 10) != 0);
    size_t at = 0;
    for (int twice = 0; twice < 2; ++twice) {
        for (size_t i = n; i > 0; --i) line[at++] = digits[i - 1];
        line[at++] = ' ';
    }
    line[at++] = '1';
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    const bool done = fd >= 0 && ::write(fd, line, at) == static_cast<ssize_t>(at);
    if (fd >= 0) ::close(fd);
    return done;
}

} // namespace detail

// Puts the calling process in new namespaces of `kinds` (CLONE_NEWNS, CLONE_NEWNET, ...). Where the
// process may not make them itself (an ordinary user, root in a container that forbids it), they
// are made together with a user namespace that maps the process's own user and group to
// themselves: it keeps its ids, and over its namespaces the capabilities that a new user namespace
// gives, until it runs another program (a mount, the loopback brought up, are made before). 0 when
// done, else the errno of the last attempt: the system lets no user namespace be made here either.
// Only system calls, nothing allocated: fit for a child forked from a process with threads.
inline int OwnNamespaces(int kinds) {
    if (::unshare(kinds) == 0) return 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | kinds) != 0) return errno;
    // The group map may be written only once the namespace's processes may no longer drop groups.
    const int fd = ::open("/proc/self/setgroups", O_WRONLY | O_CLOEXEC);
    const bool denied = fd >= 0 && ::write(fd, "deny", 4) == 4;
    if (fd >= 0) ::close(fd);
    if (!denied || !detail::MapToItself("/proc/self/uid_map", uid) ||
        !detail::MapToItself("/proc/self/gid_map", gid))
        return errno ? errno : EPERM;
    return 0;
}

} // namespace tam::test
