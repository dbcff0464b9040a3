#pragma once
#include <cstdint>

namespace tam {

// Millisecond clock with the wrap-around semantics of a 32-bit tick counter. Engines measure
// time-outs and delays only through this, so tests can drive time instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary origin, wrapping at 2^32.
    virtual uint32_t timeGetTime() = 0;
    // Lets time pass (a busy-wait or pause of the caller); the test clock just advances.
    virtual void Sleep(uint32_t ms) = 0;

    // Milliseconds elapsed since a tick taken earlier; correct across the 2^32 wrap.
    static uint32_t Elapsed(uint32_t since, uint32_t now) { return now - since; }
};

class SteadyClock final : public Clock {
public:
    uint32_t timeGetTime() override;
    void Sleep(uint32_t ms) override;
};

// Time moves only when a test (or a waiting engine) advances it. Each read may also advance by a
// fixed step so that polling loops terminate without real waiting.
class TestClock final : public Clock {
public:
    explicit TestClock(uint32_t start = 0, uint32_t stepPerRead = 0) : now_(start), step_(stepPerRead) {}
    uint32_t timeGetTime() override {
        uint32_t t = now_;
        now_ += step_;
        return t;
    }
    void Sleep(uint32_t ms) override { now_ += ms; }
    void Advance(uint32_t ms) { now_ += ms; }
    void SetStepPerRead(uint32_t s) { step_ = s; }
    uint32_t Now() const { return now_; }

private:
    uint32_t now_;
    uint32_t step_;
};

} // namespace tam
