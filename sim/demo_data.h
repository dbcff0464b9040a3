#pragma once
// Material for the demo data files of the "Support" folder, recorded from the virtual instrument:
// the replies to the stored-data reads of a start-up, in order, and two-port sweeps of the four
// demonstrations' devices.

#include <functional>
#include <string>

#include "sim/virtual_instrument.h"

namespace tam::sim {

// A data file's text: decimal byte values, eight to a line, separated by "," and ended by CR LF.
std::string DemoFileText(const Bytes& values);

// The replies to every "P" read that the exchange makes with the instrument, in order.
Bytes RecordStoredReads(VirtualInstrument& vi, const std::function<void()>& exchange);

// `sweeps` successive two-port sweeps of the instrument's plan at its bandwidth: a forward and a
// reverse record per point (no raw-sample blocks, so demo plans start above 900 kHz).
Bytes RecordDemoSweeps(VirtualInstrument& vi, int sweeps);

// The devices of demonstrations 1 to 4: attenuator, band-pass filter, low-pass filter and a
// stepped impedance line.
DutModel DemoDevice(int dataSet);

} // namespace tam::sim
