#include "automation/ui/qt_private.h"

#include <dlfcn.h>
#include <pthread.h>

#include <QThread>
#include <QtCore/private/qthread_p.h>

#include <atomic>
#include <cstring>

namespace tam::automation::qtprivate {

bool SameQtAsBuilt() {
    // Without a guard of the compiler's: a forked child may ask while another thread of the parent
    // asked first.
    static std::atomic<int> same{-1};
    int known = same.load(std::memory_order_relaxed);
    if (known < 0) same.store(known = std::strcmp(qVersion(), QT_VERSION_STR) == 0 ? 1 : 0, std::memory_order_relaxed);
    return known == 1;
}

namespace {

// Where Qt keeps its main thread (QCoreApplicationPrivate::theMainThread); null where the running
// Qt is another.
QThread** MainThreadAt() {
    static std::atomic<QThread**> mainThread{nullptr};
    static std::atomic<bool> looked{false};
    if (!looked.load(std::memory_order_acquire)) {
        if (SameQtAsBuilt())
            mainThread = static_cast<QThread**>(dlsym(RTLD_DEFAULT, "_ZN23QCoreApplicationPrivate13theMainThreadE"));
        looked.store(true, std::memory_order_release);
    }
    return mainThread.load();
}

QThread* QtsMainThread() {
    QThread** const at = MainThreadAt();
    return at ? __atomic_load_n(at, __ATOMIC_ACQUIRE) : nullptr;
}

} // namespace

__attribute__((no_sanitize("vptr"))) bool AnotherThreadIsQtsMain() {
    QThread* const main = QtsMainThread();
    if (!main) return false;
    const auto* d = static_cast<QThreadPrivate*>(QObjectPrivate::get(main));
    return !d->data || d->data->threadId.loadRelaxed() != reinterpret_cast<Qt::HANDLE>(pthread_self());
}

// Qt exports no type information for these fields, which the sanitizer's check of the dynamic
// type would need.
__attribute__((no_sanitize("vptr"))) void EndedInThisChild(QThread* thread) {
    if (!thread || !SameQtAsBuilt()) return;
    auto* d = static_cast<QThreadPrivate*>(QObjectPrivate::get(thread));
    if (!d->data || d->data->threadId.loadRelaxed() == reinterpret_cast<Qt::HANDLE>(pthread_self())) return;
    d->running = false;
    d->finished = true;
    // Its identity may be taken by a thread of this process (which may reuse its stack).
    d->data->threadId.storeRelaxed(nullptr);
    // Its event loops were objects on its stack, which this process may reuse for a thread of its
    // own: nothing is left to ask to quit. (Emptied in place: nothing is freed.)
    d->data->eventLoops.clear();
}

__attribute__((no_sanitize("vptr"))) void TheParentsMainThreadHasEnded(pthread_t thread) {
    QThread* const main = QtsMainThread();
    if (!main || pthread_equal(thread, pthread_self())) return;
    auto* d = static_cast<QThreadPrivate*>(QObjectPrivate::get(main));
    if (!d->data || d->data->threadId.loadRelaxed() != reinterpret_cast<Qt::HANDLE>(thread)) return;
    EndedInThisChild(main);
    // As Qt leaves the data of an ended thread that its objects still hold (a plug-in's, say): with
    // no thread, so that Qt may move them to its new main one. Nothing is freed.
    d->data->thread.storeRelease(nullptr);
    __atomic_store_n(MainThreadAt(), nullptr, __ATOMIC_RELEASE);
}

} // namespace tam::automation::qtprivate
