#include "automation/ui/forked_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "automation/ui/fork_gate.h"
#include "automation/ui/process_end.h"
#include "automation/ui/qt_threads.h"
#include "automation/ui/toolkit_thread.h"
#include "platform/process_end.h"
#include "platform/process_forks.h"

namespace tam::automation::forkedchild {
namespace {

// Set from the making of the library's application on (and cleared when Qt turns it down).
std::atomic<bool> gApplicationMade{false};
std::atomic<bool> gParentsToolkit{false};

QtMessageHandler gBeforeTheEnd = nullptr;
void WithoutTheParentsLeftovers(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains("cannot be stopped from another thread") || text.startsWith("QBasicTimer::stop") ||
        text == "QMutex: destroying locked mutex")
        return;
    gBeforeTheEnd(type, context, text);
}

// Installed at once in the child: Qt's exit handlers registered in the parent after the library's
// own last registration run before anything of the library's at the child's end.
void QuietTheParentsLeftovers() {
    static std::once_flag quiet;
    std::call_once(quiet, [] { gBeforeTheEnd = qInstallMessageHandler(WithoutTheParentsLeftovers); });
}

// The end of a child forked while the window thread was busy (its fork did not find it idle), and of
// every child forked from such a child: Qt's exit handlers there may wait for a lock that thread held
// at the fork, which nothing here will give back. So its exit ends within kEndLimit: an exit handler
// of the child's own, the last registered and so the first to run, ends it with its status once
// that time has passed (EndWithin). Registering a handler takes the C library's lock of its
// exit-handler list, as exit() does before it runs any, and the fork does not make that lock anew:
// the window thread registers handlers as it brings the first window up (Qt's statics made on first
// use), so the child may find it held for good. Nothing of the child's start takes it, then: a
// thread of the child's own registers the handler, and an object of the forking thread's sees the
// exit begin (its destructor runs first thing in exit(), before the lock is taken). Where the
// registration has not come within kEndLimit of the child's start, the lock is held for good, and
// nothing registered can run: the child ends there, with kStatusWithoutItsOwn (the status given to
// exit() is not to be had before that lock), or with 0 as the forking thread ends as the process's
// last (the C library ends the process then as exit(0) does). An exit from another thread waits
// for that lock as any process's does.
constexpr std::chrono::seconds kEndLimit{2};
constexpr int kStatusWithoutItsOwn = 70;

using Clock = std::chrono::steady_clock;
Clock::rep Now() { return Clock::now().time_since_epoch().count(); }
constexpr Clock::rep kEndLimitTicks = std::chrono::duration_cast<Clock::duration>(kEndLimit).count();

std::atomic<bool> gWatched{false};      // this process is such a child
std::atomic<Clock::rep> gStart{0};      // when it started
std::atomic<bool> gRegistering{false};  // a thread of its own registers EndWithin
std::atomic<bool> gRegistered{false};   // ... and has
std::atomic<Clock::rep> gExitStart{0};  // when exit() began on the forking thread (0: not seen)
std::atomic<bool> gEnding{false};       // EndWithin has run

void EndWithin(int status, void*) {
    // Once: a child forked from such a child has its parent's registration too.
    if (gEnding.exchange(true)) return;
    const Clock::rep began = gExitStart.load();
    EndAfter(status, Clock::duration(kEndLimitTicks - (began ? Now() - began : 0)));
}

void StartTheRegistration() {
    if (gRegistering.exchange(true)) return;
    const bool started = StartDetached(
        [](void*) -> void* {
            ::on_exit(EndWithin, nullptr);
            gRegistered = true;
            return nullptr;
        },
        nullptr);
    if (!started) gRegistering = false; // tried again as it is waited for
}

// Whether EndWithin is registered, waited for until kEndLimit after the child's start at most:
// false from then on means that the lock of the exit handlers is held for good.
bool Registered() {
    for (;;) {
        if (gRegistered.load()) return true;
        StartTheRegistration();
        if (Now() - gStart.load() >= kEndLimitTicks) return false;
        ::usleep(1000);
    }
}

// The process's threads besides the calling one and a registering one waiting for good; -1 where
// unknown.
int OtherThreads() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[8192];
    ssize_t n = 0;
    for (ssize_t r; n < static_cast<ssize_t>(sizeof text) - 1 && (r = ::read(fd, text + n, sizeof text - 1 - n)) != 0;)
        if (r > 0) n += r;
        else if (errno != EINTR) break;
    ::close(fd);
    text[n] = '\0';
    const char* line = std::strstr(text, "\nThreads:");
    if (!line) return -1;
    return std::atoi(line + 9) - 1 - (gRegistering.load() && !gRegistered.load() ? 1 : 0);
}

// Armed on the forking thread in such a child: its destructor runs as exit() begins there, or as
// that thread ends.
struct EndOfTheForkingThread {
    bool armed = false;
    ~EndOfTheForkingThread() {
        if (!armed || !gWatched.load()) return;
        const bool exiting = InsideExit();
        if (exiting) gExitStart = Now();
        // Only the end of the last thread ends the process.
        else if (gRegistered.load() || OtherThreads() != 0) return;
        if (!Registered()) EndNow(exiting ? kStatusWithoutItsOwn : 0);
    }
};
thread_local EndOfTheForkingThread tEndOfTheForkingThread;

// In the child's start: nothing here waits for a lock of the parent's (the forking thread's
// thread-local object and the thread are made under the loader's and the allocator's locks, which
// the fork makes anew).
void WatchTheEnd() {
    gStart = Now();
    gRegistering = gRegistered = gEnding = false;
    gExitStart = 0;
    gWatched = true;
    tEndOfTheForkingThread.armed = true;
    StartTheRegistration();
}

// Before a fork in such a child: its registering thread holds the lock a moment, and a child forked
// then would find it held for good.
void BeforeTheFork() {
    if (gWatched.load()) (void)Registered();
    gate::HoldTheWindowThread();
    processend::RenewBeforeAFork();
}

// In the child, the only thread there, every lock and condition variable of the library's already
// made anew by the fork unit (process_forks.h). The child's whole start, for the window side.
void WindowThreadInTheChild() {
    const bool idle = gate::ForkFoundTheWindowThreadIdle();
    if (gApplicationMade || gParentsToolkit || !idle) {
        gParentsToolkit = true;
        gate::Close();
        qtthreads::TheParentsHaveEnded();
        QuietTheParentsLeftovers();
        if (!idle || gWatched.load()) WatchTheEnd();
        return;
    }
    gate::Afresh();
    ToolkitThread::StartAfresh(); // the parent's is left as it is: its thread is not here
}

} // namespace

void InstallForkSteps() {
    tam::InstallForkSteps(ForkStage::WindowThread,
                          {BeforeTheFork, gate::LetTheWindowThreadGo, WindowThreadInTheChild});
}

bool HasTheParentsToolkit() { return gParentsToolkit.load(); }

void ApplicationMade(bool made) { gApplicationMade = made; }

} // namespace tam::automation::forkedchild
