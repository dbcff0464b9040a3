#include "platform/process_forks.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

namespace tam {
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
    for (int s = 0; s < kStages; ++s) {
        tRan[s] = gStages[s].ready.load(std::memory_order_acquire);
        if (tRan[s] && gStages[s].steps.before) gStages[s].steps.before();
    }
}

void After(void (*ForkSteps::*step)()) {
    for (int s = kStages - 1; s >= 0; --s) {
        if (!tRan[s]) continue;
        tRan[s] = false;
        if (void (*f)() = gStages[s].steps.*step) f();
    }
}

void Parent() { After(&ForkSteps::parent); }
void Child() { After(&ForkSteps::child); }

} // namespace

void InstallForkSteps(ForkStage stage, const ForkSteps& steps) {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(Before, Parent, Child); });
    Stage& s = gStages[static_cast<int>(stage)];
    if (s.claimed.exchange(true)) return;
    s.steps = steps;
    s.ready.store(true, std::memory_order_release);
}

} // namespace tam
