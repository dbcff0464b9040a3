#include "platform/process_forks.h"

#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace tam {

// The objects made anew in a forked child, a list through the objects themselves (nothing is
// allocated), under a lock held only while one is put in or taken out. Constant-initialised, so
// that objects made while the program's statics are still being made find it ready.
struct RenewalList {
    static inline pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    static inline RenewedInAChild* first = nullptr;

    static void Add(RenewedInAChild& e) {
        pthread_mutex_lock(&lock);
        e.next_ = first;
        if (first) first->prev_ = &e;
        first = &e;
        pthread_mutex_unlock(&lock);
    }
    static void Remove(RenewedInAChild& e) {
        pthread_mutex_lock(&lock);
        (e.prev_ ? e.prev_->next_ : first) = e.next_;
        if (e.next_) e.next_->prev_ = e.prev_;
        pthread_mutex_unlock(&lock);
    }
    // In the child, the only thread there: the list as the fork found it, each object made anew.
    static void RenewAll() {
        pthread_mutex_init(&lock, nullptr);
        for (RenewedInAChild* e = first; e; e = e->next_) e->renew_(*e);
    }
};

namespace {

void RegisterOnce();

// Held while one of the system's exit handlers is registered, and by a fork from before it to
// after it. Constant-initialised: handlers are registered as the program and the library load.
pthread_mutex_t gExitRegistration = PTHREAD_MUTEX_INITIALIZER;

// How long a registration waits for one under way, or a fork: for good; kEndsRegistrationWait at
// most (a default mutex held by the calling thread itself times out as one held by another does),
// then registering all the same; or as long, then not at all.
enum class Wait { ForGood, AMomentThenAllTheSame, AMomentAtMost };
template <class Register>
int ApartFromForks(Register reg, Wait wait = Wait::ForGood) {
    RegisterOnce();
    bool held = true;
    if (wait == Wait::ForGood) {
        pthread_mutex_lock(&gExitRegistration);
    } else {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        const auto ns = until.tv_nsec + std::chrono::nanoseconds(kEndsRegistrationWait).count();
        until.tv_sec += ns / 1'000'000'000;
        until.tv_nsec = ns % 1'000'000'000;
        held = pthread_mutex_clocklock(&gExitRegistration, CLOCK_MONOTONIC, &until) == 0;
        if (!held && wait == Wait::AMomentAtMost) return -1;
    }
    const int answer = reg();
    if (held) pthread_mutex_unlock(&gExitRegistration);
    return answer;
}

// Set on a thread from the first of its steps before a fork to the last of those after it.
thread_local bool tInsideAFork = false;

} // namespace

int RegisterAtExit(void (*handler)()) {
    return ApartFromForks([handler] { return std::atexit(handler); });
}

int RegisterOnExit(void (*handler)(int, void*), void* arg) {
    return ApartFromForks([handler, arg] { return ::on_exit(handler, arg); });
}

int RegisterAtQuickExit(void (*handler)()) {
    return ApartFromForks([handler] { return std::at_quick_exit(handler); });
}

int RegisterOnExitAsTheProcessEnds(void (*handler)(int, void*), void* arg) {
    return ApartFromForks([handler, arg] { return ::on_exit(handler, arg); }, Wait::AMomentThenAllTheSame);
}

int RegisterAtExitUnlessForking(void (*handler)()) {
    return ApartFromForks([handler] { return std::atexit(handler); }, Wait::AMomentAtMost);
}

bool InsideAFork() { return tInsideAFork; }

RenewedInAChild::RenewedInAChild(void (*renew)(RenewedInAChild&)) : renew_(renew) {
    RegisterOnce();
    RenewalList::Add(*this);
}

RenewedInAChild::~RenewedInAChild() { RenewalList::Remove(*this); }

// Made anew in place, the old state dropped unseen: destroying it could wait for the parent's
// waiters, and nothing of it is held by a thread of the child.
void ForkMutex::Renew(RenewedInAChild& self) { ::new (&static_cast<ForkMutex&>(self).m_) std::mutex; }
void ForkCondition::Renew(RenewedInAChild& self) {
    ::new (&static_cast<ForkCondition&>(self).cv_) std::condition_variable;
}

namespace {

constexpr int kStages = 3;

struct Stage {
    std::atomic<bool> ready{false};
    std::atomic<bool> claimed{false};
    ForkSteps steps;
};
Stage gStages[kStages];

// Which stages' steps before the fork ran on this thread: only theirs run after it.
thread_local bool tRan[kStages] = {};

void Before() {
    tInsideAFork = true;
    for (int s = 0; s < kStages; ++s) {
        tRan[s] = gStages[s].ready.load(std::memory_order_acquire);
        if (tRan[s] && gStages[s].steps.before) gStages[s].steps.before();
    }
    pthread_mutex_lock(&gExitRegistration);
    pthread_mutex_lock(&RenewalList::lock);
}

void After(void (*ForkSteps::*step)()) {
    for (int s = kStages - 1; s >= 0; --s) {
        if (!tRan[s]) continue;
        tRan[s] = false;
        if (void (*f)() = gStages[s].steps.*step) f();
    }
}

void Parent() {
    pthread_mutex_unlock(&RenewalList::lock);
    pthread_mutex_unlock(&gExitRegistration);
    After(&ForkSteps::parent);
    tInsideAFork = false;
}

void Child() {
    pthread_mutex_init(&gExitRegistration, nullptr);
    RenewalList::RenewAll();
    After(&ForkSteps::child);
    tInsideAFork = false;
}

void RegisterOnce() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(Before, Parent, Child); });
}

} // namespace

void InstallForkSteps(ForkStage stage, const ForkSteps& steps) {
    RegisterOnce();
    Stage& s = gStages[static_cast<int>(stage)];
    if (s.claimed.exchange(true)) return;
    s.steps = steps;
    s.ready.store(true, std::memory_order_release);
}

} // namespace tam
