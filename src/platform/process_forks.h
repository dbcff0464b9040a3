#pragma once
// The process's fork handling, in one place. A fork copies the memory of every thread but runs only
// the forking one. Two things of the parent's other threads stay in the child for good:
//  - a lock one of them held at that instant, which no thread there will give back;
//  - their places in a lock or condition variable they were waiting on: the child's first notify
//    may go through, but a later one then waits for a waiter that is not there (the C library's
//    condition variables count their waiters), so unlocking what the parent held is not enough.
// So every lock and condition variable of the parts that step in around a fork (the library's
// window thread and its display checks, the saves' bookkeeping) is a ForkMutex or a ForkCondition:
// each enters one list as it is made and leaves it as it goes, and the child's first step makes
// every one on the list anew, unlocked and with no waiter, before any part's own step runs there.
// A new one cannot be forgotten: there is no other kind in those parts. One may live in static
// storage or on the heap, never on a thread's stack: the child writes each one anew where it lies,
// and there the stack of a thread that is not in the child is free memory, which the child's own
// threads take for their stacks (the list would then run through them).
//
// Parts step in around a fork through this unit, never with pthread_atfork themselves: the C
// library runs handlers in the order they were registered (the last first), and that order
// depends on which part happened to come first in a run. The stages, in the order their steps run
// before a fork (after it, the other way round):
//  1. WindowThread: the library's window thread, when the library runs one, is brought to a point
//     where it holds none of Qt's locks (waiting for an event, or at an event delivered for the
//     purpose), and held there until the fork is done (automation/ui/fork_gate.h), the threads Qt
//     started for it idle at the same instant. The forking
//     thread waits for that a bounded time; forks from the window thread itself or from a thread
//     Qt started (which the window thread may be waiting for) do not wait. The window thread, held,
//     waits for the fork at most as long, then goes on, and the child knows it. Such a child, and
//     every child forked from it, has its end bounded (automation/ui/forked_child.h); a fork there
//     first waits until that child has registered what bounds it, 2 s after its start at most.
//  2. DisplayChecks: in the child, the attempt of a thread of the parent's is forgotten.
//  3. Saves: in the child, the parent's list of named temporary files is forgotten.
// After the last stage's step before the fork, the lock of the system's own exit-handler
// registrations is taken (RegisterAtExit below), then the list's own lock, so that the child
// finds the list whole; it is held only while an entry is put in or taken out (a few pointers).
// So every wait of the steps before a fork has a bound: the first stage's, the registrations' (their
// holder only registers a handler), and the list's lock's, whose holder only writes a few pointers. The later stages take no lock before the fork: their
// children make their locks anew and forget what the parent's threads were doing.
// (A fork from a signal handler that interrupted a thread holding the list's lock would wait for
// that thread for good: such a fork is outside what POSIX allows.)

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tam {

enum class ForkStage { WindowThread, DisplayChecks, Saves };

struct ForkSteps {
    void (*before)() = nullptr; // on the forking thread, before the fork
    void (*parent)() = nullptr; // on it, in the parent, after the fork
    void (*child)() = nullptr;  // on it, in the child: the only thread there
};

// Installs the steps of a stage, once in the process's life (a later call for the same stage is
// ignored). A step after the fork runs only where that stage's step before it ran: a stage
// installed during a fork joins from the next one.
void InstallForkSteps(ForkStage stage, const ForkSteps& steps);

// Registers an exit handler with the C library (atexit, on_exit) while no fork is under way; 0 when
// registered, as the C library answers. Registering takes the C library's lock of its list of exit
// handlers (at_quick_exit's too), which a fork does not make anew: a child forked while another thread of the parent
// held it would find it held for good, and wait there at its exit. So every exit handler of the
// system's own is registered through these, on whatever thread (a client's thread calling the
// library, the window thread, one ending the process), never with atexit or on_exit themselves.
// Not for a thread that may wait for that lock for good (a forked child's, which the lock may
// have been left held in): a fork there would wait for it as long.
int RegisterAtExit(void (*handler)());
int RegisterOnExit(void (*handler)(int status, void* arg), void* arg);
int RegisterAtQuickExit(void (*handler)());
// The same, once the process has begun to end (exit() under way, or a Python interpreter's end):
// a registration or fork under way is waited for kEndsRegistrationWait at most, and the handler is
// then registered all the same. The thread holding that lock may be the very one that calls this,
// its signal handler having called exit() while it registered or forked, or another that never
// goes on; and a fork made once the process has begun to end is outside what the system promises.
inline constexpr std::chrono::milliseconds kEndsRegistrationWait{100};
int RegisterOnExitAsTheProcessEnds(void (*handler)(int status, void* arg), void* arg);
// As RegisterAtExit, for a thread the process's end waits for (the library's window thread): a
// registration or fork under way is waited for kEndsRegistrationWait at most, and where it has not
// ended by then nothing is registered (-1): the caller registers again later. A fork that a signal
// interrupted, its handler ending the process, never ends.
int RegisterAtExitUnlessForking(void (*handler)());

// Whether the calling thread is inside a fork: from the first step of the stages before it to the
// last step after it. Meanwhile the window thread may be held for it or waiting for it, and the C
// library may hold its own locks of the process for this very thread (its allocator's, its list of
// streams, taken after the stages' steps before the fork and given back before those after it): a
// signal handler that interrupts the fork finds them held for good, so nothing it calls may
// allocate, nor wait for another thread.
bool InsideAFork();

// An entry of the list of objects made anew in a forked child.
class RenewedInAChild {
public:
    RenewedInAChild(const RenewedInAChild&) = delete;
    RenewedInAChild& operator=(const RenewedInAChild&) = delete;

protected:
    explicit RenewedInAChild(void (*renew)(RenewedInAChild&));
    ~RenewedInAChild();

private:
    friend struct RenewalList;
    void (*renew_)(RenewedInAChild&);
    RenewedInAChild* prev_ = nullptr;
    RenewedInAChild* next_ = nullptr;
};

// A std::mutex that a forked child finds unlocked, whoever held it in the parent.
class ForkMutex : private RenewedInAChild {
public:
    ForkMutex() : RenewedInAChild(&Renew) {}
    void lock() { m_.lock(); }
    bool try_lock() { return m_.try_lock(); }
    void unlock() { m_.unlock(); }

private:
    friend class ForkCondition;
    static void Renew(RenewedInAChild& self);
    std::mutex m_;
};

// A std::condition_variable for a ForkMutex, that a forked child finds with no waiter, whoever
// waited on it in the parent.
class ForkCondition : private RenewedInAChild {
public:
    ForkCondition() : RenewedInAChild(&Renew) {}
    void notify_one() noexcept { cv_.notify_one(); }
    void notify_all() noexcept { cv_.notify_all(); }
    void wait(std::unique_lock<ForkMutex>& lk) {
        Inner inner(lk);
        cv_.wait(inner.lk);
    }
    template <class Predicate>
    void wait(std::unique_lock<ForkMutex>& lk, Predicate done) {
        Inner inner(lk);
        cv_.wait(inner.lk, done);
    }
    template <class Rep, class Period, class Predicate>
    bool wait_for(std::unique_lock<ForkMutex>& lk, const std::chrono::duration<Rep, Period>& time, Predicate done) {
        Inner inner(lk);
        return cv_.wait_for(inner.lk, time, done);
    }
    template <class Clock, class Duration, class Predicate>
    bool wait_until(std::unique_lock<ForkMutex>& lk, const std::chrono::time_point<Clock, Duration>& until,
                    Predicate done) {
        Inner inner(lk);
        return cv_.wait_until(inner.lk, until, done);
    }

private:
    // The ForkMutex's own std::mutex, held as `lk` holds it, for the wait; given back to `lk`.
    struct Inner {
        explicit Inner(std::unique_lock<ForkMutex>& outer) : lk(outer.mutex()->m_, std::adopt_lock) {}
        ~Inner() { (void)lk.release(); }
        std::unique_lock<std::mutex> lk;
    };
    static void Renew(RenewedInAChild& self);
    std::condition_variable cv_;
};

// The object in `slot`, made by `make` on first use without a guard of the compiler's, which a child
// forked while another thread of the parent made the object would find taken for good. The library
// holds no static made under such a guard (a test reads its code for one): a static is made at
// compile time, as the library loads, or by this. Threads
// making it at once each make one: the first is kept, the others given to `discard`. Null where
// `make` gives none (tried again at the next use).
template <class T, class Make, class Discard>
T* MadeOnFirstUse(std::atomic<T*>& slot, Make make, Discard discard) {
    if (T* made = slot.load(std::memory_order_acquire)) return made;
    T* mine = make();
    if (!mine) return nullptr;
    T* first = nullptr;
    if (slot.compare_exchange_strong(first, mine, std::memory_order_acq_rel)) return mine;
    discard(mine);
    return first;
}

} // namespace tam
