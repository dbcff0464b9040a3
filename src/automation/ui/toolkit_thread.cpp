#include "automation/ui/toolkit_thread.h"

#include <QApplication>
#include <QEvent>
#include <QImageReader>
#include <QPixmapCache>
#include <QSocketNotifier>
#include <QTimer>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "automation/ui/client_threads.h"
#include "automation/ui/display_probe.h"
#include "automation/ui/fork_gate.h"
#include "automation/ui/forked_child.h"
#include "automation/ui/process_end.h"
#include "automation/ui/qt_private.h"
#include "automation/ui/qt_threads.h"
#include "automation/ui/window_loop.h"
#include "platform/futex_word.h"
#include "platform/process_end.h"
#include "platform/qt/fit_captions.h"

namespace tam::automation {
namespace {

std::atomic<bool> gStarted{false};
// How often the window thread looks whether the client's threads have all ended.
constexpr std::chrono::seconds kClientsWatch{1};
// The process's toolkit; a child forked before the library's application gets one of its own.
std::atomic<ToolkitThread*> gToolkit{nullptr};

// The window thread's side of the fork gate (fork_gate.h): once it has an application it counts as
// busy throughout, and a fork asks it to let it go by a queued call on its application, which its
// event loop delivers with none of Qt's locks held. Its loop's own wait is no such point: Qt's event
// dispatcher here (not GLib's, below) takes Qt's locks of the window-system events as that wait
// returns, before it delivers anything or says it is awake.
class BusyWatch final : public QObject {
public:
    explicit BusyWatch(QApplication& app) : QObject(&app) {
        gate::SetAsker([](void* target) { QMetaObject::invokeMethod(static_cast<QObject*>(target), &gate::IdleForAFork, Qt::QueuedConnection); },
                       &app);
    }
    ~BusyWatch() override { gate::SetAsker(nullptr, nullptr); }
};

using Clock = std::chrono::steady_clock;

void SleepUntil(Clock::time_point until) {
    std::atomic<int> never{0};
    WaitWhile(never, 0, until);
}

// The application's fixed arguments: Qt keeps pointers to them, as writable as a program's own.
char gName[] = "Tambrelink";
char gPlatformOption[] = "-platform";

// Qt's word, while the toolkit's thread makes its application, that the thread is not its main one.
// That a plug-in it tried could not start it says itself before (the display refused it, say); its
// later word that the plug-in could not be loaded "even though it was found" says nothing more and
// misleads, since the library then answers as without a display.
std::atomic<bool> gSaidNotMain{false};
QtMessageHandler gBeforeMaking = nullptr;
void WatchingTheMaking(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains("was not created in the main() thread")) gSaidNotMain = true;
    else if (!text.startsWith("Could not load the Qt platform plugin")) gBeforeMaking(type, context, text);
}

} // namespace

struct ToolkitThread::Impl {
    struct Job {
        const std::function<void()>* fn = nullptr;
        std::atomic<int> done{0}; // futex word: 1 once it has run, or will never run
        bool ran = false;
        std::exception_ptr error;
    };

    // The jobs and the client threads' windows. Only client threads queueing a job and the window
    // thread take it, each a moment; the process's end never does (a signal handler's exit() may come
    // there on a thread that holds it).
    ForkMutex m;
    std::deque<std::shared_ptr<Job>> queue;
    // The toolkit's state, read and changed without a lock by the end.
    static constexpr int kStarted = 1, kStopping = 2; // the thread started; the process is ending
    std::atomic<int> state{0};
    std::atomic<int> work{0}; // futex word, changed at each job queued before the application and as the end begins
    // Futex word: 1 once the windows and the application are gone; kLeft where the toolkit's thread
    // itself ends the process, and they stay as they are until it has gone.
    static constexpr int kLeft = 2;
    std::atomic<int> down{0};
    std::atomic<pthread_t> handle{};
    std::atomic<std::thread::id> id{};
    // The process's end, once ShutDown has begun it: by when the toolkit is to be down (0 before),
    // and, once known, whether it went in order (ShutDown's answer to every path of the end from then
    // on; -1 until known).
    std::atomic<Clock::rep> endBy{0};
    std::atomic<int> ended{-1};
    std::atomic<std::thread::id> exiting{}; // the thread whose exit() came to ShutDown first: it ends the process
    std::atomic<bool> clientsGone{false};   // the process ends as the client's threads have all ended
    // Rung by the end, heard by the application's event loop (an eventfd): a write, which never
    // waits, where posting an event would take Qt's locks, which the thread the end interrupted may hold.
    std::atomic<int> doorbell{-1};
    // Set once the application exists: jobs then reach the thread through its event loop, which
    // also runs them from inside a window's own loop.
    QApplication* posting = nullptr;
    // The client threads' windows: who owns them, and how they are destroyed.
    std::vector<std::pair<const void*, std::function<void()>>> adopted;
    std::unique_ptr<QApplication> app; // the toolkit's thread only
    bool notQtsMain = false; // the toolkit's thread only: Qt's main thread is a client's
    ForkMutex turn;
    // The application's arguments, which Qt keeps (the toolkit's thread only).
    std::string platformArgument;
    int argc = 0;
    char* argv[4] = {};

    bool Stopping() const { return (state.load() & kStopping) != 0; }

    void Post() {
        if (posting) {
            QMetaObject::invokeMethod(posting, [this] { Drain(); }, Qt::QueuedConnection);
        } else {
            ++work;
            WakeAll(work);
        }
    }

    // The end has begun: the thread is told without a lock, before its application or in its loops.
    void Ring() {
        ++work;
        WakeAll(work);
        if (const int bell = doorbell.load(); bell >= 0) (void)::eventfd_write(bell, 1);
    }

    // On the toolkit's thread: the application's event loops, a window's included, return.
    void Quit() {
        if (posting) QCoreApplication::exit(0);
    }

    void Finish(Job& job) {
        job.done = 1;
        WakeAll(job.done);
    }

    // On the toolkit's thread, as it ends the process through exit() itself (Qt's, as its display
    // went away; a client's hook's): it never comes back to its loops or its jobs, so the windows
    // and the application stay as they are until the process has gone. A client thread that ends
    // meanwhile leaves its windows to that end, and a job not begun never will be (its window call
    // answers as without a display); one under way never returns. The jobs' lock is free here: this
    // thread holds it only for moments that call nothing of the client's or of Qt's, and no signal
    // handler runs on it.
    void LeftForGood() {
        int none = 0;
        if (!down.compare_exchange_strong(none, kLeft)) return; // gone in order already
        WakeAll(down);
        std::lock_guard lk(m);
        for (const auto& job : queue) Finish(*job);
        queue.clear();
    }

    void Execute(Job& job) {
        try {
            (*job.fn)();
        } catch (...) {
            job.error = std::current_exception();
        }
        job.ran = true;
        Finish(job);
    }

    void Drain() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::lock_guard lk(m);
                // Once the process is ending, what is left waits for the shut-down.
                if (queue.empty() || Stopping()) return;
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

    // On the toolkit's thread: once the client's threads have all ended, the process ends as the C
    // library ends it after its last thread (client_threads.h): the toolkit first, in order, here.
    void WatchTheClients() {
        // The end has begun: its doorbell rang, or there is none (no eventfd could be made).
        if (Stopping()) {
            Quit();
            return;
        }
        if (!clientthreads::AllHaveEnded()) return;
        clientsGone = true;
        if (state.fetch_or(kStopping) & kStopping) return;
        Quit();
    }

    void Main() {
        id = std::this_thread::get_id();
        clientthreads::MarkThisThreadAsTheLibrarys();
        // What the process's end may need at its last step is made now, with this thread's mask
        // (the library's), not by then: a signal handler's exit may find the allocator held.
        ReadyToEndNow();
        // Where this thread ends the process itself, the end begins as its exit() does, before the
        // exit handlers (a client's that waits for a thread of its own ending meanwhile, say).
        ToolkitThread::WatchThisThread();
        gate::MarkBusy();
        std::unique_lock lk(m);
        while (!Stopping() && !posting) {
            const int seen = work.load(); // before the look, so that a change after it wakes the wait
            if (queue.empty()) {
                gate::MarkIdle();
                lk.unlock();
                const auto watch = Clock::now() + kClientsWatch;
                WaitWhile(work, seen, watch);
                gate::MarkBusy();
                if (Clock::now() >= watch) WatchTheClients();
                lk.lock();
                continue;
            }
            const std::shared_ptr<Job> job = queue.front();
            queue.pop_front();
            lk.unlock();
            Execute(*job);
            lk.lock();
        }
        lk.unlock();
        while (!Stopping()) app->exec(); // returns when the process ends (shut-down below)
        // The process is ending: the client threads' windows, then the application, here.
        lk.lock();
        auto left = std::move(adopted);
        adopted.clear();
        lk.unlock();
        gate::SetAsker(nullptr, nullptr);
        for (auto& w : left) w.second();
        app.reset();
        lk.lock();
        for (const auto& job : queue) Finish(*job);
        queue.clear();
        lk.unlock();
        down = 1;
        WakeAll(down);
        if (clientsGone) std::exit(0);
        // The thread never ends: like a program's main thread, its Qt thread data must outlive
        // what Qt destroys when the process ends.
        gate::MarkIdle();
        for (;;) ::pause();
    }
};

ToolkitThread::ToolkitThread() : d_(std::make_unique<Impl>()) {}

ToolkitThread::~ToolkitThread() = default;

bool ToolkitThread::ShutDown(Ending how, bool inExit) {
    if (Forked()) return true; // the parent's thread and windows are not this process's to end
    Impl& d = *d_;
    // The end begins with the first call here, its bound with it: the paths that come after this one
    // (the exit after a Python interpreter's end, another thread's exit) wait within that same bound.
    Clock::rep by = 0;
    const Clock::rep bound = (Clock::now() + std::chrono::seconds(kEndLimitSeconds)).time_since_epoch().count();
    const bool first = d.endBy.compare_exchange_strong(by, bound);
    if (first) by = bound;
    const Clock::time_point until{Clock::duration(by)};
    if (inExit) {
        // One exit() runs the process's end: the exit handlers, Qt's among them, are not to run on
        // two threads at once. Another thread's exit waits for the end the first brings, within the
        // end's bound; where the process has not ended by then, the first waits for what will not come
        // (for this very thread, say, joined by an exit handler), and this one ends the process.
        std::thread::id none{};
        if (!d.exiting.compare_exchange_strong(none, std::this_thread::get_id()) && none != std::this_thread::get_id()) {
            SleepUntil(until);
            return false;
        }
    }
    // Whoever comes marks the end, so that no job starts from here on.
    const bool started = (d.state.fetch_or(Impl::kStopping) & Impl::kStarted) != 0;
    // A signal handler's exit() on a thread inside a fork: the C library's locks that the fork holds
    // for this very thread (its allocator's among them) stay held, and the toolkit's end in order,
    // as any exit handler after this one, may wait for them: the toolkit is left as it is, and the
    // process ends at once.
    if (started && InsideAFork()) return false;
    // The process ends from inside a window (Qt's own exit, a display gone): nothing can wait here,
    // and nothing of Qt's is touched, whatever Qt has ended already.
    if (IsCurrent()) {
        d.LeftForGood();
        return true;
    }
    if (first) {
        if (how == Ending::LeftAsItIs) {
            d.ended = 0;
            WakeAll(d.down); // for the paths waiting meanwhile
            return false;
        }
        d.Ring();
    }
    if (const int known = d.ended.load(); known >= 0) return known == 1;
    if (!started) return true; // never started: nor will it be, the process ending
    while (d.down.load() == 0 && d.ended.load() < 0 && Clock::now() < until) WaitWhile(d.down, 0, until);
    // The first to see how it went settles it for every path.
    int unknown = -1;
    d.ended.compare_exchange_strong(unknown, d.down.load());
    return d.ended.load() == 1;
}

ToolkitThread& ToolkitThread::Instance() {
    // Never destroyed: its thread waits on it until the process ends.
    return *MadeOnFirstUse(gToolkit, [] { return new ToolkitThread; }, [](ToolkitThread* extra) { delete extra; });
}

namespace {
// Made as the library loads: the process's end asks for it, also in a signal handler's exit() that
// interrupted a fork, where nothing may be allocated.
[[maybe_unused]] const ToolkitThread& gMadeAsTheLibraryLoads = ToolkitThread::Instance();
} // namespace

bool ToolkitThread::Started() { return gStarted.load(); }

bool ToolkitThread::Forked() { return forkedchild::HasTheParentsToolkit(); }

void ToolkitThread::StartAfresh() {
    // The parent's window thread, which is not here, stays Qt's main one once it has made an
    // application, also where that went at once (Qt fell back on another plug-in): this child's
    // own window thread is to take its place.
    if (ToolkitThread* parents = gToolkit.load(); parents && (parents->d_->state.load() & Impl::kStarted) && parents->d_->handle.load())
        qtprivate::TheParentsMainThreadHasEnded(parents->d_->handle.load());
    gStarted = false;
    gToolkit = new ToolkitThread;
}

bool ToolkitThread::IsCurrent() const { return d_->id.load() == std::this_thread::get_id(); }

bool ToolkitThread::Run(const std::function<void()>& job) {
    if (IsCurrent()) {
        job();
        return true;
    }
    auto j = std::make_shared<Impl::Job>();
    j->fn = &job;
    {
        std::lock_guard lk(d_->m);
        // The thread starts with the first job, unless the end has begun: then it never will.
        int was = d_->state.load();
        while (!(was & Impl::kStarted) && !(was & Impl::kStopping) && !d_->state.compare_exchange_weak(was, was | Impl::kStarted)) {}
        if (was & Impl::kStopping) return false;
        if (!(was & Impl::kStarted)) {
            static std::once_flag once; // per process: a forked child keeps what its parent did
            std::call_once(once, [] {
                KeepLibraryLoaded(); // unloading it would take the thread's code away
                forkedchild::InstallForkSteps();
                // For a process ended by a thread that never loaded or called the library; registered
                // again while the application runs (ExitHandlerRenewal), after those Qt adds meanwhile.
                processend::RegisterExitHandler();
                processend::RegisterWithPython();
            });
            // Never joined: it lasts as long as the process.
            std::thread thread([impl = d_.get()] { impl->Main(); });
            d_->handle = thread.native_handle();
            d_->id = thread.get_id();
            thread.detach();
            gStarted = true;
        }
        d_->queue.push_back(j);
        d_->Post();
    }
    WaitWhile(j->done, 0);
    if (j->error) std::rethrow_exception(j->error);
    return j->ran;
}

void ToolkitThread::WaitForTheEnd() {
    for (;;) ::pause();
}

std::unique_lock<ForkMutex> ToolkitThread::Turn() { return std::unique_lock(d_->turn); }

ToolkitThread::Application ToolkitThread::EnsureApplication() {
    if (d_->Stopping()) return Application::None;
    if (d_->app) return Application::Ready;
    if (d_->notQtsMain || QCoreApplication::instance() || qtprivate::AnotherThreadIsQtsMain()) return Application::Elsewhere;
    // Which platform plug-ins are installed, on a thread of its own, which Qt forgets as it ends: the
    // listing uses Qt's objects, and Qt takes the first thread that does as its main one for good,
    // while this one is to be that only with an application here. The thread ends before anything
    // slow begins: it has Qt's data, which Qt's exit handlers take away, so a process ending
    // meanwhile would find it there as the thread ends.
    InstalledPlatformList installed;
    try {
        std::thread([&installed] { installed = InstalledPlatforms(); }).join();
    } catch (const std::system_error&) {
        return Application::None;
    }
    // Qt registered exit handlers for what the listing first used: the toolkit must end before them.
    static std::once_flag afterTheListing;
    std::call_once(afterTheListing, processend::RegisterExitHandler);
    // Then whether one can start, which takes a display's answer (seconds, where it is slow) and
    // nothing of Qt's: meanwhile the thread holds none of Qt's locks, so a fork need not wait for it.
    gate::MarkIdle();
    const std::optional<PlatformEntry> platform = FirstThatCanStart(installed.candidates);
    gate::MarkBusy();
    // The check's connection holds the X server until Qt has made its own, or failed to.
    struct LetGo {
        ~LetGo() { LetTheCheckedConnectionsGo(); }
    } letGo;
    if (d_->Stopping() || !platform) return Application::None;
    // Qt is told to start the plug-in the check vouched for, and where that fails after all (a
    // display refusing Qt's own connection), to fall back on one that always starts rather than end
    // the process: such an application goes at once, the call answering as without a display, and
    // the next window call checks again.
    d_->platformArgument = platform->entry;
    if (!installed.fallback.empty() && installed.fallback != platform->key)
        d_->platformArgument += ";" + installed.fallback;
    d_->argc = 3;
    d_->argv[0] = gName;
    d_->argv[1] = gPlatformOption;
    d_->argv[2] = d_->platformArgument.data();
    d_->argv[3] = nullptr;
    // Qt serves widgets on its main thread only, the first thread that used it: where a client
    // thread did (with an application of its own, since gone, or any Qt object), an application
    // made here takes no input. Qt says so as it is made: then it goes at once, and so does every
    // window call after.
    gSaidNotMain = false;
    gBeforeMaking = qInstallMessageHandler(WatchingTheMaking);
    forkedchild::ApplicationMade(true);
    processend::MakingTheApplication();
    {
        // Qt's own event dispatcher here, never GLib's (window_loop.h), handed to Qt beforehand.
        windowloop::BeforeTheApplication();
        // Qt would set the process's locale from the environment as it makes its first application
        // (a client in the C locale, as every program starts, would then print "1,5" for 1.5, say):
        // its step is taken now, setting nothing.
        qtprivate::QtsLocaleStepSettingNothing();
        const qtthreads::WhileTheApplicationIsMade watch;
        d_->app = std::make_unique<QApplication>(d_->argc, d_->argv);
    }
    qInstallMessageHandler(gBeforeMaking);
    const bool fellBack = QGuiApplication::platformName().compare(QString::fromStdString(platform->key), Qt::CaseInsensitive) != 0;
    if (gSaidNotMain || fellBack) {
        d_->app.reset(); // the watch with it
        qtthreads::ApplicationGone();
        forkedchild::ApplicationMade(false);
        processend::RegisterExitHandler(); // after those Qt registered as it made and destroyed it
        if (fellBack) return Application::None;
        d_->notQtsMain = true;
        return Application::Elsewhere;
    }
    windowloop::WithThePlatformsOwn();
    // Its windows are dialogs that come and go; the last one closing ends nothing.
    d_->app->setQuitOnLastWindowClosed(false);
    InstallCaptionFitter(*d_->app);
    qtthreads::Watch(*d_->app);
    // What a first paint would bring up is brought up now, so that its exit handlers come before the
    // library's also where the process ends before the handler is registered again after that
    // paint: Qt's pixmap cache, which keeps a timer of this thread (stopped as the application
    // goes), and the image format plug-ins, whose loader a paint holds locked as it reads a style's
    // image.
    (void)QPixmapCache::cacheLimit();
    (void)QImageReader::supportedImageFormats();
    processend::RenewWhileRunning(*d_->app);
    new BusyWatch(*d_->app);
    auto* clients = new QTimer(d_->app.get());
    clients->setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(clients, &QTimer::timeout, clients, [impl = d_.get()] { impl->WatchTheClients(); });
    clients->start(kClientsWatch);
    // The end's doorbell. Where none can be made, the end finds the thread at the clients' watch.
    if (const int bell = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); bell >= 0) {
        auto* ring = new QSocketNotifier(bell, QSocketNotifier::Read, d_->app.get());
        QObject::connect(ring, &QSocketNotifier::activated, ring, [impl = d_.get(), bell] {
            eventfd_t rung = 0;
            (void)::eventfd_read(bell, &rung);
            if (impl->Stopping()) impl->Quit();
        });
        d_->doorbell = bell;
    }
    std::lock_guard lk(d_->m);
    d_->posting = d_->app.get();
    // The end came meanwhile (it rang no bell yet, or one heard from now on): it finds the application.
    if (d_->Stopping()) return Application::None;
    d_->Post(); // jobs queued meanwhile, while this one goes on to show its window
    return Application::Ready;
}

void ToolkitThread::Adopt(const void* owner, std::function<void()> destroy) {
    std::lock_guard lk(d_->m);
    d_->adopted.emplace_back(owner, std::move(destroy));
}

bool ToolkitThread::Dispose(const void* owner) {
    if (Forked()) return false; // they stay the parent's
    std::unique_lock lk(d_->m);
    if (IsCurrent()) {
        if (std::function<void()> destroy = d_->Take(owner)) {
            lk.unlock();
            destroy();
        }
        return true;
    }
    if (d_->Stopping()) {
        // They go, or have gone, with the shut-down. Where that does not come in order, they are
        // left to the process's end, which comes within kEndLimitSeconds all the same: until then
        // this thread waits, touching nothing of them. Where the toolkit's thread ends the process
        // itself, they stay as they are.
        lk.unlock();
        WaitWhile(d_->down, 0);
        return d_->down.load() != Impl::kLeft;
    }
    if (std::none_of(d_->adopted.begin(), d_->adopted.end(), [owner](const auto& w) { return w.first == owner; }))
        return true;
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
    lk.unlock();
    WaitWhile(job->done, 0);
    return job->ran || d_->down.load() != Impl::kLeft;
}

} // namespace tam::automation
