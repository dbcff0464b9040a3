#pragma once
// The in-process virtual instrument a client thread gets with TAMBRELINK_INSTRUMENT=virtual, and
// the bench commands that set what it measures. The only part of the library that knows the
// simulator; the rest sees the instrument link alone.

#include <memory>
#include <string>

#include "platform/clock.h"
#include "services/session.h"

namespace tam::sim {
class VirtualInstrument;
struct ServicePlayer;
}

namespace tam::automation {

class VirtualBench {
public:
    // Puts the session on virtual time (each clock read a millisecond on, so nothing on the
    // instrument waits in real time); the session's own clock returns when the bench goes.
    explicit VirtualBench(Session& s);
    ~VirtualBench();
    VirtualBench(const VirtualBench&) = delete;
    VirtualBench& operator=(const VirtualBench&) = delete;

    FtdiBackend& Backend();
    sim::VirtualInstrument& Instrument() { return *vi_; }
    // "dut thru", "dut attenuator <dB>", "dut mismatched-attenuator <dB>", "dut amplifier <gain dB>
    // <output P1dB dBm> <AM-PM deg/dB>", "connect <open|short|load> <open|short|load>" (the
    // standards of the kit in force, the port 1 kit's on port 1 and the port 2 kit's on port 2: its
    // measured data where the kit uses it, else the physics of its definition, a load without data
    // ideal), "connect thru" (the kit's thru data when it has them, else a flush thru), "connect
    // line <mm>" (an unknown thru: a reciprocal air line with small loss and mismatch),
    // "silent on|off". False for any other text.
    bool Run(const std::string& command);

private:
    Session& s_;
    Clock* realClock_;
    std::unique_ptr<TestClock> time_;
    std::unique_ptr<sim::VirtualInstrument> vi_;
    std::shared_ptr<sim::ServicePlayer> service_;
};

} // namespace tam::automation
