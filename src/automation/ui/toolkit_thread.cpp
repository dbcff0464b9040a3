#include "automation/ui/toolkit_thread.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QImageReader>
#include <QPixmapCache>
#include <QTimer>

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
#include "platform/qt/fit_captions.h"

namespace tam::automation {
namespace {

std::atomic<bool> gStarted{false};
// How often the window thread looks whether the client's threads have all ended.
constexpr std::chrono::seconds kClientsWatch{1};
// The process's toolkit; a child forked before the library's application gets one of its own.
std::atomic<ToolkitThread*> gToolkit{nullptr};

// The window thread's side of the fork gate (fork_gate.h): busy at every event it delivers and from
// every wake of its loop, idle only while its loop waits for events (qt_threads.h); a fork asks it
// to let it go by a queued call on its application.
class BusyWatch final : public QObject {
public:
    explicit BusyWatch(QApplication& app) : QObject(&app) {
        app.installEventFilter(this);
        auto* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [] { gate::MarkBusy(); });
        if (!qtthreads::IdleOnlyWhileWaiting(gate::MarkIdle, gate::MarkBusy))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [] { gate::MarkIdle(); });
        gate::SetAsker([](void* target) { QMetaObject::invokeMethod(static_cast<QObject*>(target), &gate::IdleForAFork, Qt::QueuedConnection); },
                       &app);
    }
    ~BusyWatch() override { gate::SetAsker(nullptr, nullptr); }
    bool eventFilter(QObject*, QEvent*) override {
        gate::MarkBusy();
        return false;
    }
};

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
        bool done = false, ran = false;
        std::exception_ptr error;
    };

    ForkMutex m;
    ForkCondition work, finished;
    std::deque<std::shared_ptr<Job>> queue;
    std::thread thread;
    std::atomic<std::thread::id> id{};
    bool stopping = false;
    bool down = false; // the windows and the application are gone
    // The process's end, once ShutDown has begun it: by when the toolkit is to be down, and, once
    // known, whether it went in order (ShutDown's answer to every path of the end from then on).
    std::optional<std::chrono::steady_clock::time_point> endBy;
    std::optional<bool> ended;
    std::thread::id exiting; // the thread whose exit() came to ShutDown first: it ends the process
    bool clientsGone = false; // the process ends as the client's threads have all ended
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

    // Once the client's threads have all ended, the process ends as the C library ends it after
    // its last thread (client_threads.h): the toolkit first, in order, on its thread.
    void WatchTheClients(std::unique_lock<ForkMutex>& lk) {
        lk.unlock();
        const bool gone = clientthreads::AllHaveEnded();
        lk.lock();
        if (!gone || stopping) return;
        stopping = clientsGone = true;
        Quit();
    }

    void Main() {
        clientthreads::MarkThisThreadAsTheLibrarys();
        gate::MarkBusy();
        std::unique_lock lk(m);
        while (!stopping && !posting) {
            if (queue.empty()) {
                gate::MarkIdle();
                const bool woken = work.wait_for(lk, kClientsWatch, [this] { return stopping || posting || !queue.empty(); });
                lk.unlock();
                gate::MarkBusy();
                lk.lock();
                if (!woken) WatchTheClients(lk);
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
        gate::SetAsker(nullptr, nullptr);
        for (auto& w : left) w.second();
        app.reset();
        lk.lock();
        for (const auto& job : queue) job->done = true;
        queue.clear();
        down = true;
        finished.notify_all();
        if (clientsGone) {
            lk.unlock();
            std::exit(0);
        }
        // The thread never ends: like a program's main thread, its Qt thread data must outlive
        // what Qt destroys when the process ends.
        gate::MarkIdle();
        work.wait(lk, [] { return false; });
    }
};

ToolkitThread::ToolkitThread() : d_(std::make_unique<Impl>()) {}

ToolkitThread::~ToolkitThread() = default;

bool ToolkitThread::ShutDown(Ending how, bool inExit) {
    if (Forked()) return true; // the parent's thread and windows are not this process's to end
    std::unique_lock lk(d_->m);
    if (inExit) {
        // One exit() runs the process's end: the exit handlers, Qt's among them, are not to run on
        // two threads at once. Another thread's exit waits for the end the first brings.
        if (d_->exiting == std::thread::id()) d_->exiting = std::this_thread::get_id();
        else if (d_->exiting != std::this_thread::get_id())
            for (;;) d_->finished.wait(lk);
    }
    if (d_->ended) return *d_->ended;
    if (d_->down) return true;
    if (!d_->thread.joinable()) {
        // Never started: nor will it be, the process ending.
        d_->stopping = true;
        return true;
    }
    if (!d_->endBy) {
        // The end begins here, its bound with it: the paths that come to it after this one (the
        // exit after a Python interpreter's end, another thread's exit) wait within that same bound.
        d_->endBy = std::chrono::steady_clock::now() + std::chrono::seconds(kEndLimitSeconds);
        if (how == Ending::LeftAsItIs) {
            d_->stopping = true;
            d_->ended = false;
            return false;
        }
        if (!std::exchange(d_->stopping, true)) {
            d_->Quit();
            d_->work.notify_all();
        }
    }
    if (IsCurrent()) return true; // the process ends from inside a window: nothing can wait here
    d_->finished.wait_until(lk, *d_->endBy, [&] { return d_->down || d_->ended.has_value(); });
    // The first to see how it went settles it for every path.
    if (!d_->ended) {
        d_->ended = d_->down;
        if (d_->down) d_->thread.detach();
    }
    return *d_->ended;
}

ToolkitThread& ToolkitThread::Instance() {
    // Never destroyed: its thread waits on it until the process ends.
    return *MadeOnFirstUse(gToolkit, [] { return new ToolkitThread; }, [](ToolkitThread* extra) { delete extra; });
}

bool ToolkitThread::Started() { return gStarted.load(); }

bool ToolkitThread::Forked() { return forkedchild::HasTheParentsToolkit(); }

void ToolkitThread::StartAfresh() {
    // The parent's window thread, which is not here, stays Qt's main one once it has made an
    // application, also where that went at once (Qt fell back on another plug-in): this child's
    // own window thread is to take its place.
    if (ToolkitThread* parents = gToolkit.load(); parents && parents->d_->thread.joinable())
        qtprivate::TheParentsMainThreadHasEnded(parents->d_->thread.native_handle());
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
    std::unique_lock lk(d_->m);
    if (d_->stopping) return false;
    if (!d_->thread.joinable()) {
        static std::once_flag once; // per process: a forked child keeps what its parent did
        std::call_once(once, [] {
            KeepLibraryLoaded(); // unloading it would take the thread's code away
            forkedchild::InstallForkSteps();
            // For a process ended by a thread that never loaded or called the library; registered
            // again while the application runs (ExitHandlerRenewal), after those Qt adds meanwhile.
            processend::RegisterExitHandler();
            processend::RegisterWithPython();
        });
        d_->thread = std::thread([impl = d_.get()] { impl->Main(); });
        d_->id = d_->thread.get_id();
        gStarted = true;
    }
    d_->queue.push_back(j);
    d_->Post();
    d_->finished.wait(lk, [&] { return j->done; });
    lk.unlock();
    if (j->error) std::rethrow_exception(j->error);
    return j->ran;
}

void ToolkitThread::WaitForTheEnd() {
    std::unique_lock lk(d_->m);
    for (;;) d_->finished.wait(lk);
}

std::unique_lock<ForkMutex> ToolkitThread::Turn() { return std::unique_lock(d_->turn); }

ToolkitThread::Application ToolkitThread::EnsureApplication() {
    {
        std::lock_guard lk(d_->m);
        if (d_->stopping) return Application::None;
    }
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
    {
        std::lock_guard lk(d_->m);
        if (d_->stopping) return Application::None;
    }
    if (!platform) return Application::None;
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
    QObject::connect(clients, &QTimer::timeout, clients, [impl = d_.get()] {
        std::unique_lock lk(impl->m);
        impl->WatchTheClients(lk);
    });
    clients->start(kClientsWatch);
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
    if (Forked()) return; // they stay the parent's
    std::unique_lock lk(d_->m);
    if (IsCurrent()) {
        if (std::function<void()> destroy = d_->Take(owner)) {
            lk.unlock();
            destroy();
        }
        return;
    }
    if (d_->stopping) {
        // They go, or have gone, with the shut-down. Where that does not come in order, they are
        // left to the process's end, which comes within kEndLimitSeconds all the same: until then
        // this thread waits, touching nothing of them.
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
