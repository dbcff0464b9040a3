#include "automation/ui/process_end.h"

#include <dlfcn.h>
#include <stdlib.h>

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
#include <string>
#include <vector>

#include "automation/ui/toolkit_thread.h"
#include "platform/process_end.h"
#include "platform/process_forks.h"

namespace tam::automation {
namespace {

// Each entry stays in the C library's list until the process ends.
constexpr int kMaxExitHandlers = 64;
std::atomic<int> gExitHandlers{0};

// How many novelties (a kind of widget shown, painted, hidden or destroyed for the first time) the
// toolkit's thread has met, and how many of them came before the handler's latest registration.
// Where the two differ, Qt may have registered exit handlers of its own since, which a C exit
// handler of the library's finds run already.
std::atomic<unsigned> gNovelties{0}, gRegisteredAfter{0};
// A registration the toolkit's thread gave up (a fork held the registrations): the next client
// thread whose job returns makes it.
std::atomic<bool> gOwed{false};

// Ends the process with the status exit() was given, at once: the next exit handler to run.
void EndAtOnce(int status, void*) { EndNow(status); }

// Where the toolkit's end comes from: Python's finalization, before the exit() that follows it on
// the same thread; exit(), before anything else but thread-local destructors (the thread that
// called it is one the library watches); or a C exit handler.
enum class From { PythonsEnd, ExitsStart, AnExitHandler };

// The toolkit's end as the process ends. From an exit handler it runs after those registered
// since: where a novelty came since the latest registration, Qt's part brought up for it may have
// ended already, and the toolkit, which would use it as it ends, is left as it is. Where the
// toolkit cannot end in order, the process ends at once, with its status, without the exit
// handlers left.
void EndTheToolkit(From from) {
    // A signal handler's exit() on a thread inside a fork (process_forks.h): as exit() begins,
    // registering the handler that ends the process at once may allocate, which the fork may have
    // made wait for good; the library's exit handler, which comes next, ends it (ShutDown).
    if (InsideAFork() && from != From::AnExitHandler) return;
    const bool novel = from == From::AnExitHandler && gNovelties.load() != gRegisteredAfter.load();
    if (ToolkitThread::Instance().ShutDown(novel ? ToolkitThread::Ending::LeftAsItIs : ToolkitThread::Ending::InOrder,
                                           from != From::PythonsEnd))
        return;
    // The toolkit ran, so the library stays loaded until the end: the handler stays valid.
    RegisterOnExitAsTheProcessEnds(EndAtOnce, nullptr);
}

void ShutDownAtExit() { EndTheToolkit(From::AnExitHandler); }

// Registered as the library loads, so run at an unload too (dlclose): it acts at exit only.
void ShutDownIfExiting() {
    if (InsideExit()) EndTheToolkit(From::AnExitHandler);
}

void ShutDownFirst() { EndTheToolkit(From::PythonsEnd); }

// Qt's parts are first used when something new to this process comes up or goes: a kind of widget
// shown, painted, hidden or destroyed for the first time. So the handler is registered again once the
// job that brought such a novelty has returned, before the client thread waiting for it goes on (the
// window call answered, its thread's windows gone): a thread that never called the library may end
// the process at once after. Then, for what comes of it while the toolkit's thread runs on: as the
// loop begins its next round after the latest novelty (what the novelty first used, the paint engine's parts
// at a first paint, is used again at the next events; a paint that comes later, as a display asks
// for it, is a novelty of its own), and once more 2 s after it (what its timers bring); never for
// windows of kinds seen before.
class ExitHandlerRenewal final : public QObject {
public:
    explicit ExitHandlerRenewal(QApplication& app) : QObject(&app) {
        due_.setSingleShot(true);
        app.installEventFilter(this);
        // Each round of the loop begins with one of the two (Qt's own dispatcher says it is awake as
        // it begins one, and about to block only where nothing is pending).
        for (const auto round : {&QAbstractEventDispatcher::aboutToBlock, &QAbstractEventDispatcher::awake})
            connect(QAbstractEventDispatcher::instance(), round, this, [this] { NextRound(); });
        running_ = this;
    }
    ~ExitHandlerRenewal() override { running_ = nullptr; }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (!o->isWidgetType()) return false;
        switch (e->type()) {
        case QEvent::Show: Seen(shown_, o); break;
        case QEvent::Paint: Seen(painted_, o); break;
        case QEvent::Hide: Seen(hidden_, o); break;
        default: break;
        }
        return false;
    }

    // The one of the library's application (the toolkit's thread only), if it runs.
    static ExitHandlerRenewal* Running() { return running_; }

    void Building(const std::string& kind) {
        if (built_.insert(kind).second) Novelty();
    }

    void Going(const std::vector<QWidget*>& windows) {
        for (QWidget* w : windows) {
            Seen(destroyed_, w);
            for (QWidget* part : w->findChildren<QWidget*>()) Seen(destroyed_, part);
        }
    }

private:
    void Seen(std::set<const QMetaObject*>& seen, const QObject* o) {
        if (seen.insert(o->metaObject()).second) Novelty();
    }

    void Novelty() {
        novelty_.start();
        next_ = 0;
        ++gNovelties;
    }

    void NextRound() {
        static constexpr qint64 kAfter[] = {0, 2000}; // ms after the latest novelty
        if (next_ >= std::size(kAfter)) return;
        const qint64 left = kAfter[next_] - novelty_.elapsed();
        if (left > 0) {
            // The loop may have nothing to wake it for long: it wakes for this.
            due_.start(static_cast<int>(left));
            return;
        }
        if (!processend::RegisterExitHandler()) {
            // A fork held the registrations: again a moment later.
            due_.start(kAgain);
            return;
        }
        while (next_ < std::size(kAfter) && kAfter[next_] <= novelty_.elapsed()) ++next_;
    }

    static constexpr int kAgain = 100; // ms

    static inline ExitHandlerRenewal* running_ = nullptr;
    QTimer due_{this};
    QElapsedTimer novelty_;
    size_t next_ = 2; // the next of kAfter; none until the first novelty
    std::set<const QMetaObject*> shown_, painted_, hidden_, destroyed_;
    std::set<std::string> built_;
};

// Destroyed with the thread-local objects of a thread that has called into the library. From exit(),
// the toolkit ends before anything else, or, where it never started, is marked as ending, so that
// no window call from here on (an exit handler's, another thread's) starts Qt during the end.
struct ExitWatch {
    ~ExitWatch() {
        if (InsideExit()) EndTheToolkit(From::ExitsStart);
    }
};

} // namespace

namespace processend {

bool RegisterExitHandler() {
    const unsigned novelties = gNovelties.load();
    if (gExitHandlers.fetch_add(1) >= kMaxExitHandlers) return true; // as many as there may be
    // The toolkit's thread never waits for good: the process's end waits for it.
    const bool waitsForGood = !ToolkitThread::Instance().IsCurrent();
    if ((waitsForGood ? RegisterAtExit(ShutDownAtExit) : RegisterAtExitUnlessForking(ShutDownAtExit)) != 0) {
        --gExitHandlers;
        gOwed = true;
        return false;
    }
    for (unsigned was = gRegisteredAfter.load(); was < novelties && !gRegisteredAfter.compare_exchange_weak(was, novelties);) {}
    return true;
}

void RegisterAsTheLibraryLoads() { RegisterAtExit(ShutDownIfExiting); }

void RegisterWithPython() {
    using AtExit = int (*)(void (*)());
    if (const auto atExit = reinterpret_cast<AtExit>(dlsym(RTLD_DEFAULT, "Py_AtExit"))) atExit(ShutDownFirst);
}

void MakingTheApplication() { ++gNovelties; }

void RenewWhileRunning(QApplication& app) {
    new ExitHandlerRenewal(app);
    RegisterExitHandler();
}

void BuildingAWindow(const std::string& kind) {
    if (ExitHandlerRenewal* renewal = ExitHandlerRenewal::Running()) renewal->Building(kind);
}

void RenewAfterAJob() {
    // A forked child may find the C library's lock of its exit handlers held for good
    // (forked_child.h), and its windows are the parent's: nothing is registered there.
    if (ToolkitThread::Forked()) return;
    if (gOwed.exchange(false) || gNovelties.load() != gRegisteredAfter.load()) RegisterExitHandler();
}

void RenewBeforeAFork() {
    if (ToolkitThread::Started()) RenewAfterAJob();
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
