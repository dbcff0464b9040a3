#include "automation/ui/toolkit_thread.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>
#include <unwind.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtCore/private/qhooks_p.h>
#include <QtCore/private/qthread_p.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "automation/ui/display_probe.h"
#include "platform/process_forks.h"
#include "platform/qt/fit_captions.h"

namespace tam::automation {
namespace {

std::atomic<bool> gStarted{false};
// Set from the making of the library's application on (and cleared when Qt turns it down).
std::atomic<bool> gApplicationMade{false};
// Set in a child forked after the library made its application: the child has the parent's Qt state
// but not the thread that owns it (nor the display connection, which stays the parent's), so nothing
// of the toolkit may be touched there, its locks included (another thread may have held one at the
// fork).
std::atomic<bool> gForked{false};
// Whether the running Qt is the one the library was built with, whose private data it knows.
bool gSameQt = false;
// The process's toolkit; a child forked before the library's application gets one of its own.
std::atomic<ToolkitThread*> gToolkit{nullptr};

// Whether the calling thread is inside exit(). A thread's thread-local objects are destroyed when
// it ends, and also, before anything else, when it calls exit(): only exit()'s frame on the stack
// tells the two apart.
bool InsideExit() {
    struct Code {
        uintptr_t begin = 0, end = 0;
    };
    static const Code exitCode = [] {
        Code c;
        void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        void* entry = libc ? dlsym(libc, "exit") : nullptr;
        Dl_info info{};
        void* extra = nullptr;
        if (entry && dladdr1(entry, &info, &extra, RTLD_DL_SYMENT) && extra) {
            const auto* symbol = static_cast<const ElfW(Sym)*>(extra);
            c.begin = reinterpret_cast<uintptr_t>(entry);
            c.end = c.begin + symbol->st_size;
        }
        if (libc) dlclose(libc);
        return c;
    }();
    struct Walk {
        Code code;
        bool found = false;
    } walk{exitCode};
    if (walk.code.begin == walk.code.end) return false;
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* arg) {
            auto* w = static_cast<Walk*>(arg);
            int beforeInstruction = 0;
            uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
            // A caller's frame holds its return address: the call is the instruction before it
            // (exit() never returns, so its call may be its last instruction).
            if (!beforeInstruction && ip != 0) --ip;
            if (ip >= w->code.begin && ip < w->code.end) {
                w->found = true;
                return _URC_END_OF_STACK;
            }
            return _URC_NO_REASON;
        },
        &walk);
    return walk.found;
}

void ShutDownAtExit() { ToolkitThread::Instance().ShutDown(); }

// A forked child's end: Qt's exit handlers find the timers of the parent's toolkit thread (its
// pixmap cache's) and cannot stop them from here, and mutexes that the parent's threads held at the
// fork (D-Bus's) still locked. They are the parent's and never run or unlock here, so what Qt says
// of them is not passed on; everything else is.
QtMessageHandler gBeforeForkedEnd = nullptr;
void WithoutTheParentsTimers(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains("cannot be stopped from another thread") || text.startsWith("QBasicTimer::stop") ||
        text == "QMutex: destroying locked mutex")
        return;
    gBeforeForkedEnd(type, context, text);
}

// Threads that Qt starts for the library's application and keeps until the process ends, their
// owners ending them from Qt's exit handlers and waiting for them: D-Bus's, which the X and Wayland
// plug-ins start as the first window shows (for accessibility), or as the application is made (an
// input method's, ibus), some platform themes'. A child forked meanwhile has their objects but not
// the threads, so such a wait would never return there. Each is noted as it is moved to its own thread (a thread object made on the toolkit's thread, which is
// Qt's main one, from the application's first moments: below), and forgotten when destroyed.
constexpr int kMaxQtThreads = 8;
std::atomic<QThread*> gQtThreads[kMaxQtThreads];
// Set on those threads as they start: the toolkit's thread may wait for one of them (for D-Bus's as
// it connects), so a fork made there (D-Bus launching a session bus) does not wait for the toolkit.
thread_local bool tQtsThread = false;

void NoteQtThread(QThread* thread) {
    for (auto& slot : gQtThreads)
        if (slot.load() == thread) return;
    for (auto& slot : gQtThreads) {
        QThread* none = nullptr;
        if (slot.compare_exchange_strong(none, thread)) {
            QObject::connect(thread, &QThread::started, [] { tQtsThread = true; });
            QObject::connect(thread, &QObject::destroyed, [&slot, thread] {
                QThread* was = thread;
                slot.compare_exchange_strong(was, nullptr);
            });
            return;
        }
    }
}

// In the forked child, at once: those threads are not here, so they count as ended, and ending their
// owners waits for nothing. (Plain stores: no lock may be taken here, another thread of the parent
// may have held it at the fork.) Only where the running Qt is the one built with: the fields are
// Qt's private ones, laid out as that version has them. Qt exports no type information for them,
// which the sanitizer's check of the dynamic type would need.
__attribute__((no_sanitize("vptr"))) void TheParentsQtThreadsHaveEnded() {
    for (auto& slot : gQtThreads) {
        QThread* thread = slot.load();
        if (!thread) continue;
        auto* d = static_cast<QThreadPrivate*>(QObjectPrivate::get(thread));
        if (!d->data || d->data->threadId.loadRelaxed() == reinterpret_cast<Qt::HANDLE>(pthread_self())) continue;
        d->running = false;
        d->finished = true;
        // Its identity may be taken by a thread of this process (which may reuse its stack).
        d->data->threadId.storeRelaxed(nullptr);
        // Its event loops were objects on its stack, which this process may reuse for a thread of
        // its own: nothing is left to ask to quit. (Emptied in place: nothing is freed.)
        d->data->eventLoops.clear();
    }
}

class QtThreadWatch final : public QObject {
public:
    explicit QtThreadWatch(QCoreApplication& app) : QObject(&app) { app.installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::ThreadChange)
            if (auto* thread = qobject_cast<QThread*>(o)) NoteQtThread(thread);
        return false;
    }
};

// Qt starts some of those threads while the application is being made (an input method's D-Bus
// thread, ibus's), before the application could be given the watch in the ordinary way. So while it
// is made, Qt's hook for every object made (which debuggers use too, and is passed on to) gives the
// application its watch as soon as it exists: at the first object the making makes after it.
thread_local bool tMaking = false; // the toolkit's thread, making the application
QtThreadWatch* gEarlyWatch = nullptr;

class WatchAsTheApplicationIsMade {
public:
    WatchAsTheApplicationIsMade() {
        gEarlyWatch = nullptr;
        if (qtHookData[QHooks::HookDataSize] <= QHooks::AddQObject) return;
        before_ = qtHookData[QHooks::AddQObject];
        tMaking = true;
        qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&Made);
    }
    ~WatchAsTheApplicationIsMade() {
        if (!tMaking) return;
        tMaking = false;
        qtHookData[QHooks::AddQObject] = before_;
    }
    WatchAsTheApplicationIsMade(const WatchAsTheApplicationIsMade&) = delete;
    WatchAsTheApplicationIsMade& operator=(const WatchAsTheApplicationIsMade&) = delete;

private:
    static void Made(QObject* object) {
        if (before_) reinterpret_cast<QHooks::AddQObjectCallback>(before_)(object);
        QCoreApplication* app = QCoreApplication::instance();
        if (!tMaking || gEarlyWatch || !app) return;
        tMaking = false; // the watch's own making is not watched for
        gEarlyWatch = new QtThreadWatch(*app);
        tMaking = true;
    }
    static inline quintptr before_ = 0;
};

// The window thread around a fork (the first stage of process_forks.h). While it runs, the toolkit's
// thread may hold one of Qt's own locks (its plug-in loader's as the first window comes up, its
// D-Bus library's, ...); a child forked then would find it held for ever by a thread it does not
// have, and wait for it at its exit. So a fork waits until the thread is idle, at a point where it
// holds none: waiting for its next event or job, or at a queued call of the fork's own, which a busy
// window's loop delivers as it next lets events through; and the thread stays there until the fork
// is done. Both waits have a bound (kForkWaitLimit): the thread the window thread waits for may be
// the forking one (Qt's D-Bus thread, a client thread holding what a window needs). A child whose
// fork did not find the thread idle throughout is told (ForkFoundTheWindowThreadIdle).
struct ForkGate {
    std::mutex m;
    std::condition_variable changed;
    bool busy = false; // the toolkit's thread runs and may hold Qt's locks
    int forks = 0; // forks waiting or under way
    // Where a fork asks a busy toolkit thread to stop: its application, while there is one. (A lock
    // of its own: no lock of the gate's is held while Qt's are taken to ask the thread.)
    std::mutex targetM;
    QObject* target = nullptr;
};
// Replaced in a child that gets a toolkit of its own (the old one's locks may have been held).
ForkGate* gGate = new ForkGate;
thread_local bool tBusy = false; // the toolkit's thread is marked busy (its own copy of gGate->busy)
// How often the toolkit's thread has gone on while a fork was under way, its wait having run out.
std::atomic<unsigned> gLeftDuringAFork{0};
// On a forking thread, from before the fork to after it: it counts in gGate->forks; it found the
// toolkit's thread idle (within the bound), and how often that thread had gone on by then.
thread_local bool tForkCounted = false;
thread_local bool tForkFoundIdle = false;
thread_local unsigned tLeftBeforeTheFork = 0;

void MarkBusy() {
    if (tBusy) return;
    ForkGate& gate = *gGate;
    std::unique_lock lk(gate.m);
    if (!gate.changed.wait_for(lk, kForkWaitLimit, [&] { return gate.forks == 0; })) ++gLeftDuringAFork;
    gate.busy = tBusy = true;
}

void MarkIdle() {
    if (!tBusy) return;
    ForkGate& gate = *gGate;
    std::lock_guard lk(gate.m);
    gate.busy = tBusy = false;
    gate.changed.notify_all();
}

// Delivered to a busy toolkit thread for a fork: it lets the fork go, then goes on.
void IdleForAFork() {
    MarkIdle();
    MarkBusy();
}

void SetForkTarget(QObject* target) {
    std::lock_guard lk(gGate->targetM);
    gGate->target = target;
}

// Before a fork, on the forking thread. Not in a child whose toolkit is its parent's (no thread to
// wait for), nor on the toolkit's thread itself or one of Qt's, which it may be waiting for.
void HoldTheWindowThread() {
    tForkCounted = tForkFoundIdle = false;
    if (gForked || tBusy || tQtsThread) return;
    ForkGate& gate = *gGate;
    std::unique_lock lk(gate.m);
    ++gate.forks;
    tForkCounted = true;
    if (gate.busy) {
        lk.unlock();
        {
            std::lock_guard target(gate.targetM);
            if (gate.target) QMetaObject::invokeMethod(gate.target, &IdleForAFork, Qt::QueuedConnection);
        }
        lk.lock();
    }
    tForkFoundIdle = gate.changed.wait_for(lk, kForkWaitLimit, [&] { return !gate.busy; });
    tLeftBeforeTheFork = gLeftDuringAFork.load();
}

void LetTheWindowThreadGo() {
    if (!std::exchange(tForkCounted, false)) return;
    ForkGate& gate = *gGate;
    std::lock_guard lk(gate.m);
    --gate.forks;
    gate.changed.notify_all();
}

// In the child: whether the toolkit's thread was idle, holding none of Qt's locks, at the instant of
// the fork. Not where the fork's wait ran out, nor where the thread went on meanwhile (the count of
// such goings-on copied into the child tells).
bool ForkFoundTheWindowThreadIdle() {
    return !tForkCounted || (tForkFoundIdle && gLeftDuringAFork.load() == tLeftBeforeTheFork);
}

// How long the exit of a child forked while the toolkit's thread was busy may take: Qt's exit
// handlers there may wait for a lock that thread held at the fork, which nothing here will give
// back. Past this the child ends with its status, without the exit handlers left.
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

// In the child, the only thread there. After the library has made its application (or in a child
// of such a child) the toolkit is the parent's: the child shows no window, and Qt's threads of the
// parent count as ended. So too where the fork did not find the toolkit's thread idle, whose locks
// may be held for good: there the child's exit is bounded as well. Otherwise nothing of Qt's is the
// toolkit's yet: the child is a process like any other, with a toolkit of its own for its first
// window (the parent's is left as it is: its locks may have been held).
ToolkitThread* (*gMakeToolkit)() = nullptr; // set with the fork steps (the constructor is private)

void WindowThreadInTheChild() {
    const bool idle = ForkFoundTheWindowThreadIdle();
    tForkCounted = false;
    if (gApplicationMade || gForked || !idle) {
        gForked = true;
        if (gSameQt) TheParentsQtThreadsHaveEnded();
        if (!idle) ::on_exit(EndWithin, nullptr);
        return;
    }
    gGate = new ForkGate;
    gStarted = false;
    gToolkit = gMakeToolkit();
}

// Marks the toolkit thread busy at every event it delivers and from every wake of its loop, idle as
// its loop is about to block.
class BusyWatch final : public QObject {
public:
    explicit BusyWatch(QApplication& app) : QObject(&app) {
        app.installEventFilter(this);
        auto* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [] { MarkBusy(); });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [] { MarkIdle(); });
    }
    bool eventFilter(QObject*, QEvent*) override {
        MarkBusy();
        return false;
    }
};

// Whether Qt has taken a thread as its main one: before the library's application only a client
// thread that uses Qt objects can be it (the display check's thread has ended). Qt keeps no public
// word of it; its private one is read only where the running Qt is the one built with. Elsewhere
// the answer is no, and Qt's own word as the application is made tells (below), for good.
bool QtHasAMainThread() {
    static void* const* const mainThread =
        gSameQt ? static_cast<void* const*>(dlsym(RTLD_DEFAULT, "_ZN23QCoreApplicationPrivate13theMainThreadE")) : nullptr;
    return mainThread && __atomic_load_n(mainThread, __ATOMIC_ACQUIRE) != nullptr;
}

// Qt's word, while the toolkit's thread makes its application, that the thread is not its main one.
std::atomic<bool> gSaidNotMain{false};
QtMessageHandler gBeforeMaking = nullptr;
void WatchingTheMaking(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains("was not created in the main() thread")) gSaidNotMain = true;
    else gBeforeMaking(type, context, text);
}

// The exit handler for a process ended by a thread that never loaded or called the library. Exit
// handlers run last registered first, and Qt registers its own as it first uses each of its parts
// (a style's pixmap cache at a window's first paint, a font's engine, a printer's), each of which
// must go after the toolkit. Qt's parts are first used when something new to this process comes up
// or goes: a kind of widget shown or hidden for the first time. So the handler is registered again
// at the first idle moment 100 ms after the latest such novelty (its paint and layout done), and once
// more 2 s after it (for what its timers bring), never for windows of kinds seen before. Each entry
// stays in the C library's list until the process ends: there are never more than a few dozen.
constexpr int kMaxExitHandlers = 32;
std::atomic<int> gExitHandlers{0};

void RegisterExitHandler() {
    if (gExitHandlers.fetch_add(1) < kMaxExitHandlers) std::atexit(ShutDownAtExit);
}

// A Python interpreter ends the process through its own finalization, then exit(): a cleanup
// registered with it (Py_AtExit) runs before every C exit handler, those Qt registers as it first
// uses each of its parts (while the first window comes up, say) included, whichever thread ends the
// process.
void RegisterWithPython() {
    using AtExit = int (*)(void (*)());
    if (const auto atExit = reinterpret_cast<AtExit>(dlsym(RTLD_DEFAULT, "Py_AtExit"))) atExit(ShutDownAtExit);
}

class ExitHandlerRenewal final : public QObject {
public:
    explicit ExitHandlerRenewal(QApplication& app) : QObject(&app) {
        due_.setSingleShot(true);
        app.installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { Idle(); });
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && o->isWidgetType()) {
            auto& seen = e->type() == QEvent::Show ? shown_ : hidden_;
            if (seen.insert(o->metaObject()).second) {
                novelty_.start();
                next_ = 0;
            }
        }
        return false;
    }

private:
    void Idle() {
        static constexpr qint64 kAfter[] = {100, 2000}; // ms after the latest novelty
        if (next_ >= std::size(kAfter)) return;
        const qint64 left = kAfter[next_] - novelty_.elapsed();
        if (left > 0) {
            // The loop may have nothing to wake it for long: it wakes for this.
            due_.start(static_cast<int>(left));
            return;
        }
        RegisterExitHandler();
        while (next_ < std::size(kAfter) && kAfter[next_] <= novelty_.elapsed()) ++next_;
    }

    QTimer due_{this};
    QElapsedTimer novelty_;
    size_t next_ = 2; // the next of kAfter; none until the first novelty
    std::set<const QMetaObject*> shown_, hidden_;
};

// Destroyed with the thread-local objects of a thread that has called into the library.
struct ExitWatch {
    ~ExitWatch() {
        if (ToolkitThread::Started() && InsideExit()) ToolkitThread::Instance().ShutDown();
    }
};

} // namespace

void KeepLibraryLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

struct ToolkitThread::Impl {
    struct Job {
        const std::function<void()>* fn = nullptr;
        bool done = false, ran = false;
        std::exception_ptr error;
    };

    std::mutex m;
    std::condition_variable work, finished;
    std::deque<std::shared_ptr<Job>> queue;
    std::thread thread;
    std::atomic<std::thread::id> id{};
    bool stopping = false;
    bool down = false; // the windows and the application are gone
    // Set once the application exists: jobs then reach the thread through its event loop, which
    // also runs them from inside a window's own loop.
    QApplication* posting = nullptr;
    // The client threads' windows: who owns them, and how they are destroyed.
    std::vector<std::pair<const void*, std::function<void()>>> adopted;
    std::unique_ptr<QApplication> app; // the toolkit's thread only
    bool notQtsMain = false; // the toolkit's thread only: Qt's main thread is a client's
    std::mutex turn;

    void Post() {
        if (posting) QMetaObject::invokeMethod(posting, [this] { Drain(); }, Qt::QueuedConnection);
        else work.notify_one();
    }

    // Asks the application's event loops, a window's included, to return.
    void Quit() {
        if (posting) QMetaObject::invokeMethod(posting, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }

    void Execute(Job& job) {
        try {
            (*job.fn)();
        } catch (...) {
            job.error = std::current_exception();
        }
        std::lock_guard lk(m);
        job.done = job.ran = true;
        finished.notify_all();
    }

    void Drain() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::lock_guard lk(m);
                // Once the process is ending, what is left waits for the shut-down.
                if (queue.empty() || stopping) return;
                job = queue.front();
                queue.pop_front();
            }
            Execute(*job);
        }
    }

    // The destroy function of an owner's windows, taken out of the list (empty when gone already).
    std::function<void()> Take(const void* owner) {
        std::function<void()> destroy;
        const auto it = std::find_if(adopted.begin(), adopted.end(), [owner](const auto& w) { return w.first == owner; });
        if (it != adopted.end()) {
            destroy = std::move(it->second);
            adopted.erase(it);
        }
        return destroy;
    }

    void Main() {
        MarkBusy();
        std::unique_lock lk(m);
        while (!stopping && !posting) {
            if (queue.empty()) {
                MarkIdle();
                work.wait(lk);
                lk.unlock();
                MarkBusy();
                lk.lock();
                continue;
            }
            const std::shared_ptr<Job> job = queue.front();
            queue.pop_front();
            lk.unlock();
            Execute(*job);
            lk.lock();
        }
        while (!stopping) {
            lk.unlock();
            app->exec(); // returns when the process ends (shut-down below)
            lk.lock();
        }
        // The process is ending: the client threads' windows, then the application, here.
        auto left = std::move(adopted);
        adopted.clear();
        lk.unlock();
        SetForkTarget(nullptr);
        for (auto& w : left) w.second();
        app.reset();
        lk.lock();
        for (const auto& job : queue) job->done = true;
        queue.clear();
        down = true;
        finished.notify_all();
        // The thread never ends: like a program's main thread, its Qt thread data must outlive
        // what Qt destroys when the process ends.
        MarkIdle();
        work.wait(lk, [] { return false; });
    }
};

ToolkitThread::ToolkitThread() : d_(std::make_unique<Impl>()) {}

ToolkitThread::~ToolkitThread() = default;

void ToolkitThread::ShutDown() {
    if (gForked) {
        // The parent's thread and windows are not this process's to end.
        static std::once_flag quiet;
        std::call_once(quiet, [] { gBeforeForkedEnd = qInstallMessageHandler(WithoutTheParentsTimers); });
        return;
    }
    std::unique_lock lk(d_->m);
    if (!d_->thread.joinable()) return; // never started, or gone already
    if (!d_->stopping) {
        d_->stopping = true;
        d_->Quit();
        d_->work.notify_all();
    }
    if (IsCurrent()) return; // the process ends from inside a window: nothing can wait here
    d_->finished.wait(lk, [&] { return d_->down; });
    if (d_->thread.joinable()) d_->thread.detach();
}

void ToolkitThread::WatchThisThread() {
    thread_local ExitWatch watch;
    (void)watch;
}

ToolkitThread& ToolkitThread::Instance() {
    // Never destroyed: its thread waits on it until the process ends.
    if (ToolkitThread* toolkit = gToolkit.load()) return *toolkit;
    static ToolkitThread* const first = new ToolkitThread;
    ToolkitThread* none = nullptr;
    gToolkit.compare_exchange_strong(none, first);
    return *gToolkit.load();
}

bool ToolkitThread::Started() { return gStarted.load(); }

bool ToolkitThread::Forked() { return gForked.load(); }

bool ToolkitThread::IsCurrent() const { return d_->id.load() == std::this_thread::get_id(); }

bool ToolkitThread::Run(const std::function<void()>& job) {
    if (IsCurrent()) {
        job();
        return true;
    }
    auto j = std::make_shared<Impl::Job>();
    j->fn = &job;
    std::unique_lock lk(d_->m);
    if (d_->stopping) return false;
    if (!d_->thread.joinable()) {
        static std::once_flag once; // per process: a forked child keeps what its parent did
        std::call_once(once, [] {
            KeepLibraryLoaded(); // unloading it would take the thread's code away
            gSameQt = std::strcmp(qVersion(), QT_VERSION_STR) == 0;
            gMakeToolkit = [] { return new ToolkitThread; };
            InstallForkSteps(ForkStage::WindowThread, {HoldTheWindowThread, LetTheWindowThreadGo, WindowThreadInTheChild});
            // For a process ended by a thread that never loaded or called the library; registered
            // again while the application runs (ExitHandlerRenewal), after those Qt adds meanwhile.
            RegisterExitHandler();
            RegisterWithPython();
        });
        d_->thread = std::thread([impl = d_.get()] { impl->Main(); });
        d_->id = d_->thread.get_id();
        gStarted = true;
    }
    d_->queue.push_back(j);
    d_->Post();
    d_->finished.wait(lk, [&] { return j->done; });
    // The process's end closed the window: no one answered it, and the process is ending.
    if (d_->stopping) d_->finished.wait(lk, [] { return false; });
    lk.unlock();
    if (j->error) std::rethrow_exception(j->error);
    return j->ran;
}

std::unique_lock<std::mutex> ToolkitThread::Turn() { return std::unique_lock(d_->turn); }

ToolkitThread::Application ToolkitThread::EnsureApplication() {
    {
        std::lock_guard lk(d_->m);
        if (d_->stopping) return Application::None;
    }
    if (d_->app) return Application::Ready;
    if (d_->notQtsMain || QCoreApplication::instance() || QtHasAMainThread()) return Application::Elsewhere;
    // Which platform plug-ins are installed, on a thread of its own, which Qt forgets as it ends: the
    // listing uses Qt's objects, and Qt takes the first thread that does as its main one for good,
    // while this one is to be that only with an application here. The thread ends before anything
    // slow begins: it has Qt's data, which Qt's exit handlers take away, so a process ending
    // meanwhile would find it there as the thread ends.
    std::vector<std::string> installed;
    try {
        std::thread([&installed] { installed = InstalledPlatforms(); }).join();
    } catch (const std::system_error&) {
        return Application::None;
    }
    // Qt registered exit handlers for what the listing first used: the toolkit must end before them.
    static std::once_flag afterTheListing;
    std::call_once(afterTheListing, RegisterExitHandler);
    // Then whether one can start, which takes a display's answer (seconds, where it is slow) and
    // nothing of Qt's: meanwhile the thread holds none of Qt's locks, so a fork need not wait for it.
    MarkIdle();
    const bool reachable = FirstCanStart(installed);
    MarkBusy();
    {
        std::lock_guard lk(d_->m);
        if (d_->stopping) return Application::None;
    }
    if (!reachable) return Application::None;
    static int argc = 1;
    static char name[] = "Tambrelink";
    static char* argv[] = {name, nullptr};
    // Qt serves widgets on its main thread only, the first thread that used it: where a client
    // thread did (with an application of its own, since gone, or any Qt object), an application
    // made here takes no input. Qt says so as it is made: then it goes at once, and so does every
    // window call after.
    gSaidNotMain = false;
    gBeforeMaking = qInstallMessageHandler(WatchingTheMaking);
    gApplicationMade = true;
    {
        const WatchAsTheApplicationIsMade watch;
        d_->app = std::make_unique<QApplication>(argc, argv);
    }
    qInstallMessageHandler(gBeforeMaking);
    if (!gSaidNotMain && !gEarlyWatch) new QtThreadWatch(*d_->app);
    if (gSaidNotMain) {
        d_->app.reset(); // the watch with it
        gEarlyWatch = nullptr;
        gApplicationMade = false;
        d_->notQtsMain = true;
        return Application::Elsewhere;
    }
    // Its windows are dialogs that come and go; the last one closing ends nothing.
    d_->app->setQuitOnLastWindowClosed(false);
    InstallCaptionFitter(*d_->app);
    new ExitHandlerRenewal(*d_->app);
    new BusyWatch(*d_->app);
    SetForkTarget(d_->app.get());
    std::lock_guard lk(d_->m);
    d_->posting = d_->app.get();
    if (d_->stopping) return Application::None; // the shut-down came meanwhile: it finds the application
    d_->Post(); // jobs queued meanwhile, while this one goes on to show its window
    return Application::Ready;
}

void ToolkitThread::Adopt(const void* owner, std::function<void()> destroy) {
    std::lock_guard lk(d_->m);
    d_->adopted.emplace_back(owner, std::move(destroy));
}

void ToolkitThread::Dispose(const void* owner) {
    if (gForked) return; // they stay the parent's
    std::unique_lock lk(d_->m);
    if (IsCurrent()) {
        if (std::function<void()> destroy = d_->Take(owner)) {
            lk.unlock();
            destroy();
        }
        return;
    }
    if (d_->stopping) {
        // They go, or have gone, with the shut-down.
        d_->finished.wait(lk, [&] { return d_->down; });
        return;
    }
    if (std::none_of(d_->adopted.begin(), d_->adopted.end(), [owner](const auto& w) { return w.first == owner; }))
        return;
    // Destroyed there by this job, unless the shut-down comes first and destroys them itself.
    const std::function<void()> destroyThere = [this, owner] {
        std::function<void()> destroy;
        {
            std::lock_guard inner(d_->m);
            destroy = d_->Take(owner);
        }
        if (destroy) destroy();
    };
    auto job = std::make_shared<Impl::Job>();
    job->fn = &destroyThere;
    d_->queue.push_back(job);
    d_->Post();
    d_->finished.wait(lk, [&] { return job->done; });
}

} // namespace tam::automation
