#pragma once
// What the library reads and writes of Qt's private data: only where the running Qt is the one the
// library was built with, whose layout it knows. Qt keeps no public word of these.

#include <pthread.h>

class QThread;

namespace tam::automation::qtprivate {

// Whether the running Qt is the version the library was built with (qVersion() the same).
bool SameQtAsBuilt();

// Whether Qt has taken a thread other than the calling one as its main one: before the library's
// application only a client thread that uses Qt objects can be it (the window thread stays Qt's
// main one after an application of its own has gone). No elsewhere (another Qt): then Qt's own
// word as the application is made tells.
bool AnotherThreadIsQtsMain();

// In a forked child: a thread of the parent's, which is not here, counts as ended, so that ending
// its owner waits for nothing. Plain stores, no lock taken (a thread of the parent's may have held
// it at the fork); nothing where the running Qt is another, or for the calling thread itself.
void EndedInThisChild(QThread* thread);

// In a forked child: where Qt's main thread is `thread`, a thread of the parent's (the library's
// window thread, Qt's main one once it has made an application, which stays so after that has
// gone), it counts as ended and Qt has no main thread, as where that thread had ended in the
// parent: the next thread here that uses Qt becomes its main one. Plain stores, as above; nothing
// where the running Qt is another, or where `thread` is the calling one.
void TheParentsMainThreadHasEnded(pthread_t thread);

// Qt's one-time setting of the process's locale from the environment (setlocale(LC_ALL, ""), which
// making the first application would take), taken now with every setlocale Qt Core makes meanwhile
// answered without a change: Qt counts it as done, and the process's locale is never set, for any
// instant. False where Qt Core's imports could not be read (its calls then go to the C library).
bool QtsLocaleStepSettingNothing();

} // namespace tam::automation::qtprivate
