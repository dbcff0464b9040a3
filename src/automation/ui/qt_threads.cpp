#include "automation/ui/qt_threads.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QtCore/private/qhooks_p.h>

#include <dlfcn.h>

#include <atomic>

#include "automation/ui/fork_gate.h"
#include "automation/ui/qt_private.h"

namespace tam::automation::qtthreads {
namespace {

constexpr int kMaxQtThreads = 8;
std::atomic<QThread*> gQtThreads[kMaxQtThreads];

// On one of the noted threads, from its start on.
thread_local bool tNoted = false;

// Every event Qt delivers, on any thread, passes here first: one of the noted threads is busy from
// then until its loop next waits. Its dispatcher's own word that it woke does not serve: the GLib
// one, Qt's usual one here, says nothing as it wakes for an event.
bool Delivering(void**) {
    if (tNoted) gate::MarkQtThreadBusy();
    return false; // the event goes on as ever
}
std::atomic<bool> gDeliveringHooked{false};

// GLib's wait for events, wrapped: the thread that set `tIdle` is idle while it waits. The library
// does not link GLib: Qt has loaded it where its loop is GLib's.
using PollFunction = int (*)(void* fds, unsigned count, int timeout);
std::atomic<PollFunction> gGlibsPoll{nullptr}; // the contexts' own, called by Waiting
thread_local void (*tIdle)() = nullptr;
thread_local void (*tBusy)() = nullptr;

int Waiting(void* fds, unsigned count, int timeout) {
    const PollFunction poll = gGlibsPoll.load();
    if (!tIdle) return poll(fds, count, timeout);
    tIdle();
    const int ready = poll(fds, count, timeout);
    tBusy();
    return ready;
}

// A noted thread counts as idle once it has ended: as its thread-local objects go, after the last
// event Qt delivered there (its objects' deferred deletions come after its finished signal).
struct NotedThreadEnd {
    ~NotedThreadEnd() {
        tNoted = false;
        gate::MarkQtThreadIdle();
    }
};
thread_local NotedThreadEnd tNotedThreadEnd;

void Note(QThread* thread) {
    for (auto& slot : gQtThreads)
        if (slot.load() == thread) return;
    for (auto& slot : gQtThreads) {
        QThread* none = nullptr;
        if (slot.compare_exchange_strong(none, thread)) {
            // On the thread itself, from its start to its end: busy until its event loop first
            // waits, then as its loop runs (fork_gate.h).
            if (!gDeliveringHooked.exchange(true)) QInternal::registerCallback(QInternal::EventNotifyCallback, Delivering);
            QObject::connect(thread, &QThread::started, [] {
                gate::ForksHereNeverWait();
                gate::MarkQtThreadBusy();
                (void)&tNotedThreadEnd; // made now, so that it goes as the thread ends
                tNoted = true;
                if (IdleOnlyWhileWaiting(gate::MarkQtThreadIdle, gate::MarkQtThreadBusy)) return;
                // Qt's own dispatcher (where the client has set QT_NO_GLIB itself, or Qt has no
                // GLib): it says it is about to wait once it has taken its last lock, and that it
                // is awake before it takes the first of its next round; what comes between them
                // delivers events, which the hook above sees.
                if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance()) {
                    QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, loop,
                                     [] { gate::MarkQtThreadIdle(); }, Qt::DirectConnection);
                    QObject::connect(loop, &QAbstractEventDispatcher::awake, loop,
                                     [] { gate::MarkQtThreadBusy(); }, Qt::DirectConnection);
                }
            });
            QObject::connect(thread, &QObject::destroyed, [&slot, thread] {
                QThread* was = thread;
                slot.compare_exchange_strong(was, nullptr);
            });
            return;
        }
    }
}

// A thread object moved to its own thread from the window thread, Qt's main one.
class QtThreadWatch final : public QObject {
public:
    explicit QtThreadWatch(QCoreApplication& app) : QObject(&app) { app.installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::ThreadChange)
            if (auto* thread = qobject_cast<QThread*>(o)) Note(thread);
        return false;
    }
};

thread_local bool tMaking = false; // the window thread, making the application
QtThreadWatch* gEarlyWatch = nullptr;
quintptr gHookBefore = 0;

void Made(QObject* object) {
    if (gHookBefore) reinterpret_cast<QHooks::AddQObjectCallback>(gHookBefore)(object);
    QCoreApplication* app = QCoreApplication::instance();
    if (!tMaking || gEarlyWatch || !app) return;
    tMaking = false; // the watch's own making is not watched for
    gEarlyWatch = new QtThreadWatch(*app);
    tMaking = true;
}

} // namespace

WhileTheApplicationIsMade::WhileTheApplicationIsMade() {
    gEarlyWatch = nullptr;
    if (qtHookData[QHooks::HookDataSize] <= QHooks::AddQObject) return;
    gHookBefore = qtHookData[QHooks::AddQObject];
    tMaking = true;
    qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&Made);
}

WhileTheApplicationIsMade::~WhileTheApplicationIsMade() {
    if (!tMaking) return;
    tMaking = false;
    qtHookData[QHooks::AddQObject] = gHookBefore;
}

void Watch(QCoreApplication& app) {
    if (!gEarlyWatch) new QtThreadWatch(app);
}

void ApplicationGone() { gEarlyWatch = nullptr; }

bool IdleOnlyWhileWaiting(void (*idle)(), void (*busy)()) {
    const QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    if (!loop || !loop->inherits("QEventDispatcherGlib")) return false;
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!glib) return false;
    const auto threadContext = reinterpret_cast<void* (*)()>(dlsym(glib, "g_main_context_ref_thread_default"));
    const auto defaultContext = reinterpret_cast<void* (*)()>(dlsym(glib, "g_main_context_default"));
    const auto pollOf = reinterpret_cast<PollFunction (*)(void*)>(dlsym(glib, "g_main_context_get_poll_func"));
    const auto setPoll = reinterpret_cast<void (*)(void*, PollFunction)>(dlsym(glib, "g_main_context_set_poll_func"));
    const auto unref = reinterpret_cast<void (*)(void*)>(dlsym(glib, "g_main_context_unref"));
    bool wrapped = false;
    if (threadContext && defaultContext && pollOf && setPoll && unref) {
        void* context = threadContext(); // the loop's own (Qt made it the thread's default)
        // GLib's default context is the client's, whose own loops may run it: never wrapped.
        if (context == defaultContext()) {
            unref(context);
            dlclose(glib);
            return false;
        }
        const PollFunction own = pollOf(context);
        PollFunction first = nullptr;
        // Every context's own is GLib's poll: one wrapped with another is left alone.
        wrapped = own == &Waiting || gGlibsPoll.compare_exchange_strong(first, own) || first == own;
        if (wrapped && own != &Waiting) setPoll(context, &Waiting);
        unref(context);
    }
    dlclose(glib);
    if (!wrapped) return false;
    tIdle = idle;
    tBusy = busy;
    return true;
}

void TheParentsHaveEnded() {
    for (auto& slot : gQtThreads) qtprivate::EndedInThisChild(slot.load());
}

} // namespace tam::automation::qtthreads
