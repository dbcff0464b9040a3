// Loaded into a client without Qt of its own (LD_PRELOAD), works the library's Save / Load window
// on the library's window thread as a user would: the file named in TAMBREL_SAVE_OVER is saved over
// each time the window comes up, then the window is closed. SavesDone() tells the client how many
// saves the window made, SavesFailed() how many ended in a message. HoldTheWindowThread() holds
// that thread busy for good once a window is up, as work of a window's that never returns.

#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include <atomic>

#include "save_operator.h"

namespace {

tam::test::SaveOperator gOperator;
std::atomic<bool> gHold{false}, gHeld{false};

void Start() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    gOperator.file = qEnvironmentVariable("TAMBREL_SAVE_OVER");
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [] {
        if (gHold && QApplication::activeModalWidget()) {
            gHeld = true;
            for (;;) ::pause();
        }
        gOperator.Step();
    });
    poll->start(10);
}

[[maybe_unused]] const bool kStarted = (qAddPreRoutine(Start), true);

} // namespace

extern "C" __attribute__((visibility("default"))) int SavesDone() { return gOperator.saved; }
extern "C" __attribute__((visibility("default"))) int SavesFailed() { return gOperator.failed; }
// 1 once the window thread is held, 0 where no window came up within 120 s (far longer than the
// first window takes on a loaded machine).
extern "C" __attribute__((visibility("default"))) int HoldTheWindowThread() {
    gHold = true;
    for (int ms = 0; ms < 120000 && !gHeld; ++ms) ::usleep(1000);
    return gHeld ? 1 : 0;
}
