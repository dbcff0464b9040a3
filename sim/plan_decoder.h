#pragma once
// The virtual instrument's reading of its plan memory, as its hardware would take it: every
// 60-byte point record back into the source and LO frequencies and the port 1 output level,
// from what the register words mean to the synthesisers and the level DAC. It knows nothing of
// how the PC worked the words out, so a wrong word shows as a wrong frequency or level.

#include <cstdint>
#include <vector>

namespace tam::sim {

// What one synthesiser's seven words set up.
struct SynthSetup {
    bool Valid = false;      // selector bytes and fields make sense
    int R = 0;               // reference divider
    uint32_t N = 0;          // integer part of the division ratio
    uint32_t Frac = 0;       // 24-bit fractional part
    int Divider = 0;         // output divider 1..32
    bool Doubled = false;    // output doubler on
    bool Difference = false; // output mixed against the reference: f = reference - VCO / divider
    double Vco = 0;          // Hz
    int SubBand = 0;         // VCO table entry 0..127
    bool Locked = false;     // the chosen sub-band reaches the VCO frequency
    double Freq = 0;         // output frequency, Hz
};

// One point record.
struct PlanRecordSetup {
    SynthSetup Source, LO;
    int SourceBand = 0;   // 1..16, from value 15
    int UpdateFlags = 0;  // bits 8-11 of value 15
    int Range = 0;        // level range setting (the code inverted)
    int Dac = 0;          // level DAC value
    bool SourceOff = false;
    bool Below2M7 = false, RawSample = false, EntersBand2 = false, RangeChanged = false;
    double LevelDbm = -200; // port 1 output level; -200 with the source off

    double IF() const { return LO.Freq - Source.Freq; }
    // Whether the receivers see the test signal: both synthesisers locked, the IF inside the
    // receiver's filter and the source on.
    bool Measurable() const;
};

PlanRecordSetup DecodePlanRecord(const uint8_t* record60);

// The three level bytes of "N" and "YK" put into a record: range code and DAC value.
void ApplyLevelBytes(uint8_t* record60, const uint8_t* levelBytes3);

// Port 1 output level (dBm) for a range setting and DAC value at frequency f, from the source's
// calibration as the stored level records describe it.
double SourceLevel(double f, int range, int dac);

// Frequency of level record k (1..129).
double LevelRecordFreq(int k);

// One entry of the segment table at plan-memory word 0.
struct PlanSegmentSetup {
    uint32_t StartWord = 0;
    int Points = 0;
    int CW = 0;
    int Bandwidth = 0;
};
// The segment table of a plan memory held as bytes (word w at byte 2w); empty when unwritten.
std::vector<PlanSegmentSetup> DecodeSegments(const std::vector<uint8_t>& planMemory);

} // namespace tam::sim
