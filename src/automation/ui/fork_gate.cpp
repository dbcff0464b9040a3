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
    bool busy = false; // the window thread runs and may hold Qt's locks
    int forks = 0;     // forks waiting or under way
    int qtBusy = 0;    // Qt's own threads that run (each may hold Qt's locks or the C library's)
    int forking = 0;   // forks under way that found the window thread and Qt's threads all idle
    bool closed = false; // no window thread to wait for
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
// On a forking thread, from before the fork to after it: it counts in gGate.forks; it found the
// window thread idle (within the bound), and how often that thread had gone on by then.
thread_local bool tForkCounted = false;
thread_local bool tForkFoundIdle = false; // ... and counts in gGate.forking
thread_local unsigned tLeftBeforeTheFork = 0;

} // namespace

void MarkBusy() {
    if (tBusy) return;
    std::unique_lock lk(gGate.m);
    if (!gGate.changed.wait_for(lk, kForkWaitLimit, [] { return gGate.forks == 0; })) ++gLeftDuringAFork;
    gGate.busy = tBusy = true;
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
    MarkBusy();
}

void SetAsker(void (*ask)(void*), void* target) {
    std::lock_guard lk(gGate.askM);
    gGate.ask = ask;
    gGate.target = target;
}

void ForksHereNeverWait() { tNeverWait = true; }

// Not on the window thread itself or one it may be waiting for, nor where there is none.
void HoldTheWindowThread() {
    tForkCounted = tForkFoundIdle = false;
    if (tBusy || tNeverWait) return;
    std::unique_lock lk(gGate.m);
    if (gGate.closed) return;
    ++gGate.forks;
    tForkCounted = true;
    if (gGate.busy) {
        lk.unlock();
        {
            std::lock_guard ask(gGate.askM);
            if (gGate.ask && gGate.target) gGate.ask(gGate.target);
        }
        lk.lock();
    }
    // The window thread, once idle, stays so until the fork is done; Qt's threads go on until they
    // are all idle at once with it, which the fork then keeps them until it is done.
    tForkFoundIdle = gGate.changed.wait_for(lk, kForkWaitLimit, [] { return !gGate.busy && gGate.qtBusy == 0; });
    if (tForkFoundIdle) ++gGate.forking;
    tLeftBeforeTheFork = gLeftDuringAFork.load();
}

void LetTheWindowThreadGo() {
    if (!std::exchange(tForkCounted, false)) return;
    std::lock_guard lk(gGate.m);
    if (tForkFoundIdle) --gGate.forking;
    --gGate.forks;
    gGate.changed.notify_all();
}

// The count of the thread's goings-on copied into the child tells whether it went on meanwhile.
bool ForkFoundTheWindowThreadIdle() {
    return !tForkCounted || (tForkFoundIdle && gLeftDuringAFork.load() == tLeftBeforeTheFork);
}

void Afresh() {
    // The forking thread is the child's only one: neither its window thread nor one of Qt's.
    tBusy = tQtBusy = tNeverWait = tForkCounted = false;
    gGate.busy = false;
    gGate.forks = gGate.qtBusy = gGate.forking = 0;
    gGate.closed = false;
    gGate.ask = nullptr;
    gGate.target = nullptr;
}

void Close() {
    tForkCounted = false;
    gGate.closed = true;
}

} // namespace tam::automation::gate
