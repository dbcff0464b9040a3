#pragma once
// The library's own window toolkit: a thread of the library, started by the first window the
// library shows itself and kept for the life of the process, owns the Qt application and every
// window it shows for any client thread. A client thread hands it the showing and waits for the
// answer; client threads take turns, one window at a time. (A Qt application belongs to the thread
// that made it, and once that thread has ended no other can make one that works: so no client
// thread, which may end at any time, may own it.) Qt takes the first thread that uses its objects as
// its main thread, so nothing of the library touches Qt on a client thread before this one does.

#include <functional>
#include <memory>
#include <mutex>

#include "platform/process_forks.h"

class QApplication;

namespace tam::automation {

// The library stays loaded until the process ends, whatever dlclose is called: for code of its
// own that runs where no client thread's call keeps it (a thread of its own, a hook of Qt's).
void KeepLibraryLoaded();

class ToolkitThread {
public:
    // The process's toolkit (its thread starts with the first Run).
    static ToolkitThread& Instance();
    // Whether the toolkit's thread has been started: a Qt application of the process is then the
    // library's own.
    static bool Started();
    // Whether this process is a child forked with its parent's toolkit (forked_child.h): it has no
    // such thread, so it shows no window, and neither ShutDown nor Dispose waits for one.
    static bool Forked();
    // In a child forked before its parent's toolkit held anything of Qt's (or only Qt's main thread,
    // an application of its own having gone): a toolkit of its own for its first window, the
    // parent's left as it is (its thread is not here, and no longer Qt's main one).
    static void StartAfresh();

    // Whether the caller is the toolkit's thread.
    bool IsCurrent() const;
    // Runs the job on the toolkit's thread and waits for it to return (at once when called from
    // there). False when the job did not run: the process is ending (the toolkit has gone, or will
    // never start).
    bool Run(const std::function<void()>& job);
    // For a client thread whose window the process's end closed: no one answered it, and the
    // process is ending, so it waits for that end and never returns.
    [[noreturn]] void WaitForTheEnd();
    // A client thread's turn to show a window; the others wait until it is given back.
    std::unique_lock<ForkMutex> Turn();

    // On the toolkit's thread: the library's application, made on first use where a display can
    // be reached (DisplayReachable). None when no display can be reached (or the process is
    // ending); Elsewhere when Qt serves widgets on another thread (a client's application, or a
    // client thread that used Qt first). Then nothing is made.
    enum class Application { Ready, None, Elsewhere };
    Application EnsureApplication();
    // The windows of a client thread, made on the toolkit's thread: `destroy` runs there exactly
    // once, by Dispose or when the process ends, whichever comes first.
    void Adopt(const void* owner, std::function<void()> destroy);
    // From the client thread, when its windows are to go (its end): returns once they have gone,
    // true; false where they stay as they are, to be left untouched (its toolkit's thread ends the
    // process itself, or they are the parent's in a forked child).
    bool Dispose(const void* owner);
    // How the toolkit ends with the process: in order, or, where Qt's own end may have begun
    // already, left as it is (nothing of Qt's may be touched then).
    enum class Ending { InOrder, LeftAsItIs };
    // The longest the process's end waits for the toolkit to end in order, from the end's first
    // ShutDown on.
    static constexpr int kEndLimitSeconds = 5;
    // Ends the toolkit when the process ends: in order, the windows of the client threads and the
    // application go, on its thread, before Qt's own exit handlers run; a client thread whose
    // window this closes is answered by no one and waits for the end. Run and EnsureApplication
    // do nothing from then on, also where the toolkit never started: a window call made once the
    // process has begun to end, or on its way then, starts nothing of Qt's. The end runs once, as
    // the first call asks (`how`), its bound counted from that call: a later call waits for its
    // outcome within that bound and answers the same. False where the toolkit is left as it is, or
    // has not ended within kEndLimitSeconds of the first call (its thread holding on somewhere):
    // the process cannot end in order then, and is to end at once. `inExit`: called inside exit().
    // The first thread to call so runs the process's end; another thread's exit() that comes here
    // waits for the end that one brings until the end's bound, and answers false if the process is
    // still there then (the first exit waiting for what will not come). Called from the toolkit's
    // own thread (Qt's exit from inside a window), it touches nothing of Qt's, leaves the windows as
    // they are for the process's end, releases the client threads waiting for jobs not begun, and
    // answers true. From a client thread it takes no lock and waits on nothing a thread of the
    // client's may hold or wait on: a signal handler's exit() comes here on a thread interrupted
    // anywhere, in a window call included.
    bool ShutDown(Ending how, bool inExit);
    // Marks the calling thread as one that may end the process: when it calls exit() (main
    // returning does), the toolkit ends first of all, before any exit handler, whatever Qt has
    // registered meanwhile. A process ended by a thread never marked ends the toolkit from an exit
    // handler, registered when its thread starts and again after Qt may have added its own.
    static void WatchThisThread();

    ToolkitThread(const ToolkitThread&) = delete;
    ToolkitThread& operator=(const ToolkitThread&) = delete;

private:
    ToolkitThread();
    ~ToolkitThread();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tam::automation
