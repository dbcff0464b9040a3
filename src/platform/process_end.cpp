#include "platform/process_end.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/process_forks.h"

namespace tam {

bool InsideExit() {
    struct Code {
        uintptr_t begin = 0, end = 0;
    };
    static std::atomic<const Code*> where{nullptr};
    const Code* exitCode = MadeOnFirstUse(
        where,
        [] {
            auto* c = new Code;
            void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
            void* entry = libc ? dlsym(libc, "exit") : nullptr;
            Dl_info info{};
            void* extra = nullptr;
            if (entry && dladdr1(entry, &info, &extra, RTLD_DL_SYMENT) && extra) {
                const auto* symbol = static_cast<const ElfW(Sym)*>(extra);
                c->begin = reinterpret_cast<uintptr_t>(entry);
                c->end = c->begin + symbol->st_size;
            }
            if (libc) dlclose(libc);
            return static_cast<const Code*>(c);
        },
        [](const Code* extra) { delete extra; });
    struct Walk {
        Code code;
        bool found = false;
    } walk{*exitCode};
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

void EndTheProcessNow(int status, std::chrono::milliseconds flushFor) {
    static std::atomic<bool> flushed{false};
    pthread_t flusher{};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const bool started = pthread_create(
                             &flusher, &attr,
                             [](void*) -> void* {
                                 std::fflush(nullptr);
                                 flushed = true;
                                 return nullptr;
                             },
                             nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (started) {
        const auto until = std::chrono::steady_clock::now() + flushFor;
        while (!flushed && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        // No thread to spare: the standard streams, where no thread holds them.
        for (FILE* stream : {stdout, stderr})
            if (::ftrylockfile(stream) == 0) {
                ::fflush_unlocked(stream);
                ::funlockfile(stream);
            }
    }
    ::_exit(status);
}

} // namespace tam
