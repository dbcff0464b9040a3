#include "automation/ui/process_end.h"

#include <dlfcn.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <set>
#include <vector>

#include "automation/ui/toolkit_thread.h"
#include "platform/process_end.h"

namespace tam::automation {
namespace {

void ShutDownAtExit() { ToolkitThread::Instance().ShutDown(); }

// Registered as the library loads, so run at an unload too (dlclose): it acts at exit only.
void ShutDownIfExiting() {
    if (InsideExit()) ToolkitThread::Instance().ShutDown();
}

// Each entry stays in the C library's list until the process ends.
constexpr int kMaxExitHandlers = 32;
std::atomic<int> gExitHandlers{0};

// Whether a kind of widget new to the process has been shown, hidden or destroyed since the handler
// was last registered (set on the toolkit's thread).
std::atomic<bool> gNovelty{false};

// Qt's parts are first used when something new to this process comes up or goes: a kind of widget
// shown, hidden or destroyed for the first time. So the handler is registered again once the job that
// brought such a novelty has returned, before the client thread waiting for it goes on (the window
// call answered, its thread's windows gone): a thread that never called the library may end the
// process at once after. Then, for what comes of it while the toolkit's thread runs on, at the first
// idle moment 100 ms after the latest novelty (its paint and layout done), and once more 2 s after it
// (what its timers bring); never for windows of kinds seen before.
class ExitHandlerRenewal final : public QObject {
public:
    explicit ExitHandlerRenewal(QApplication& app) : QObject(&app) {
        due_.setSingleShot(true);
        app.installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { Idle(); });
        running_ = this;
    }
    ~ExitHandlerRenewal() override { running_ = nullptr; }

    bool eventFilter(QObject* o, QEvent* e) override {
        if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && o->isWidgetType())
            Seen(e->type() == QEvent::Show ? shown_ : hidden_, o);
        return false;
    }

    // The one of the library's application (the toolkit's thread only), if it runs.
    static ExitHandlerRenewal* Running() { return running_; }

    void Going(const std::vector<QWidget*>& windows) {
        for (QWidget* w : windows) {
            Seen(destroyed_, w);
            for (QWidget* part : w->findChildren<QWidget*>()) Seen(destroyed_, part);
        }
    }

private:
    void Seen(std::set<const QMetaObject*>& seen, const QObject* o) {
        if (!seen.insert(o->metaObject()).second) return;
        novelty_.start();
        next_ = 0;
        gNovelty = true;
    }

    void Idle() {
        static constexpr qint64 kAfter[] = {100, 2000}; // ms after the latest novelty
        if (next_ >= std::size(kAfter)) return;
        const qint64 left = kAfter[next_] - novelty_.elapsed();
        if (left > 0) {
            // The loop may have nothing to wake it for long: it wakes for this.
            due_.start(static_cast<int>(left));
            return;
        }
        gNovelty = false;
        processend::RegisterExitHandler();
        while (next_ < std::size(kAfter) && kAfter[next_] <= novelty_.elapsed()) ++next_;
    }

    static inline ExitHandlerRenewal* running_ = nullptr;
    QTimer due_{this};
    QElapsedTimer novelty_;
    size_t next_ = 2; // the next of kAfter; none until the first novelty
    std::set<const QMetaObject*> shown_, hidden_, destroyed_;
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

void RenewAfterAJob() {
    if (gNovelty.exchange(false)) RegisterExitHandler();
}

void WindowsGoing(const std::vector<QWidget*>& windows) {
    if (ExitHandlerRenewal* renewal = ExitHandlerRenewal::Running()) renewal->Going(windows);
}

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
