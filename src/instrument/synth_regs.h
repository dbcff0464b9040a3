#pragma once
// Synthesiser register words of one plan point. The instrument computes nothing itself: the PC
// works out, for every point, seven register words for the source ("RF") and for the LO and two
// control words, and uploads them as a record of 16 values.

#include <array>
#include <cstdint>
#include <string>

#include "model/data_model.h"

namespace tam {

class Session;

// Values 1..16 of a point record at index 0..15. Values 1..14 go out as 32-bit words, 15 and 16
// as 16-bit words.
using SynthRegs = std::array<double, 16>;

// Both synthesisers take this reference.
inline constexpr double kSynthRef = 335544320.0;
// Lowest source or LO frequency the synthesisers cover.
inline constexpr double kMinSynthFreq = 300000.0;

// One band of a synthesiser: divider factor, reference divider, the two constant register words
// and whether the VCO runs at 8 x (reference - f) (the difference path below ~47 MHz).
struct SynthBand {
    int Number = 0;  // 1..11; 0 when the frequency lies below every band
    double Divider = 0;
    int R = 0;
    double Value4 = 0, Value5 = 0;
    bool Difference = false;
};

// Band of the source (lo = false) or the LO (lo = true) for frequency f.
SynthBand SourceBand(double f);
SynthBand LOBand(double fL);

// 1.2 up to 1.5 GHz, rising by 0.1143 per 200 MHz to at most 2.0.
float ChargePumpSetting(double x);

// Trackers of both synthesisers back to "nothing sent yet".
void ResetSynthState(DataModel& m);

// Sub-band word of the VCO table entry nearest fVCO (six-probe search on a falling table).
double VCOBandWord(const DataModel& m, double fVCO, bool high, const std::string& name);

// Fills values 1..16 for source f and LO fL (Hz); notFirst is false for the first point of an
// upload. Values 15 and 16 carry no level yet. Returns false, leaving regs untouched and the
// trackers unchanged, when either frequency lies below the synthesisers' range.
bool CalcSynthRegs(DataModel& m, double f, double fL, bool notFirst, SynthRegs& regs);

// The fixed start-up word, sent twice with "YR": the synthesisers' reference frequency in Hz.
inline constexpr uint32_t kRefStartWord = 335544320u;
void SendRefWord(Session& s);

} // namespace tam
