#pragma once
// The virtual instrument's service side: it plays a stored point continuously ("YI") and measures
// it on "YU", reports the synthesisers' lock status ("T" readbacks, "I" status) from its own
// decode of the played record, erases ("Yff") and writes ("EE") its stored-data memory, and offers
// a level-dependent amplifier as the device under test.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "sim/plan_decoder.h"
#include "sim/virtual_instrument.h"

namespace tam::sim {

struct ServicePlayer {
    // The record "YI" plays until "YN" or a sweep takes over; unset before.
    std::optional<PlanRecordSetup> Played;
    // Status byte of "I" by the played source frequency in whole MHz, over the lock decode.
    std::map<long, uint8_t> StatusOverride;
    // The "EE" write (counted from 1 since installing) whose acknowledge never comes; 0: none.
    int DropAckOfWrite = 0;
    int Writes = 0, Erases = 0;
};

// Installs the commands above, keeping what earlier installs made of "YI", "YU", "YN", "F", "A".
// From firmware "3.0" the store behaves as flash: a write can only clear bits, "Yff" sets a
// 4 KiB sector to 0xFF; before it a write replaces the bytes.
std::shared_ptr<ServicePlayer> InstallServicePlayer(VirtualInstrument& vi);

// An amplifier at every frequency: small-signal gain (dB), output level at 1 dB compression
// (dBm), and an insertion phase that moves amPmDegPerDb degrees per dB of output level.
std::function<SParams(double freqHz, double inputDbm)> Amplifier(double gainDb, double p1dBOutDbm,
                                                                 double amPmDegPerDb, double phaseDeg = 30);

} // namespace tam::sim
