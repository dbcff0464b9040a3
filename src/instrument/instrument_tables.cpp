/*
 * Reads the instrument's factory tables into the session's DataModel with "P" commands and turns
 * them into the values a plan point needs. ReadVCOTables and ReadLevelTables replace a table in
 * Tables or Terms only after every read of it succeeded. LevelWordForFreq reads the level records
 * on first use and finds the grid record or records around a frequency with CalIndexOfFreq and
 * CalFreqOfIndex. It then interpolates the DAC part of the word that LevelWordFromRecord derives
 * from each record. SetLevelRegs folds that word into values 15 and 16 of a SynthRegs record, and
 * CalcHiBandCorrections spreads the four high-band tables over the plan points with splines.
 */
#include "instrument/instrument_tables.h"

#include <algorithm>
#include <cmath>

#include "instrument/command_bytes.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/cspline.h"
#include "model/regression.h"
#include "platform/events.h"
#include "services/session.h"

namespace tam {

namespace {

// Bytes past the end of the string read as 0, so a short record or item decodes to zeros instead
// of reading out of bounds.
uint8_t Byte(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }

} // namespace

double DecodeVCOEntry(const std::string& item, double reference) {
    if (item.size() < 3) return 0;
    const uint8_t b1 = Byte(item, 0);
    // The count has 19 bits: the low three bits of the first byte, then the second and third
    // bytes. Bit 3 of the first byte picks the side of 12800 the count falls on. With count 0 the
    // result is reference × 50, e.g. 41943040 × 12800 / 256 = 2097152000.
    const double count = 65536.0 * (b1 & 7) + 256.0 * Byte(item, 1) + Byte(item, 2);
    return (b1 & 8) ? reference * (12800 - count) / 256 : reference * (12800 + count) / 256;
}

float LevelEntryLevel(const std::string& record, int e) {
    // Each entry is 5 bytes: level (2), DAC (2) and range (1). Entry e starts at byte 5(e-1).
    const size_t at = 5 * static_cast<size_t>(e - 1);
    const uint8_t b1 = Byte(record, at);
    // The level is 15 bits of hundredths, and bit 7 of the first byte is the sign. Bytes 0x81 0x2C
    // give (256 + 44) / 100 = 3.00, negated to -3.00.
    const auto level = static_cast<float>((256.0 * (b1 & 127) + Byte(record, at + 1)) / 100.0);
    return (b1 & 128) ? -level : level;
}

int LevelEntryDAC(const std::string& record, int e) {
    const size_t at = 5 * static_cast<size_t>(e - 1) + 2;
    // Bytes 2 and 3 of the entry, most significant first, are read as a signed 16-bit value.
    return static_cast<int16_t>((Byte(record, at) << 8) | Byte(record, at + 1));
}

int LevelEntryRange(const std::string& record, int e) {
    // The range byte is capped at 31, the largest range SetLevelRegs accepts as it stands.
    return std::min<int>(Byte(record, 5 * static_cast<size_t>(e - 1) + 4), 31);
}

// The grid has three pieces. Indices up to 4 step by 100 kHz (1 → 300 kHz, 4 → 600 kHz). Indices
// 5..9 double from 1 MHz to 16 MHz. From 10 on the step is 50 MHz (10 → 50 MHz, 129 → 6000 MHz).
double CalFreqOfIndex(int16_t i) {
    if (i <= 4) return 200000.0 + 100000.0 * i;
    if (i > 9) return (50.0 * i - 450.0) * 1e6;
    return std::ldexp(1.0, i - 5) * 1e6;
}

// Inverts CalFreqOfIndex, rounding down to the grid index at or below f, with each piece capped at
// its last index. 450 kHz gives 2, 20 MHz gives floor(4.32 + 5) = 9, and 100 MHz gives 11. Below
// 300 kHz the result is 0 or less, and above 6 GHz it is more than 129; LevelWordForFreq clamps
// both.
int32_t CalIndexOfFreq(double f) {
    if (f < 1e6) return std::min<int32_t>(static_cast<int32_t>(std::floor((f - 200000) / 100000)), 4);
    if (f < 50e6) {
        // The divisor sits just below ln 2 so that exact powers of two land on their own index.
        const auto m = static_cast<float>(f / 1e6);
        const auto q = static_cast<float>(std::log(static_cast<double>(m)) / 0.693147);
        return std::min<int32_t>(static_cast<int32_t>(std::floor(q + 5.0f)), 9);
    }
    const auto m = static_cast<float>(f / 1e6 - 50);
    return static_cast<int32_t>(std::floor(m / 50.0f + 10.0f));
}

int32_t LevelWordFromRecord(const std::string& record, float level) {
    float L[kLevelEntries + 1];
    for (int e = 1; e <= kLevelEntries; ++e) L[e] = LevelEntryLevel(record, e);

    // Binary-style search on the falling levels, kept inside 2..35 so both neighbours exist.
    int d = 19, c = 19, step = 8;
    float best = 1000;
    // Steps run 8, 4, 2, 1 and then stay at 1. Levels fall as the index rises, so a level above
    // L[d] moves the search to lower indices. c keeps the closest entry seen so far.
    for (int pass = 0; pass < 8; ++pass) {
        if (std::fabs(L[d] - level) < best) {
            best = std::fabs(L[d] - level);
            c = d;
        }
        d = level > L[d] ? d - step : d + step;
        step = std::max(step / 2, 1);
        d = std::clamp(d, 2, 35);
    }
    // The position reached after the last step is checked as well.
    if (std::fabs(L[d] - level) < best) c = d;

    RegressionObject line;
    line.Degree(1);
    // Fits a line through entries c-1, c and c+1, placed at x = 1, 2 and 3, and solves it for the
    // requested level. So x = 2 means entry c itself.
    for (int k = -1; k <= 1; ++k) line.XYAdd(2 + k, L[c + k]);
    const auto a0 = static_cast<float>(line.Coeff(0));
    auto a1 = static_cast<float>(line.Coeff(1));
    // A flat stretch would divide by zero, so a fixed small slope is used instead.
    if (std::fabs(a1) < 0.0001f) a1 = 0.001f;
    const float x = (level - a0) / a1;
    // Adjacent entries lie 15 DAC steps apart.
    const float dac = static_cast<float>(LevelEntryDAC(record, c - 1)) + (x - 1.0f) * 15.0f;
    // At x = 2 the DAC lands 15 steps above that of entry c-1. The result is rounded to the
    // nearest step and held to 0..1000, so it always fits the low 16 bits.
    const double rounded = std::clamp(std::floor(static_cast<double>(dac) + 0.5), 0.0, 1000.0);
    return static_cast<int32_t>(rounded) + 65536 * LevelEntryRange(record, c + 1);
}

int32_t LevelWordForFreq(Session& s, double f, float level) {
    auto c = static_cast<int16_t>(CalIndexOfFreq(f));
    const double d = CalFreqOfIndex(c);
    // e is the next grid frequency. At index 129 (6 GHz) or above, d is not below 6e9, so g
    // becomes 0 and one record serves.
    const double e = c < kLevelRecords ? CalFreqOfIndex(static_cast<int16_t>(c + 1)) : 6e9;
    // g is how far f lies from grid point c towards c+1, capped at 1. For example, 75 MHz lies
    // between 50 and 100 MHz, giving 0.5.
    float g = e > d ? std::min(1.0f, static_cast<float>((f - d) / (e - d))) : 0.0f;
    if (c > kLevelRecords) c = kLevelRecords;
    // No record exists below the grid's first one: such frequencies take record 1 as it stands.
    if (c < 1) {
        c = 1;
        g = 0;
    }
    auto& tables = s.m().Tables;
    // The level records are read on first use. ReadLevelTables marks them loaded even after a
    // short read.
    if (!tables.LevelTablesLoaded) ReadLevelTables(s);
    auto record = [&](int k) {
        // Record k (1-based) is the k-th 180-byte slice of the stored records.
        return tables.LevelTables.substr(static_cast<size_t>(k - 1) * kLevelRecordBytes, kLevelRecordBytes);
    };
    const int32_t w1 = LevelWordFromRecord(record(c), level);
    if (g == 0) return w1;
    const int32_t w2 = LevelWordFromRecord(record(c + 1), level);
    const int32_t lo1 = w1 & 0xFFFF, lo2 = w2 & 0xFFFF;
    // The range of the upper record is kept, and only the DAC parts are interpolated. With lo1 =
    // 400, lo2 = 430 and g = 0.5 the DAC is 415.
    return (w2 & ~0xFFFF) + static_cast<int32_t>(std::floor(static_cast<double>(g) * (lo2 - lo1))) + lo1;
}

void SetLevelRegs(Session& s, double f, double level, SynthRegs& regs) {
    const int32_t w = LevelWordForFreq(s, f, static_cast<float>(level));
    int32_t range = w / 65536;
    const int32_t dac = w & 0xFFFF;
    // A range outside 0..31 falls back to 31, which XOR 31 turns into code 0.
    if (range < 0 || range > 31) range = 31;
    const int32_t code = range ^ 31;
    // regs[14] is added to, not set, so the result depends on what the caller put there; range 30
    // adds 2. The DAC sits four bits up in value 16, so DAC 500 ORs in 8000.
    regs[14] += 2 * code;
    regs[15] = static_cast<double>(static_cast<int32_t>(regs[15]) | (16 * dac));
}

int16_t PwrTableIndex(double f) {
    double n;
    // Three linear pieces, each rounded to the nearest entry: 275 kHz → 0, 2.1 MHz → 70 and 20 MHz
    // → 200. The result is then clamped to 0..1749.
    if (f <= 2.05e6)
        n = std::floor((f - 275000) / 26000 + 0.5);
    else if (f <= 17e6)
        n = std::floor((f + 4900000) / 100000 + 0.5);
    else
        n = std::floor((f - 20000000) / 3860000 + 200.5);
    return static_cast<int16_t>(std::clamp(n, 0.0, kPwrEntries - 1.0));
}

const std::string& GetPwrTable(const DataModel& m) { return m.Tables.PwrTable; }

float PwrTableRefValue(const Session& s) {
    // The program always reports 25.0. The library reads the table's last two bytes as a signed
    // 16-bit value in tenths, so 0x00 0xFA gives 25.0; a table under two bytes gives 0.
    if (!s.IsLibrary()) return 25.0f;
    const std::string& t = s.m().Tables.PwrTable;
    if (t.size() < 2) return 0.0f;
    const auto word = static_cast<int16_t>((Byte(t, t.size() - 2) << 8) | Byte(t, t.size() - 1));
    return static_cast<float>(word / 10.0);
}

namespace {

// One "P" read of the stored-data memory; false when the reply came back short.
bool ReadStored(Session& s, int address, int count, std::string& out) {
    // The command is "P", then the byte count, then the 2-byte start address.
    std::string cmd = "P";
    AppendByte(cmd, count);
    AppendBytes(cmd, Split2Bytes(address));
    SendCommand(s, cmd);
    out = ReadBytes(s, count);
    return static_cast<int>(out.size()) == count;
}

} // namespace

void CalcHiBandCorrections(DataModel& m, double fStart, double fStep, int16_t n) {
    auto& t = m.Terms;
    const std::array<const std::array<float, kHiBandPoints>*, 4> tables = {&t.HiBandTables1, &t.HiBandTables2,
                                                                           &t.HiBandTables3, &t.HiBandTables4};
    std::array<CSplineObject, 4> splines = {CSplineObject(), CSplineObject(), CSplineObject(), CSplineObject()};
    // Each spline runs over 101 points from 2 GHz in 40 MHz steps, which reaches 6 GHz.
    for (int k = 0; k < 4; ++k) {
        double x = 2e9;
        for (float v : *tables[k]) {
            splines[k].XYAdd(x, v);
            x += 4e7;
        }
        splines[k].DoCoeffs();
    }
    const int count = std::clamp<int>(n, 0, kMaxPoints);
    for (int i = 0; i < count; ++i) {
        const double x = i * fStep + fStart;
        if (x >= 2e9) {
            // Where GetY returns no value, 0 is used. Tables 1 and 2 make the forward factor, and
            // tables 3 and 4 the reverse factor.
            t.HiBandCorrFwd[i] = {splines[0].GetY(x).value_or(0), splines[1].GetY(x).value_or(0)};
            t.HiBandCorrRev[i] = {splines[2].GetY(x).value_or(0), splines[3].GetY(x).value_or(0)};
        } else {
            // Below 2 GHz the factor is 1, so dividing a reading by it changes nothing.
            t.HiBandCorrFwd[i] = t.HiBandCorrRev[i] = 1.0;
        }
    }
}

bool ReadVCOTables(Session& s) {
    const bool program = !s.IsLibrary();
    if (program) {
        DoEvents();
        s.shell().SetHourglass(true);
    }
    bool complete = true;
    // A silent instrument would cost a time-out per item: the first short reply ends the reads,
    // and the tables not read completely keep what they held.
    for (int t : {0, 2, 1, 3}) {
        std::array<double, 128> table{};
        std::string item;
        for (int j = 0; j < 128 && complete; ++j) {
            complete = ReadStored(s, kVCOTableAddr[t] + 3 * j, 3, item);
            // A short item still decodes here (to 0), but the table holding it is not stored.
            table[j] = DecodeVCOEntry(item, kVCOTableRef[t]);
        }
        if (!complete) break;
        s.m().Tables.VCOTables[t] = table;
    }
    if (program) s.shell().SetHourglass(false);
    return complete;
}

bool ReadLevelTables(Session& s) {
    const bool program = !s.IsLibrary();
    auto& tab = s.m().Tables;
    auto progress = [&](int reads) {
        if (!program) return;
        // Progress counts reads out of 300: 129 level records, 70 power blocks and 101 high-band
        // points.
        s.shell().SetSplashProgress(reads * 100 / 300);
        DoEvents();
    };
    if (program) s.shell().SetSplashProgress(0);
    bool complete = true;
    std::string part1, part2, block;

    std::string levels;
    for (int k = 0; k < kLevelRecords && complete; ++k) {
        const int addr = kLevelTableAddr + kLevelRecordBytes * k;
        // Each 180-byte record takes two reads, 108 bytes and then 72 bytes.
        complete = ReadStored(s, addr, 108, part1) && ReadStored(s, addr + 108, 72, part2);
        levels += part1 + part2;
        progress(k + 1);
    }
    if (complete) tab.LevelTables = levels;
    // Tried once: a failed read is not repeated for every point that needs a level word.
    tab.LevelTablesLoaded = true;

    std::string power;
    // A section runs only while every earlier read succeeded. Once one fails, the later tables
    // keep their old contents. The power table takes 70 blocks of 100 bytes.
    for (int b = 0; b < 70 && complete; ++b) {
        complete = ReadStored(s, kPwrTableAddr + 100 * b, 100, block);
        power += block;
        progress(b + 1 + kLevelRecords);
    }
    if (complete) tab.PwrTable = power;

    auto& terms = s.m().Terms;
    std::array<std::array<float, kHiBandPoints>, 4> hi{};
    for (int p = 0; p < kHiBandPoints && complete; ++p) {
        complete = ReadStored(s, kHiBandTableAddr + 16 * p, 16, block);
        if (!complete) break;
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        // Each 16-byte point holds one 4-byte single per table, with table t at bytes 4t..4t+3.
        for (int t = 0; t < 4; ++t) hi[t][p] = BytesToSingle(std::span<const uint8_t>(bytes + 4 * t, 4));
        progress(p + 1 + kLevelRecords + 70);
    }
    if (complete) {
        terms.HiBandTables1 = hi[0];
        terms.HiBandTables2 = hi[1];
        terms.HiBandTables3 = hi[2];
        terms.HiBandTables4 = hi[3];
    }
    return complete;
}

} // namespace tam
