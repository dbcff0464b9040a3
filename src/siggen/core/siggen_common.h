#pragma once
#include "model/textfmt.h"
// What both generator windows share: reading their boxes, the CW limits, the phase word and the
// CW point at its fixed plan address.

#include <cstdint>
#include <string>

namespace tam {

class Session;

// Lowest and highest output frequency of the generator utility window, Hz.
inline constexpr double kSigGenMinFreq = 300000.0;
inline constexpr double kSigGenMaxFreq = 8192000000.0;
// Start of the generator's lists in plan memory and the band-change table.
inline constexpr int32_t kSigGenListAddr = 1024;
inline constexpr int32_t kBandTableAddr = 0x1FC20;
inline constexpr int32_t kBandTableLast = 0x1FFFC;
// The title and the texts of the generator's warning boxes.
inline constexpr const char* kSigGenTitle = "Signal Gen";
inline constexpr const char* kMaxLevel4GHzText = "Maximum level is +3 dBm above 4GHz";


// A typed level to one decimal (halves to even), held to -20..+6 dBm, as the generator uses it.
float GenLevel(double typed);
// Above 4 GHz the source gives at most +3 dBm: true when `level` had to come down to it.
bool LimitLevelAbove4GHz(double f, float& level);

// Phase in degrees as the 16-bit phase word: 360 degrees is 16384, halves to even.
int32_t PhaseWord(double degrees);
// The phase word of the CW and complex outputs: above 125 MHz divided by the output's band
// divisor (6.25 at 125 MHz doubling per octave up to 200 at 4 GHz), rounded half up.
int32_t BandPhaseWord(double degrees, double mhz);

// Writes the CW point (one plan record at the generator's address) at f with that LO offset and
// level, then plays it with "YI" once the instrument answers. A silent instrument, or a point
// not written, gets the critical "No Response" box titled "Signal Gen" and no "YI". The
// raw-sample flag of the sweep's first point is kept, and so is the sweep's TestLevel, on every
// path. True when played.
bool WriteCWPoint(Session& s, double f, double ifOffset, float level);

// Sends "W" + count + address + data and waits for the acknowledgement unless told not to.
// Marks the measurement plan for reloading: such writes land in plan memory the sweep plan uses.
void WritePlanWords(Session& s, int32_t address, const std::string& data, bool waitAck = true);

// The plain message box of the list modes (OK, no icon, default title).
void PlainBox(Session& s, const std::string& text);
// The warning box titled "Signal Gen".
void SigGenWarning(Session& s, const std::string& text);

} // namespace tam
