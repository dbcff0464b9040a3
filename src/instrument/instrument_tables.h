#pragma once
// The instrument's factory tables (VCO sub-bands, port 1 level records, power table, high-band
// corrections): their readers, decoders, and the level word of a point derived from them.

#include <cstdint>
#include <string>

#include "instrument/synth_regs.h"
#include "model/data_model.h"

namespace tam {

class Session;

// Where the tables lie in the stored-data memory.
inline constexpr int kPwrTableAddr = 1150;
inline constexpr int kLevelTableAddr = 8152;
inline constexpr int kHiBandTableAddr = 31372;
inline constexpr int kVCOTableAddr[4] = {63999, 64383, 64767, 65151};
// Decoding constant of each VCO table (the LO's high table really differs from the source's).
inline constexpr double kVCOTableRef[4] = {41943040.0, 67108864.0, 41943040.0, 66708864.0};

inline constexpr int kLevelRecords = 129;
inline constexpr int kLevelRecordBytes = 180;
inline constexpr int kLevelEntries = 36;
inline constexpr int kPwrEntries = 1750;
inline constexpr int kHiBandPoints = 101;

// One VCO table item (3 bytes) to its frequency in Hz; fewer than 3 bytes give 0.
double DecodeVCOEntry(const std::string& item, double reference);

// Level (dBm) and DAC value of entry e (1..36) of a 180-byte level record.
float LevelEntryLevel(const std::string& record, int e);
int LevelEntryDAC(const std::string& record, int e);
int LevelEntryRange(const std::string& record, int e);

// Level-calibration frequency grid: index 1 is 300 kHz, 129 is 6 GHz.
double CalFreqOfIndex(int16_t i);
int32_t CalIndexOfFreq(double f);

// Level word (range byte x 65536 + DAC value) for one record, and for frequency f between
// records. Frequencies below the grid use record 1; at 6 GHz and above record 129 alone.
int32_t LevelWordFromRecord(const std::string& record, float level);
int32_t LevelWordForFreq(Session& s, double f, float level);

// The port 1 level programmed at f: at most +3 dBm above 4 GHz.
inline float PortLevelAt(double f, float level) { return level > 3 && f > 4e9 ? 3.0f : level; }

// Adds the level word of (f, level) to values 15 and 16 of a point record.
void SetLevelRegs(Session& s, double f, double level, SynthRegs& regs);

// Entry of the power table for frequency f, held within the table (0..1749).
int16_t PwrTableIndex(double f);
const std::string& GetPwrTable(const DataModel& m);
float PwrTableRefValue(const Session& s);

// High-band correction factors on the plan points 0..n-1 (1 + j0 below 2 GHz).
void CalcHiBandCorrections(DataModel& m, double fStart, double fStep, int16_t n);

// Table readers. Each table is replaced only when every read of it came back complete; otherwise
// the table read before (or the empty table) stays. They return true when all was complete;
// InitInstrument keeps every table out of use after a short one (`ReadShort`).
bool ReadVCOTables(Session& s);
bool ReadLevelTables(Session& s);

} // namespace tam
