#include "automation/ui/forked_child.h"

#include <pthread.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "automation/ui/fork_gate.h"
#include "automation/ui/qt_threads.h"
#include "automation/ui/toolkit_thread.h"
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

// How long the exit of a child forked while the window thread was busy may take: Qt's exit handlers
// there may wait for a lock that thread held at the fork, which nothing here will give back. Past
// this the child ends with its status, without the exit handlers left.
constexpr unsigned kForkedExitLimitSeconds = 2;

void EndWithin(int status, void*) {
    pthread_t watchdog{};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(
        &watchdog, &attr,
        [](void* code) -> void* {
            ::sleep(kForkedExitLimitSeconds);
            // The standard streams, where no thread holds them (one may, waiting for good).
            for (FILE* stream : {stdout, stderr})
                if (::ftrylockfile(stream) == 0) {
                    ::fflush_unlocked(stream);
                    ::funlockfile(stream);
                }
            ::_exit(static_cast<int>(reinterpret_cast<intptr_t>(code)));
        },
        reinterpret_cast<void*>(static_cast<intptr_t>(status)));
    pthread_attr_destroy(&attr);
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
        if (!idle) ::on_exit(EndWithin, nullptr);
        return;
    }
    gate::Afresh();
    ToolkitThread::StartAfresh(); // the parent's is left as it is: its thread is not here
}

} // namespace

void InstallForkSteps() {
    tam::InstallForkSteps(ForkStage::WindowThread,
                          {gate::HoldTheWindowThread, gate::LetTheWindowThreadGo, WindowThreadInTheChild});
}

bool HasTheParentsToolkit() { return gParentsToolkit.load(); }

void ApplicationMade(bool made) { gApplicationMade = made; }

} // namespace tam::automation::forkedchild
