#include "automation/ui/process_end.h"

#include <dlfcn.h>
#include <link.h>
#include <unwind.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>

#include "automation/ui/toolkit_thread.h"
#include "platform/process_forks.h"

namespace tam::automation {
namespace {

// Whether the calling thread is inside exit(). A thread's thread-local objects are destroyed when
// it ends, and also, before anything else, when it calls exit(): only exit()'s frame on the stack
// tells the two apart.
bool InsideExit() {
    struct Code {
        uintptr_t begin = 0, end = 0;
    };
    static std::atomic<const Code*> where{nullptr};
    const Code* exitCode = MadeOnFirstUse(
        where,
        [] {
            auto* c = new Code;
            void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
            void* entry = libc ? dlsym(libc, "exit") : nullptr;
            Dl_info info{};
            void* extra = nullptr;
            if (entry && dladdr1(entry, &info, &extra, RTLD_DL_SYMENT) && extra) {
                const auto* symbol = static_cast<const ElfW(Sym)*>(extra);
                c->begin = reinterpret_cast<uintptr_t>(entry);
                c->end = c->begin + symbol->st_size;
            }
            if (libc) dlclose(libc);
            return static_cast<const Code*>(c);
        },
        [](const Code* extra) { delete extra; });
    struct Walk {
        Code code;
        bool found = false;
    } walk{*exitCode};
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

// Registered as the library loads, so run at an unload too (dlclose): it acts at exit only.
void ShutDownIfExiting() {
    if (InsideExit()) ToolkitThread::Instance().ShutDown();
}

// Each entry stays in the C library's list until the process ends.
constexpr int kMaxExitHandlers = 32;
std::atomic<int> gExitHandlers{0};

// Qt's parts are first used when something new to this process comes up or goes: a kind of widget
// shown or hidden for the first time. So the handler is registered again at the first idle moment
// 100 ms after the latest such novelty (its paint and layout done), and once more 2 s after it (for
// what its timers bring), never for windows of kinds seen before.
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
        processend::RegisterExitHandler();
        while (next_ < std::size(kAfter) && kAfter[next_] <= novelty_.elapsed()) ++next_;
    }

    QTimer due_{this};
    QElapsedTimer novelty_;
    size_t next_ = 2; // the next of kAfter; none until the first novelty
    std::set<const QMetaObject*> shown_, hidden_;
};

// Destroyed with the thread-local objects of a thread that has called into the library. From exit(),
// the toolkit ends before anything else, or, where it never started, is marked as ending, so that
// no window call from here on (an exit handler's, another thread's) starts Qt during the end.
struct ExitWatch {
    ~ExitWatch() { ShutDownIfExiting(); }
};

} // namespace

namespace processend {

void RegisterExitHandler() {
    if (gExitHandlers.fetch_add(1) < kMaxExitHandlers) std::atexit(ShutDownAtExit);
}

void RegisterAsTheLibraryLoads() { std::atexit(ShutDownIfExiting); }

void RegisterWithPython() {
    using AtExit = int (*)(void (*)());
    if (const auto atExit = reinterpret_cast<AtExit>(dlsym(RTLD_DEFAULT, "Py_AtExit"))) atExit(ShutDownAtExit);
}

void RenewWhileRunning(QApplication& app) { new ExitHandlerRenewal(app); }

} // namespace processend

void ToolkitThread::WatchThisThread() {
    thread_local ExitWatch watch;
    (void)watch;
}

void KeepLibraryLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace tam::automation
