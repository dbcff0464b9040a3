// Loaded into a client without Qt of its own (LD_PRELOAD), works the library's Save / Load window
// on the library's window thread as a user would: the file named in TAMBREL_SAVE_OVER is saved over
// each time the window comes up, then the window is closed. SavesDone() tells the client how many
// saves the window made, SavesFailed() how many ended in a message.

#include <QApplication>
#include <QTimer>

#include "save_operator.h"

namespace {

tam::test::SaveOperator gOperator;

void Start() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    gOperator.file = qEnvironmentVariable("TAMBREL_SAVE_OVER");
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [] { gOperator.Step(); });
    poll->start(10);
}

[[maybe_unused]] const bool kStarted = (qAddPreRoutine(Start), true);

} // namespace

extern "C" __attribute__((visibility("default"))) int SavesDone() { return gOperator.saved; }
extern "C" __attribute__((visibility("default"))) int SavesFailed() { return gOperator.failed; }
