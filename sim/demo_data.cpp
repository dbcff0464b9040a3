/*
 * Supplies the demo file material from the virtual instrument. The text writer turns byte values
 * into decimal lines. The stored-read recorder swaps the "P" command for a copy that captures its
 * replies, runs the caller's exchange, then registers the original again. The sweep recorder joins
 * the records of every plan point, and the device picker maps a demonstration number to its device
 * model.
 */
#include "sim/demo_data.h"

namespace tam::sim {

std::string DemoFileText(const Bytes& values) {
    std::string text;
    text.reserve(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        text += std::to_string(values[i]);
        // Ten values give "v0,…,v7" and CR LF, then "v8,v9" and CR LF, so the last line always
        // ends even when it is short.
        text += (i % 8 == 7 || i + 1 == values.size()) ? "\r\n" : ",";
    }
    return text;
}

Bytes RecordStoredReads(VirtualInstrument& vi, const std::function<void()>& exchange) {
    Bytes recorded;
    const VirtualInstrument::Command* plain = vi.FindCommand("P");
    if (!plain) return recorded;
    const VirtualInstrument::Command original = *plain;
    VirtualInstrument::Command tap = original;
    // The tap holds the local copy `original` by reference; this works only because the exchange
    // runs, and the original is put back, before this function returns.
    tap.Run = [&recorded, &original](VirtualInstrument& v, const Bytes& a) {
        v.CaptureOutput(&recorded);
        original.Run(v, a);
        v.CaptureOutput(nullptr);
    };
    vi.AddCommand(tap);
    exchange();
    vi.AddCommand(original);
    return recorded;
}

Bytes RecordDemoSweeps(VirtualInstrument& vi, int sweeps) {
    Bytes all;
    for (int k = 0; k < sweeps; ++k)
        for (const PlanPoint& p : vi.Plan) {
            const Bytes b = vi.PointBytes(p, true, false);
            all.insert(all.end(), b.begin(), b.end());
        }
    return all;
}

// Any number other than 1 to 3, including 0 or negative, falls to the stepped line.
DutModel DemoDevice(int dataSet) {
    switch (dataSet) {
    case 1: return Attenuator(10, 0.4e-9);
    case 2: return Bandpass(1.5e9, 150e6);
    case 3: return Lowpass(1e9);
    default: return SteppedLine(25, 0.5e-9, 0.3e-9, 0.5e-9);
    }
}

} // namespace tam::sim
