#pragma once
// Register records of the generator's FM list: frequency words and band bytes of the source and
// the LO, with the flags that mark a band-state rise and points near known interference, and the
// LO shift that keeps its mixing products off a few spur frequencies.

#include <array>
#include <cstdint>

#include "model/data_model.h"

namespace tam {

// Values 1 to 14 (index 0 unused), each a byte value: source word (1-4), source band byte (5),
// source level (6, 7), LO word (8-11), LO band byte (12), LO level (13, 14).
using SigGenRegs = std::array<int16_t, 15>;

// Fills values 1-5 and 8-12: the source band follows `carrier`, its word `frequency`; the LO
// band and word follow `loFrequency`. Updates the band-state trackers shared with the sweep.
void CalcSigGenRegs(DataModel& m, double carrier, double frequency, double loFrequency, SigGenRegs& regs);

// Moves the LO by 7 kHz, away from the source's side, when the source lies within 2 kHz of one
// of the listed spur frequencies (the first that matches).
void AvoidSpurs(double frequency, double& loFrequency);

} // namespace tam
