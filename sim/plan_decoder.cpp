#include "sim/plan_decoder.h"

#include <algorithm>
#include <cmath>

#include "sim/stored_memory.h"

namespace tam::sim {

namespace {

constexpr double kReference = 335544320.0; // both synthesisers' reference, Hz
constexpr double kNominalIF = 1337500.0;
// The receiver's IF filter passes the nominal IF and the moves of up to 20 kHz made near the
// source harmonics.
constexpr double kIFTolerance = 20500.0;

uint32_t BE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
int BE16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

// Words 1..7 of one synthesiser. Low bytes select the register each word goes to.
SynthSetup DecodeSynth(const uint32_t* w, bool difference, bool lo) {
    static constexpr uint8_t kSelectors[7] = {16, 24, 72, 40, 40, 40, 32};
    SynthSetup s;
    s.Valid = true;
    for (int k = 0; k < 7; ++k) s.Valid &= (w[k] & 0xFF) == kSelectors[k];
    s.R = static_cast<int>(w[0] >> 8);
    s.N = w[1] >> 8;
    s.Frac = w[6] >> 8;
    // Charge pump: the two current fields agree and the enable bit is set.
    const uint32_t cp = w[2];
    s.Valid &= ((cp >> 15) & 127) == ((cp >> 8) & 127) && (cp >> 30) == 1;
    // Output stage: bit 19 of the fourth word switches the doubler off; bits 15-20 of the fifth
    // hold the output divider.
    s.Doubled = (w[3] & 0x80000) == 0;
    s.Divider = static_cast<int>((w[4] >> 15) & 63);
    const bool powerOfTwo = s.Divider > 0 && (s.Divider & (s.Divider - 1)) == 0 && s.Divider <= 32;
    s.Valid &= s.R > 0 && powerOfTwo && !(s.Doubled && s.Divider != 1);
    s.Difference = difference;
    if (!s.Valid) return s;

    s.Vco = (s.N + s.Frac / 16777216.0) * kReference / s.R;
    if (difference)
        s.Freq = kReference - s.Vco / s.Divider;
    else
        s.Freq = s.Doubled ? 2 * s.Vco : s.Vco / s.Divider;

    // The sub-band word: group in bits 14-15, sub-band in bits 8-12. The VCO reaches about two
    // sub-bands either side of the one it sits on.
    const uint32_t word = w[5] >> 8;
    s.SubBand = static_cast<int>(32 * ((word >> 14) & 3) + ((word >> 8) & 31));
    const int table = (lo ? 2 : 0) + (s.Divider > 1 && !s.Doubled ? 1 : 0);
    const double upper = VcoFrequency(table, std::max(s.SubBand - 2, 0));
    const double lower = VcoFrequency(table, std::min(s.SubBand + 2, 127));
    const double margin = s.SubBand < 2 || s.SubBand > 125 ? 0.01 * s.Vco : 0;
    s.Locked = s.Vco <= upper + margin && s.Vco >= lower - margin;
    return s;
}

} // namespace

bool PlanRecordSetup::Measurable() const {
    return Source.Valid && LO.Valid && Source.Locked && LO.Locked && !SourceOff &&
           std::fabs(IF() - kNominalIF) <= kIFTolerance;
}

PlanRecordSetup DecodePlanRecord(const uint8_t* rec) {
    uint32_t w[14];
    for (int k = 0; k < 14; ++k) w[k] = BE32(rec + 4 * k);
    const int v15 = BE16(rec + 56), v16 = BE16(rec + 58);
    PlanRecordSetup p;
    p.SourceBand = (v15 >> 12) + 1;
    p.UpdateFlags = v15 & 0xF00;
    p.Range = ((v15 >> 1) & 31) ^ 31;
    p.Dac = (v16 >> 4) & 1023;
    p.Below2M7 = v16 & 1;
    p.RawSample = v16 & 2;
    p.EntersBand2 = v16 & 4;
    p.RangeChanged = v16 & 8;
    p.SourceOff = p.Dac > 1000;
    // Below about 47 MHz both outputs come from mixing against the reference; the band number
    // tells the instrument, and the LO follows the source there.
    const bool difference = p.SourceBand >= 9;
    p.Source = DecodeSynth(w, difference, false);
    p.LO = DecodeSynth(w + 7, difference, true);
    p.LevelDbm = p.SourceOff ? -200 : SourceLevel(p.Source.Freq, p.Range, p.Dac);
    return p;
}

void ApplyLevelBytes(uint8_t* rec, const uint8_t* level) {
    // Value 15 keeps its band and flags, value 16 its low four flag bits.
    rec[57] = static_cast<uint8_t>((rec[57] & ~0x3E) | (level[0] & 0x3E));
    const int v16 = (BE16(rec + 58) & 0x000F) | (BE16(level + 1) & 0x3FF0);
    rec[58] = static_cast<uint8_t>(v16 >> 8);
    rec[59] = static_cast<uint8_t>(v16 & 0xFF);
}

double LevelRecordFreq(int k) {
    static constexpr double kLow[10] = {300e3, 400e3, 500e3, 600e3, 1e6, 2e6, 4e6, 8e6, 16e6, 50e6};
    k = std::clamp(k, 1, 129);
    return k <= 10 ? kLow[k - 1] : 50e6 * (k - 9);
}

double SourceLevel(double f, int range, int dac) {
    // Within a record the level falls linearly with the DAC (15 steps per entry); between records
    // it moves linearly with frequency.
    const double x = (dac - DacOfEntry(1)) / double(DacOfEntry(2) - DacOfEntry(1)) + 1;
    auto levelAt = [&](int k) {
        const int e0 = std::clamp(static_cast<int>(std::floor(x)), 1, 35);
        const double l0 = LevelOfEntry(k, e0), l1 = LevelOfEntry(k, e0 + 1);
        return l0 + (x - e0) * (l1 - l0);
    };
    int k = 1;
    while (k < 129 && LevelRecordFreq(k + 1) <= f) ++k;
    double level = levelAt(k);
    if (k < 129 && f > LevelRecordFreq(k)) {
        const double g = (f - LevelRecordFreq(k)) / (LevelRecordFreq(k + 1) - LevelRecordFreq(k));
        level += g * (levelAt(k + 1) - level);
    }
    // The DAC works inside its range setting: a range far from the one its calibration used
    // shifts the output by 10 dB per step.
    const int near = std::clamp(static_cast<int>(std::lround(x)), 1, 36);
    int expected = RangeOfEntry(near), best = 99;
    for (int e = std::max(1, near - 2); e <= std::min(36, near + 2); ++e)
        if (std::abs(RangeOfEntry(e) - range) < std::abs(best - range)) best = RangeOfEntry(e);
    if (best != range) level -= 10.0 * (range - expected);
    return level;
}

std::vector<PlanSegmentSetup> DecodeSegments(const std::vector<uint8_t>& mem) {
    std::vector<PlanSegmentSetup> segs;
    if (mem.empty()) return segs;
    const int n = mem[0];
    if (n < 1 || n > 16 || mem.size() < size_t(1 + 7 * n)) return segs;
    for (int k = 0; k < n; ++k) {
        const uint8_t* e = mem.data() + 1 + 7 * k;
        PlanSegmentSetup s;
        s.StartWord = (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2];
        s.Points = (e[3] << 8) | e[4];
        s.CW = e[5];
        s.Bandwidth = e[6];
        segs.push_back(s);
    }
    return segs;
}

} // namespace tam::sim
