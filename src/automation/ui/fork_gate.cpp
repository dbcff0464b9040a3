#include "automation/ui/fork_gate.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/process_forks.h"

namespace tam::automation::gate {
namespace {

struct Gate {
    ForkMutex m;
    ForkCondition changed;
    bool busy = false;    // the window thread runs and may hold Qt's locks
    bool leaving = false; // it is about to: no fork finds it idle from now on
    unsigned spell = 0;   // its busy spells so far: a fork asks it once in each where it can be asked
    unsigned askers = 0;  // the ways to ask it set so far
    int waiting = 0;      // forks that have not found it idle yet
    int qtBusy = 0;       // Qt's own threads that run (each may hold Qt's locks or the C library's)
    int forking = 0;      // forks under way that found the window thread and Qt's threads all idle
    bool closed = false;  // no window thread to wait for
    // Where a fork asks a busy window thread to stop. A lock of its own: no lock of the gate's is
    // held while Qt's are taken to ask the thread.
    ForkMutex askM;
    void (*ask)(void*) = nullptr;
    void* target = nullptr;
};
// Never destroyed: the window thread uses it until the process ends.
Gate& gGate = *new Gate;

thread_local bool tBusy = false; // the window thread is marked busy (its own copy of gGate.busy)
thread_local bool tQtBusy = false; // one of Qt's threads is counted in gGate.qtBusy
thread_local bool tNeverWait = false; // a thread the window thread may wait for
// How often the window thread has gone on while a fork was under way, its wait having run out.
std::atomic<unsigned> gLeftDuringAFork{0};
// On a forking thread, from before the fork to after it: it is counted (in gGate.waiting until it
// has found the window thread idle or given up); it found the window thread idle (within the
// bound), and how often that thread had gone on by then.
thread_local bool tForkCounted = false;
thread_local bool tForkFoundIdle = false; // ... and counts in gGate.forking
thread_local unsigned tLeftBeforeTheFork = 0;

} // namespace

// It goes on once the forks that found it idle are done; forks that come meanwhile find it busy,
// and ask it again once it is.
void MarkBusy() {
    if (tBusy) return;
    std::unique_lock lk(gGate.m);
    gGate.leaving = true;
    if (!gGate.changed.wait_for(lk, kForkWaitLimit, [] { return gGate.forking == 0; })) ++gLeftDuringAFork;
    gGate.leaving = false;
    gGate.busy = tBusy = true;
    ++gGate.spell;
    gGate.changed.notify_all();
}

void MarkIdle() {
    if (!tBusy) return;
    std::lock_guard lk(gGate.m);
    gGate.busy = tBusy = false;
    gGate.changed.notify_all();
}

// A thread of Qt's goes on at once while a fork only waits for the threads to be idle: the window
// thread may be waiting for it then (a D-Bus call's answer). Once the fork has found them all idle,
// it waits for that fork, as long at most.
void MarkQtThreadBusy() {
    if (tQtBusy) return;
    std::unique_lock lk(gGate.m);
    if (!gGate.changed.wait_for(lk, kForkWaitLimit, [] { return gGate.forking == 0; })) ++gLeftDuringAFork;
    ++gGate.qtBusy;
    tQtBusy = true;
}

void MarkQtThreadIdle() {
    if (!tQtBusy) return;
    std::lock_guard lk(gGate.m);
    --gGate.qtBusy;
    tQtBusy = false;
    gGate.changed.notify_all();
}

void IdleForAFork() {
    MarkIdle();
    {
        // Idle until the forks waiting for it have found it so (those coming meanwhile find it at
        // once), as long at most as a fork waits.
        std::unique_lock lk(gGate.m);
        gGate.changed.wait_for(lk, kForkWaitLimit, [] { return gGate.waiting == 0; });
    }
    MarkBusy();
}

void SetAsker(void (*ask)(void*), void* target) {
    {
        std::lock_guard lk(gGate.askM);
        gGate.ask = ask;
        gGate.target = target;
    }
    // A fork that found no way to ask the busy thread asks now.
    std::lock_guard lk(gGate.m);
    ++gGate.askers;
    gGate.changed.notify_all();
}

void ForksHereNeverWait() { tNeverWait = true; }

// Not on the window thread itself or one it may be waiting for, nor where there is none.
void HoldTheWindowThread() {
    tForkCounted = tForkFoundIdle = false;
    if (tBusy || tNeverWait) return;
    std::unique_lock lk(gGate.m);
    if (gGate.closed) return;
    tForkCounted = true;
    ++gGate.waiting;
    // The window thread, once idle, stays so until the fork is done; Qt's threads go on until they
    // are all idle at once with it, which the fork then keeps them until it is done. A busy window
    // thread is asked once in each of its busy spells.
    const auto until = std::chrono::steady_clock::now() + kForkWaitLimit;
    struct Tried {
        unsigned spell = 0, askers = 0;
        bool operator==(const Tried&) const = default;
    } tried;
    const auto now = [] { return Tried{gGate.spell, gGate.askers}; };
    for (;;) {
        if (!gGate.busy && !gGate.leaving && gGate.qtBusy == 0) {
            tForkFoundIdle = true;
            break;
        }
        if (gGate.busy && !(now() == tried)) {
            tried = now();
            lk.unlock();
            {
                std::lock_guard ask(gGate.askM);
                if (gGate.ask && gGate.target) gGate.ask(gGate.target);
            }
            lk.lock();
            continue;
        }
        const bool changed = gGate.changed.wait_until(lk, until, [&] {
            return (!gGate.busy && !gGate.leaving && gGate.qtBusy == 0) || (gGate.busy && !(now() == tried));
        });
        if (!changed) break;
    }
    --gGate.waiting;
    if (tForkFoundIdle) ++gGate.forking;
    gGate.changed.notify_all();
    tLeftBeforeTheFork = gLeftDuringAFork.load();
}

void LetTheWindowThreadGo() {
    if (!std::exchange(tForkCounted, false)) return;
    std::lock_guard lk(gGate.m);
    if (tForkFoundIdle) --gGate.forking;
    gGate.changed.notify_all();
}

// The count of the thread's goings-on copied into the child tells whether it went on meanwhile.
bool ForkFoundTheWindowThreadIdle() {
    return !tForkCounted || (tForkFoundIdle && gLeftDuringAFork.load() == tLeftBeforeTheFork);
}

void Afresh() {
    // The forking thread is the child's only one: neither its window thread nor one of Qt's.
    tBusy = tQtBusy = tNeverWait = tForkCounted = false;
    gGate.busy = gGate.leaving = false;
    gGate.waiting = gGate.qtBusy = gGate.forking = 0;
    gGate.closed = false;
    gGate.ask = nullptr;
    gGate.target = nullptr;
}

void Close() {
    tForkCounted = false;
    gGate.closed = true;
}

} // namespace tam::automation::gate
