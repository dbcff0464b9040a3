// The instrument's command table: letters, argument length, action. Every issue that teaches the
// PC a new command adds it here (or through AddCommand from a file of its own).

#include <algorithm>

#include "sim/virtual_instrument.h"

namespace tam::sim {
namespace {

using VI = VirtualInstrument;

// The argument bytes are ignored, so the length is n whatever has arrived.
std::function<size_t(const Bytes&)> Fixed(size_t n) {
    return [n](const Bytes&) { return n; };
}

// A count byte, a 3-byte address, then that many bytes ("W", "B").
size_t CountedBlock(const Bytes& a) { return a.empty() ? 1 : 4 + static_cast<size_t>(a[0]); }

// Reads n bytes most significant first, so 01 02 03 gives 0x010203. from + n must not pass the end
// of a, and n must be at most 4 to fit.
uint32_t Be(const Bytes& a, size_t from, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | a[from + i];
    return v;
}

// A setting with an acknowledge.
std::function<void(VI&, const Bytes&)> Acked(std::function<void(VI&, const Bytes&)> set) {
    // The setting is applied before the acknowledge is sent.
    return [set](VI& vi, const Bytes& a) {
        set(vi, a);
        vi.Ack();
    };
}

// Bytes 1 to 3 hold the start word. Because CountedBlock sized the argument to 4 + count, a.size()
// - 4 is the count byte's value.
void StorePlan(VI& vi, const Bytes& a) { vi.WritePlanMemory(Be(a, 1, 3), a.data() + 4, a.size() - 4); }

} // namespace

void VirtualInstrument::RegisterCommands() {
    // Identity, reset and memory.
    AddCommand({"Q", Fixed(0), [](VI& vi, const Bytes&) { vi.Reply(Bytes(vi.AliveReply.begin(), vi.AliveReply.end())); }});
    // Any running sweep stops before the acknowledge.
    AddCommand({"H", Fixed(0), [](VI& vi, const Bytes&) {
                    vi.AbortSweep();
                    vi.Ack();
                }});
    AddCommand({"V", Fixed(0), [](VI& vi, const Bytes&) {
                    // The version is cut or padded to exactly three bytes: "1.10" gives "1.1" and
                    // "2" gives "2" plus two spaces.
                    std::string v = vi.FirmwareVersion.substr(0, 3);
                    v.resize(3, ' ');
                    vi.Reply(Bytes(v.begin(), v.end()));
                }});
    // Flash read: count, 24-bit address.
    AddCommand({"p", Fixed(4), [](VI& vi, const Bytes& a) {
                    // A count of 0 gives an empty reply; at most 255 bytes are returned.
                    Bytes r(a[0]);
                    const uint32_t addr = Be(a, 1, 3);
                    // Addresses wrap at 24 bits, and bytes past the flash contents read as 0xFF.
                    for (size_t i = 0; i < r.size(); ++i) r[i] = vi.FlashByte((addr + static_cast<uint32_t>(i)) & 0xFFFFFF);
                    vi.Reply(r);
                }});
    AddCommand({"P", Fixed(3), [](VI& vi, const Bytes& a) {
                    Bytes r(a[0]);
                    // This read takes only a 16-bit address, and addresses wrap within 64 KiB.
                    const uint32_t addr = Be(a, 1, 2);
                    for (size_t i = 0; i < r.size(); ++i) r[i] = vi.Store[(addr + i) & 0xFFFF];
                    vi.Reply(r);
                }});

    // Acknowledged set-up.
    AddCommand({"YT", Fixed(1), Acked([](VI& vi, const Bytes& a) { vi.settings.TriggerMode = a[0]; })});
    AddCommand({"YW", Fixed(1), Acked([](VI& vi, const Bytes& a) {
                    // An index above 10 is ignored but still acknowledged.
                    if (a[0] <= 10) vi.settings.BWIndex = a[0];
                })});
    AddCommand({"Yd", Fixed(1), Acked([](VI& vi, const Bytes& a) { vi.settings.ExtraSettle = a[0]; })});
    AddCommand({"Y6", Fixed(3), Acked([](VI& vi, const Bytes& a) {
                    vi.settings.CWOn = a[0] != 0;
                    // Bytes 1 and 2 give the time, most significant first.
                    vi.settings.CWTimeUs = static_cast<int>(Be(a, 1, 2));
                })});
    AddCommand({"Y9", Fixed(1), Acked([](VI& vi, const Bytes& a) { vi.settings.ReturnToStart = a[0]; })});
    // InstallPlanPlayer registers its own "W" and "B", which also re-decode the plan.
    AddCommand({"W", CountedBlock, Acked(StorePlan)});
    AddCommand({"B", CountedBlock, Acked(StorePlan)});

    // Set-up without acknowledge.
    AddCommand({"YA", Fixed(1), [](VI& vi, const Bytes& a) { vi.settings.YAMode = a[0]; }});
    // The eight bytes are consumed and discarded, with no reply.
    AddCommand({"YR", Fixed(8), [](VI&, const Bytes&) {}});
    // The rest point counts from 1 and is what "YU" reports.
    AddCommand({"YN", Fixed(2), [](VI& vi, const Bytes& a) { vi.settings.RestPoint = static_cast<int>(Be(a, 0, 2)); }});
    AddCommand({"YL", Fixed(0), [](VI& vi, const Bytes&) { vi.settings.Reverse = false; }});
    AddCommand({"YM", Fixed(0), [](VI& vi, const Bytes&) { vi.settings.Reverse = true; }});
    AddCommand({"Ye", Fixed(0), [](VI&, const Bytes&) {}});
    AddCommand({"YE", Fixed(0), [](VI&, const Bytes&) {}});

    // Sweeps, triggers and single-point reads.
    AddCommand({"F", Fixed(0), [](VI& vi, const Bytes&) { vi.StartSweep(false); }});
    AddCommand({"A", Fixed(0), [](VI& vi, const Bytes&) { vi.StartSweep(true); }});
    AddCommand({"O", Fixed(0), [](VI& vi, const Bytes&) {
                    vi.AbortSweep();
                    // This command answers "XX" in place of an acknowledge.
                    vi.Reply({'X', 'X'});
                }});
    AddCommand({"D", Fixed(0), [](VI& vi, const Bytes&) { vi.ManualTrigger(); }});
    AddCommand({"YU", Fixed(0), [](VI& vi, const Bytes&) {
                    // With no plan, the reply is for a 1 GHz point. Otherwise the rest point is
                    // clamped to the plan: 0 gives point 1, and 500 with 201 points gives point
                    // 201.
                    PlanPoint p{1e9, false};
                    if (!vi.Plan.empty())
                        p = vi.Plan[static_cast<size_t>(std::clamp<int>(vi.settings.RestPoint, 1, static_cast<int>(vi.Plan.size())) - 1)];
                    vi.Reply(vi.PointBytes(p, false, false));
                }});
}

uint8_t VirtualInstrument::FlashByte(uint32_t address) const {
    // Flash never written reads as 0xFF.
    return address < Flash.size() ? Flash[address] : 0xFF;
}

void VirtualInstrument::StoreFactoryCal(const std::string& text, uint32_t length) {
    constexpr uint32_t kAt = 0x10000;
    // Flash grows, padded with 0xFF, but never shrinks.
    if (Flash.size() < kAt + 3 + text.size()) Flash.resize(kAt + 3 + text.size(), 0xFF);
    // The length goes in three bytes, most significant first: 0x012345 becomes 01 23 45, with the
    // text following.
    Flash[kAt] = static_cast<uint8_t>(length >> 16);
    Flash[kAt + 1] = static_cast<uint8_t>(length >> 8);
    Flash[kAt + 2] = static_cast<uint8_t>(length);
    std::copy(text.begin(), text.end(), Flash.begin() + kAt + 3);
}

} // namespace tam::sim

namespace tam::sim {

// The identity query: the model name in ten bytes.
void RegisterIdentityQuery(VirtualInstrument& vi) {
    // The query takes no argument, and the reply is cut or padded with spaces to ten bytes.
    vi.AddCommand({"*IDN?", [](const Bytes&) { return size_t{0}; }, [](VirtualInstrument& v, const Bytes&) {
                       std::string r = v.IdnReply;
                       r.resize(10, ' ');
                       v.Reply(Bytes(r.begin(), r.end()));
                   }});
}

} // namespace tam::sim
