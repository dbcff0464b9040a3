#include "automation/ui/toolkit_thread.h"

#include <dlfcn.h>

#include <QApplication>

#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "automation/ui/display_probe.h"
#include "platform/qt/fit_captions.h"

namespace tam::automation {
namespace {

std::atomic<bool> gStarted{false};

// The library stays loaded once its thread runs: unloading it would take the thread's code away.
void PinLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PinLibrary), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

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
    std::vector<std::pair<const void*, std::function<void()>>> atExit;
    std::unique_ptr<QApplication> app; // the toolkit's thread only
    std::mutex turn;

    void Post() {
        if (posting) QMetaObject::invokeMethod(posting, [this] { Drain(); }, Qt::QueuedConnection);
        else work.notify_one();
    }

    void Execute(Job& job) {
        try {
            (*job.fn)();
        } catch (...) {
            job.error = std::current_exception();
        }
        // Exit handlers run last registered first. Qt registers its own as it first uses each of
        // its parts, here; the windows and the application must go before any of those.
        std::atexit([] { Instance().ShutDown(); });
        std::lock_guard lk(m);
        job.done = job.ran = true;
        finished.notify_all();
    }

    void Drain() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::lock_guard lk(m);
                if (queue.empty()) return;
                job = queue.front();
                queue.pop_front();
            }
            Execute(*job);
        }
    }

    void Main() {
        std::unique_lock lk(m);
        while (!stopping && !posting) {
            if (queue.empty()) {
                work.wait(lk);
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
        auto windows = std::move(atExit);
        atExit.clear();
        lk.unlock();
        for (auto& w : windows) w.second();
        app.reset();
        lk.lock();
        for (const auto& job : queue) job->done = true;
        queue.clear();
        down = true;
        finished.notify_all();
        // The thread never ends: like a program's main thread, its Qt thread data must outlive
        // what Qt destroys when the process ends.
        work.wait(lk, [] { return false; });
    }
};

ToolkitThread::ToolkitThread() : d_(std::make_unique<Impl>()) {}

ToolkitThread::~ToolkitThread() = default;

void ToolkitThread::ShutDown() {
    std::unique_lock lk(d_->m);
    if (!d_->thread.joinable() || d_->stopping) return;
    d_->stopping = true;
    if (IsCurrent()) return; // the process ends from inside a window: nothing can wait here
    if (d_->posting) QMetaObject::invokeMethod(d_->posting, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    d_->work.notify_all();
    d_->finished.wait(lk, [&] { return d_->down; });
    d_->thread.detach();
}

ToolkitThread& ToolkitThread::Instance() {
    // Never destroyed: its thread waits on it until the process ends.
    static ToolkitThread* toolkit = new ToolkitThread;
    return *toolkit;
}

bool ToolkitThread::Started() { return gStarted.load(); }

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
        PinLibrary();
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

std::unique_lock<std::mutex> ToolkitThread::Turn() { return std::unique_lock(d_->turn); }

bool ToolkitThread::EnsureApplication() {
    if (d_->app) return true;
    if (QCoreApplication::instance() || !DisplayReachable()) return false;
    static int argc = 1;
    static char name[] = "Tambrelink";
    static char* argv[] = {name, nullptr};
    d_->app = std::make_unique<QApplication>(argc, argv);
    // Its windows are dialogs that come and go; the last one closing ends nothing.
    d_->app->setQuitOnLastWindowClosed(false);
    InstallCaptionFitter(*d_->app);
    std::lock_guard lk(d_->m);
    d_->posting = d_->app.get();
    d_->Post(); // jobs queued meanwhile, while this one goes on to show its window
    return true;
}

void ToolkitThread::AtExit(const void* owner, std::function<void()> destroy) {
    std::lock_guard lk(d_->m);
    d_->atExit.emplace_back(owner, std::move(destroy));
}

void ToolkitThread::Forget(const void* owner) {
    std::lock_guard lk(d_->m);
    std::erase_if(d_->atExit, [owner](const auto& w) { return w.first == owner; });
}

} // namespace tam::automation
