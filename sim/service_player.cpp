/*
 * Adds service commands to a virtual instrument by wrapping or replacing entries in its command
 * table; all handlers share one ServicePlayer, which is also returned to the caller for its
 * counters and injected faults. "YI" decodes a plan record into Played, "YN", "F" and "A" clear
 * it, and "YU" and "I" read it.
 */
#include "sim/service_player.h"

#include <cmath>
#include <numbers>

#include "sim/plan_player.h"

namespace tam::sim {

namespace {

using VI = VirtualInstrument;

uint32_t BE(const Bytes& a, size_t from, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | a[from + i];
    return v;
}

std::function<size_t(const Bytes&)> Fixed(size_t n) {
    return [n](const Bytes&) { return n; };
}

// Runs what the command did before, then `after`.
void Chain(VI& vi, const char* letters, size_t args, std::function<void(VI&, const Bytes&)> after) {
    const VI::Command* old = vi.FindCommand(letters);
    // An existing command keeps its argument length and runs first; `args` only applies when none
    // was installed.
    VI::Command c{letters, old ? old->ArgLength : Fixed(args), {}};
    auto run = old ? old->Run : nullptr;
    c.Run = [run, after](VI& v, const Bytes& a) {
        if (run)
            run(v, a);
        after(v, a);
    };
    vi.AddCommand(c);
}

// The "I" byte of a decoded record: 7 all locked, 5 source unlocked, 2 LO unlocked, 0 neither.
uint8_t LockStatus(const PlanRecordSetup& r) {
    const bool rf = r.Source.Valid && r.Source.Locked, lo = r.LO.Valid && r.LO.Locked;
    if (rf && lo)
        return 7;
    if (lo)
        return 5;
    if (rf)
        return 2;
    return 0;
}

} // namespace

std::shared_ptr<ServicePlayer> InstallServicePlayer(VirtualInstrument& vi) {
    auto p = std::make_shared<ServicePlayer>();
    Chain(vi, "YI", 3, [p](VI& v, const Bytes& a) {
        // The argument is a word address, doubled to a byte offset; unless the 60-byte record
        // fits, e.g. 92 bytes for word 0x10, Played keeps its last record.
        const size_t at = 2 * size_t(BE(a, 0, 3));
        if (at + 60 <= v.PlanMemory.size())
            p->Played = DecodePlanRecord(v.PlanMemory.data() + at);
    });
    for (const char* letters : {"YN", "F", "A"})
        Chain(vi, letters, letters[0] == 'Y' ? 2 : 0, [p](VI&, const Bytes&) { p->Played.reset(); });
    const VI::Command* yu = vi.FindCommand("YU");
    auto oldYu = yu ? yu->Run : nullptr;
    // Replaced, not chained: with a record played it answers with that point, otherwise the
    // earlier handler runs.
    vi.AddCommand({"YU", Fixed(0), [p, oldYu](VI& v, const Bytes& a) {
                       if (!p->Played) {
                           if (oldYu)
                               oldYu(v, a);
                           return;
                       }
                       v.Reply(v.PointBytes(PlanPointOf(*p->Played), false, false));
                   }});
    vi.AddCommand({"T", Fixed(0), [](VI& v, const Bytes&) {
                       // Four readbacks of about 1.5 V (word / 1024 x 3.6).
                       v.Reply({0x01, 0xAB, 0x01, 0xAB, 0x01, 0xAB, 0x01, 0xAB});
                   }});
    vi.AddCommand({"I", Fixed(0), [p](VI& v, const Bytes&) {
                       uint8_t st = 0;
                       if (p->Played) {
                           st = LockStatus(*p->Played);
                           // E.g. a source at 2400.4 MHz looks up 2400; a hit replaces the lock
                           // decode, and with nothing played the reply is 0.
                           auto it = p->StatusOverride.find(std::lround(p->Played->Source.Freq / 1e6));
                           if (it != p->StatusOverride.end())
                               st = it->second;
                       }
                       v.Reply({st});
                   }});
    vi.AddCommand({"Yff", Fixed(3), [p](VI& v, const Bytes& a) {
                       // Rounds down to a 4096-byte sector within the low 16 bits, e.g. 0x012345
                       // to 0x2000; the erase is counted even where Store is too short.
                       const uint32_t addr = BE(a, 0, 3) & 0xF000;
                       for (uint32_t i = 0; i < 4096 && addr + i < v.Store.size(); ++i)
                           v.Store[addr + i] = 0xFF;
                       ++p->Erases;
                       v.Ack();
                   }});
    // Asked with no bytes, it wants the count byte; the whole argument is then the count, two
    // address bytes and that many data bytes.
    vi.AddCommand({"EE", [](const Bytes& a) { return a.empty() ? size_t(1) : 3 + size_t(a[0]); },
                   [p](VI& v, const Bytes& a) {
                       const uint32_t addr = BE(a, 1, 2);
                       const bool flash = v.FirmwareVersion >= "3.0";
                       for (size_t i = 3; i < a.size(); ++i) {
                           uint8_t& cell = v.Store[(addr + i - 3) & 0xFFFF];
                           // Flash can only clear bits, e.g. 0xF0 written with 0x3C becomes 0x30;
                           // addresses wrap at 0xFFFF.
                           cell = flash ? static_cast<uint8_t>(cell & a[i]) : a[i];
                       }
                       // Writes counts from 1, so a DropAckOfWrite of 0 never matches; a dropped
                       // acknowledge still leaves the data written.
                       if (++p->Writes != p->DropAckOfWrite)
                           v.Ack();
                   }});
    return p;
}

std::function<SParams(double, double)> Amplifier(double gainDb, double p1dBOutDbm, double amPmDegPerDb,
                                                 double phaseDeg) {
    // A smooth limiter (smoothness 2): the ideal output g a falls short by 1 dB where
    // (g a / sat)^4 = 10^(0.2) - 1.
    constexpr double kSmooth = 2;
    const double x1 = std::pow(std::pow(10.0, kSmooth / 10) - 1, 1 / (2 * kSmooth));
    // At 1 dB compression the ideal output is x1 sat and the real one is 1 dB lower; with x1 about
    // 0.875, a 10 dBm P1dB gives sat about 4.06.
    const double sat = std::pow(10.0, p1dBOutDbm / 20) / (x1 * std::pow(10.0, -1.0 / 20));
    const double g = std::pow(10.0, gainDb / 20);
    return [=](double, double inputDbm) {
        const double a = std::pow(10.0, inputDbm / 20);
        const double ideal = g * a;
        const double out = ideal / std::pow(1 + std::pow(ideal / sat, 2 * kSmooth), 1 / (2 * kSmooth));
        const double outDbm = 20 * std::log10(std::max(out, 1e-15));
        const double phase = (phaseDeg + amPmDegPerDb * outDbm) * std::numbers::pi / 180;
        SParams sp{};
        // The gain tends to sat/a at high drive; the floor above keeps the log finite at zero
        // output, the other S-parameters stay zero, and frequency is ignored.
        sp.S21 = std::polar(out / a, phase);
        return sp;
    };
}

} // namespace tam::sim
