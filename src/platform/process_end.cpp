#include "platform/process_end.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/futex_word.h"
#include "platform/process_forks.h"

namespace tam {
namespace {

// Who writes out what the streams hold as the process ends: nobody yet; EndNow, which then ends
// the process within its bound; or the C library, whose own flush at exit() takes no stream's lock,
// so that anyone else writing a stream meanwhile would write its bytes a second time.
enum Writer : int { kNobodyYet, kEndNow, kTheCLibrary };
std::atomic<int> gWriter{kNobodyYet};

// For the end the other writer brings.
[[noreturn]] void WaitForTheEnd() {
    for (;;) ::pause();
}

// From here on the flush is the C library's, and EndNow leaves it to end the process. Where EndNow
// came first, this thread waits for the end it brings.
void TheCLibraryFlushes(int, void*) {
    int was = kNobodyYet;
    if (!gWriter.compare_exchange_strong(was, kTheCLibrary) && was == kEndNow) WaitForTheEnd();
}

// exit() runs the exit handlers, then the destructors of the program and of the libraries (a run
// registered as the program starts, so after the handlers registered since), then flushes the
// streams. The destructors of the libraries loaded after this one (a client's later dlopen, Qt's
// plug-ins) run after this one, and may wait as long as they like: so the streams pass to the C
// library from a handler registered here, tied to no library, which exit() runs once that run of
// destructors has returned, right before its flush (only a handler tied to no library that a
// library loaded with the program registered as it started comes after it). At an unload of the
// library this state goes with its code.
__attribute__((destructor)) void TheCLibraryFlushesNext() {
    if (gWriter.load() == kEndNow) WaitForTheEnd();
    if (!InsideExit() || RegisterOnExitAsTheProcessEnds(TheCLibraryFlushes, nullptr) != 0)
        TheCLibraryFlushes(0, nullptr);
}

// What EndNow writes out: stdout, stderr, then every stream, each by a thread of its own, under the
// stream's lock: a thread waits where another holds it (what that one writes goes once), or where its
// descriptor takes nothing more, and the process ends all the same.
constexpr int kStreams = 3;
FILE* Stream(int n) { return n == 0 ? stdout : n == 1 ? stderr : nullptr; }
std::atomic<int> gFlushed{0};
void* Flush(void* stream) {
    std::fflush(static_cast<FILE*>(stream));
    ++gFlushed;
    return nullptr;
}

// The threads ReadyToEndNow made, waiting for EndNow to ring (the futex word goes to kRung, or to
// kDismissed where they could not all be made), and the process they were made in: a forked child
// has none of them.
constexpr int kRung = 1, kDismissed = 2;
std::atomic<int> gRung{0};
std::atomic<pid_t> gReadyIn{0};
void* FlushWhenRung(void* stream) {
    WaitWhile(gRung, 0);
    if (gRung.load() == kDismissed) return nullptr;
    Flush(stream);
    WaitForTheEnd(); // ending, the thread could wait for what the interrupted thread holds
}

} // namespace

bool ReadyToEndNow() {
    const pid_t self = ::getpid();
    if (gReadyIn.load() == self) return true;
    gRung = 0;
    for (int n = 0; n < kStreams; ++n)
        if (!StartDetached(FlushWhenRung, Stream(n))) {
            gRung = kDismissed;
            WakeAll(gRung);
            return false;
        }
    gReadyIn = self;
    return true;
}

void EndNow(int status, std::chrono::milliseconds flushFor) {
    // Once the C library's flush at exit() has begun, it ends the process as it ends any, waiting on
    // a stream that takes its bytes slowly, or not at all, as any process waits.
    if (int was = kNobodyYet; !gWriter.compare_exchange_strong(was, kEndNow)) WaitForTheEnd();
    int started = 0;
    if (gReadyIn.load() == ::getpid()) {
        started = kStreams;
        gRung = kRung;
        WakeAll(gRung);
    } else {
        for (int n = 0; n < kStreams; ++n)
            if (StartDetached(Flush, Stream(n))) ++started;
    }
    // Nanosleep alone: the clock and the wait take nothing the interrupted thread may hold.
    for (const auto until = std::chrono::steady_clock::now() + flushFor;
         gFlushed.load() < started && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::_exit(status);
}

bool EndAfter(int status, std::chrono::steady_clock::duration after) {
    struct End {
        int status;
        timespec at;
    };
    // steady_clock reads the monotonic clock, on which the thread sleeps.
    const auto at = std::chrono::steady_clock::now() + std::max(after, after.zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    auto* end = new End{status, {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)}};
    const bool started = StartDetached(
        [](void* arg) -> void* {
            const End e = *static_cast<End*>(arg);
            delete static_cast<End*>(arg);
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &e.at, nullptr) == EINTR) {}
            EndNow(e.status);
        },
        end);
    if (!started) delete end;
    return started;
}

bool StartDetached(void* (*run)(void*), void* arg) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    const bool started = pthread_create(&thread, &attr, run, arg) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

namespace {

// Where the C library's exit() lies, found as the program or library loads: InsideExit runs where
// nothing may be allocated (in a signal handler's exit() that interrupted a fork).
struct Code {
    uintptr_t begin = 0, end = 0;
};
Code FindExit() {
    Code c;
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    void* entry = libc ? dlsym(libc, "exit") : nullptr;
    Dl_info info{};
    void* extra = nullptr;
    if (entry && dladdr1(entry, &info, &extra, RTLD_DL_SYMENT) && extra) {
        const auto* symbol = static_cast<const ElfW(Sym)*>(extra);
        c.begin = reinterpret_cast<uintptr_t>(entry);
        c.end = c.begin + symbol->st_size;
    }
    if (libc) dlclose(libc);
    return c;
}
const Code gExitCode = FindExit();

} // namespace

bool InsideExit() {
    struct Walk {
        Code code;
        bool found = false;
    } walk{gExitCode};
    if (walk.code.begin == walk.code.end) return false;
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* arg) {
            auto* w = static_cast<Walk*>(arg);
            int beforeInstruction = 0;
            uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
            // A caller's frame holds its return address: the call is the instruction before it
            // (exit() never returns, so its call may be its last instruction).
            if (!beforeInstruction && ip != 0) --ip;
            if (ip >= w->code.begin && ip < w->code.end) {
                w->found = true;
                return _URC_END_OF_STACK;
            }
            return _URC_NO_REASON;
        },
        &walk);
    return walk.found;
}

} // namespace tam
