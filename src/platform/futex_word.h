#pragma once
// Waits on a word and wakes its waiters with the kernel's futex calls alone: a wake never waits for
// the waiters, no lock is held and nothing is allocated. So a thread that a signal interrupted in such
// a wait, its handler then ending the process, holds up no one; a forked child finds no waiter of
// the parent's on the word; and the process's end may wait or ring on one whatever its other threads
// hold.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>

namespace tam {

// Waits while `word` holds `value`, until `until` at most (for good where it is the clock's epoch).
inline void WaitWhile(std::atomic<int>& word, int value,
                      std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point{}) {
    using Clock = std::chrono::steady_clock;
    while (word.load() == value) {
        timespec at{};
        if (until != Clock::time_point{}) {
            if (Clock::now() >= until) return;
            // steady_clock reads the monotonic clock, which an absolute futex wait counts on.
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
            at = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        }
        ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, value,
                  until != Clock::time_point{} ? &at : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
    }
}

inline void WakeAll(std::atomic<int>& word) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX, nullptr, nullptr, 0);
}

} // namespace tam
