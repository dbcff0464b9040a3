#include "automation/ui/client_threads.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tam::automation::clientthreads {
namespace {

// The library's threads' mask as /proc shows it ("SigBlk:" of a thread's status); empty until made.
std::atomic<bool> gMarked{false};
char gMask[32] = {};

struct Seen {
    bool read = false;
    bool gone = false; // the thread has ended and been reaped
    char state = '?';
    std::string mask;
};

// A thread's state and blocked signals, from its status file (gone once it has ended and been
// reaped: not read then).
Seen Status(const std::string& path) {
    Seen s;
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f) {
        s.gone = errno == ENOENT || errno == ESRCH;
        return s;
    }
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "State:", 6) == 0) {
            const char* p = line + 6;
            while (*p == ' ' || *p == '\t') ++p;
            s.state = *p;
        } else if (std::strncmp(line, "SigBlk:", 7) == 0) {
            const char* p = line + 7;
            while (*p == ' ' || *p == '\t') ++p;
            s.mask.assign(p, std::strcspn(p, "\n"));
        }
    }
    std::fclose(f);
    s.read = s.state != '?' && !s.mask.empty();
    return s;
}

bool Ended(char state) { return state == 'Z' || state == 'X'; }

} // namespace

void MarkThisThreadAsTheLibrarys() {
    sigset_t blocked;
    sigfillset(&blocked);
    // A fault's signal is the faulting thread's own, whatever its mask; SIGURG, ignored unless
    // handled, sets the mask apart from a client thread's that blocks all the others.
    for (const int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGURG}) sigdelset(&blocked, own);
    if (pthread_sigmask(SIG_SETMASK, &blocked, nullptr) != 0) return;
    const Seen self = Status("/proc/thread-self/status");
    if (!self.read || self.mask.size() >= sizeof gMask) return;
    std::memcpy(gMask, self.mask.c_str(), self.mask.size() + 1);
    gMarked = true;
}

bool AllHaveEnded() {
    if (!gMarked) return false;
    const std::string pid = std::to_string(getpid());
    const Seen main = Status("/proc/self/task/" + pid + "/status");
    if (!main.read || !Ended(main.state)) return false;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    bool ended = true;
    while (const dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.' || pid == e->d_name) continue;
        const Seen t = Status(std::string("/proc/self/task/") + e->d_name + "/status");
        if (t.gone) continue;
        if (!t.read || (!Ended(t.state) && t.mask != gMask)) {
            ended = false;
            break;
        }
    }
    closedir(tasks);
    return ended;
}

} // namespace tam::automation::clientthreads
