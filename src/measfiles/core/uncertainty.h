#pragma once
// Uncertainty tables of the comparison: reading the definition files the user writes, and the
// look-ups by frequency and measured magnitude.
#include <array>
#include <cstdint>
#include <string>

#include "model/data_model.h"

namespace tam {

struct UncertaintyRow {
    float RangeLo = 0, RangeHi = 0; // dB
    double FStart = 0, FStop = 0;   // Hz
    float MagConst = 0, PhaseConst = 0;
    bool IsPoly = false;
    float MagA = 0, MagB = 0, MagC = 0;
    float PhaseA = 0, PhaseB = 0, PhaseC = 0;
};

struct UncTable {
    static constexpr int kMaxRows = 20;
    std::array<UncertaintyRow, kMaxRows + 1> ReflRows{}; // rows 1 to 20; index 0 unused
    int16_t ReflCount = 0;
    std::array<UncertaintyRow, kMaxRows + 1> TransRows{};
    int16_t TransCount = 0;
    // Set once a file has been read to its end without failure.
    bool Loaded = false;
};

// The outcome of reading a definition file into a table.
struct UncReadResult {
    enum class Status { Done, KeywordError, Failed };
    Status status = Status::Done;
    std::string error; // description for Failed
    bool ok() const { return status == Status::Done; }
};

inline constexpr const char* kUncKeywordMessage =
    "Error reading uncertainty file. Check file content. Unable to continue.";

// Reads a file's content into `table`: the table is emptied first, Loaded is set only at the end
// of a sound file. A number that cannot be read where one belongs is a failure.
UncReadResult ReadUncertaintyText(const std::string& content, UncTable& table);

// Uncertainty of a value at a frequency: magnitude in dB and phase in degrees from the first row
// that covers both (bounds inclusive); 200 dB and 360 degrees, not covered, when none does.
struct UncLookup {
    float mag = 200, phase = 360;
    // Whether a row matched: a value no row covers has no uncertainty to pass within, and judging
    // it against the 200 dB and 360 degrees would pass a point nothing vouches for (a wrong result).
    bool covered = false;
};
UncLookup LookUpUnc(const std::array<UncertaintyRow, UncTable::kMaxRows + 1>& rows, int count, double freq,
                    cdouble value);
inline UncLookup ReflUnc(const UncTable& t, double freq, cdouble v) { return LookUpUnc(t.ReflRows, t.ReflCount, freq, v); }
inline UncLookup TransUnc(const UncTable& t, double freq, cdouble v) {
    return LookUpUnc(t.TransRows, t.TransCount, freq, v);
}

} // namespace tam
