#pragma once
// A test session whose link reaches the virtual instrument, opened and marked open.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "instrument/usb_link.h"
#include "sim/virtual_instrument.h"
#include "testsupport/fakes.h"

namespace tam::test {

struct SimRig {
    explicit SimRig(Profile p = Profile::Program, bool open = true) : ts(p), vi(ts.clock) {
        ts.s.ftdi().SetBackend(&vi.Backend());
        vi.NoiseAt140k = 0;
        // The box alone: raw readings are its 12-term model's (tests of the high-band paths switch
        // them on).
        vi.HiBandPaths = false;
        if (open) {
            EXPECT_EQ(OpenUSB(s(), kUSBDescription), "OK");
            m().Inst.InstrumentOpen = true;
            vi.link = {};
        }
    }
    Session& s() { return ts.s; }
    DataModel& m() { return ts.m(); }
    uint32_t Now() const { return ts.clock.Now(); }

    TestSession ts;
    sim::VirtualInstrument vi;
};

inline std::string Str(const sim::Bytes& b) { return std::string(b.begin(), b.end()); }

// The link drops for a moment after the n-th command with these letters: the PC's next write
// fails, and the link recovery (which lets window events in) brings it back.
inline void FailWriteAfter(sim::VirtualInstrument& vi, const std::string& letters, int n) {
    const sim::VirtualInstrument::Command c = *vi.FindCommand(letters);
    auto seen = std::make_shared<int>(0);
    vi.AddCommand({letters, c.ArgLength, [c, seen, n](sim::VirtualInstrument& v, const sim::Bytes& args) {
                       if (++*seen == n) v.FailNextWrites = 1;
                       c.Run(v, args);
                   }});
}

// The instrument falls silent once it has taken the n-th command with these letters and argument
// bytes (a lost instrument at a chosen step of a run).
inline void SilentAfter(sim::VirtualInstrument& vi, const std::string& letters, const sim::Bytes& args, int n) {
    const sim::VirtualInstrument::Command c = *vi.FindCommand(letters);
    auto seen = std::make_shared<int>(0);
    vi.AddCommand({letters, c.ArgLength, [c, seen, args, n](sim::VirtualInstrument& v, const sim::Bytes& a) {
                       c.Run(v, a);
                       if (a == args && ++*seen == n) v.Silent = true;
                   }});
}

// The n-th reply to the command with these letters comes cut short: `count` of its bytes, from
// the one after the first `after`, never arrive, while the instrument goes on answering.
inline void CutShortAt(sim::VirtualInstrument& vi, const std::string& letters, int n, size_t after, size_t count) {
    const sim::VirtualInstrument::Command c = *vi.FindCommand(letters);
    auto seen = std::make_shared<int>(0);
    vi.AddCommand({letters, c.ArgLength, [c, seen, n, after, count](sim::VirtualInstrument& v, const sim::Bytes& a) {
                       if (++*seen == n) v.DropOutput(after, count);
                       c.Run(v, a);
                   }});
}

} // namespace tam::test
