/*
 * Wraps std::chrono::steady_clock: milliseconds since its epoch are truncated to 32 bits, and
 * Sleep blocks the calling thread.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace tam {

uint32_t SteadyClock::timeGetTime() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void SteadyClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace tam
