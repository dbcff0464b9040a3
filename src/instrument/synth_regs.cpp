#include "instrument/synth_regs.h"

#include <algorithm>
#include <cmath>

#include "instrument/command_bytes.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"

namespace tam {

namespace {

constexpr double kFixedHighBandWord = 14716968; // value 5 / 12 in the doubled bands 1 and 2

struct BandRow {
    double lowest;  // lower limit of the band
    bool inclusive; // whether the lower limit itself belongs to the band
    double divider;
    int r;
    double value5;
};

// Bands in order of the first match; the LO rows differ in two limits and in bands 6 and 9 to 11,
// where its band constant carries the extra 2097152.
constexpr BandRow kSourceRows[11] = {
    {4.24e9, true, 0.5, 8, kFixedHighBandWord},  {3e9, false, 0.5, 8, kFixedHighBandWord},
    {1.5e9, false, 1, 8, 10522664},              {750e6, false, 2, 5, 4263976},
    {375e6, false, 4, 5, 2232360},               {187.5e6, false, 8, 5, 266280},
    {93.75e6, false, 16, 5, 528424},             {46.875e6, false, 32, 5, 1052712},
    {3e6, false, 8, 5, 266280},                  {1e6, false, 8, 5, 266280},
    {kMinSynthFreq, true, 8, 5, 266280},
};
constexpr BandRow kLORows[11] = {
    {4.24e9, true, 0.5, 8, kFixedHighBandWord},  {3001337500.0, false, 0.5, 8, kFixedHighBandWord},
    {1.5e9, false, 1, 8, 10522664},              {750e6, false, 2, 5, 4263976},
    {375e6, false, 4, 5, 2232360},               {187.5e6, false, 8, 5, 2363432},
    {93.75e6, false, 16, 5, 528424},             {48.2125e6, false, 32, 5, 1052712},
    {3e6, false, 8, 5, 2363432},                 {1e6, false, 8, 5, 2363432},
    {kMinSynthFreq, true, 8, 5, 2363432},
};

SynthBand FindBand(const BandRow (&rows)[11], double f) {
    for (int i = 0; i < 11; ++i) {
        const BandRow& r = rows[i];
        if (r.inclusive ? f >= r.lowest : f > r.lowest) {
            SynthBand b;
            b.Number = i + 1;
            b.Divider = r.divider;
            b.R = r.r;
            b.Value4 = b.Number <= 2 ? 6184 : 563240;
            b.Value5 = r.value5;
            b.Difference = b.Number >= 9;
            return b;
        }
    }
    return {};
}

// What one synthesiser needs for a point: VCO frequency, charge-pump word, N and F.
struct SynthWords {
    double vco = 0;
    int32_t chargePump = 0;
    int32_t n = 0;
    double frac = 0; // the 24-bit fractional word
};

SynthWords Compute(double wanted, double sourceFreq, const SynthBand& b) {
    SynthWords w;
    w.vco = b.Difference ? 8 * (kSynthRef - wanted) : wanted * b.Divider;
    // The charge-pump current follows the source frequency on both synthesisers.
    const float c = ChargePumpSetting(sourceFreq * b.Divider);
    const auto a = static_cast<int32_t>(std::nearbyint(static_cast<double>(c) / 8 / 0.005));
    const auto g = static_cast<int32_t>(std::nearbyint(static_cast<double>(c) / 0.02));
    w.chargePump = a * 4194304 + g * 32768 + g * 256 + 1073741896;
    const double ratio = w.vco / (kSynthRef / b.R);
    double n = std::floor(ratio);
    // Nearest whole fractional word; a fraction that rounds up to a full 2^24 carries into N.
    double frac = std::nearbyint((ratio - n) * 16777216.0);
    if (frac >= 16777216.0) {
        n += 1;
        frac = 0;
    }
    w.n = static_cast<int32_t>(n);
    w.frac = frac;
    return w;
}

// The seven register words of one synthesiser from index base on.
void PutWords(SynthRegs& r, int base, const SynthBand& b, const SynthWords& w, double subBand) {
    r[base] = 256.0 * b.R + 16;
    r[base + 1] = 256.0 * w.n + 24;
    r[base + 2] = w.chargePump;
    r[base + 3] = b.Value4;
    r[base + 4] = b.Value5;
    r[base + 5] = 256 * subBand + 40;
    r[base + 6] = 256 * w.frac + 32;
}

// Update flags of one synthesiser against its previous point.
int UpdateFlags(bool first, int band, int bandPrev, int r, int rPrev, int n, int nPrev, int32_t cp,
                int32_t cpPrev) {
    int flags = 0;
    if (band != bandPrev || first) flags |= 0x100;
    if (r != rPrev || first) flags |= 0x400;
    if (n != nPrev || first) flags |= 0x800;
    if (cp != cpPrev) flags |= 0x200;
    return flags;
}

} // namespace

SynthBand SourceBand(double f) { return FindBand(kSourceRows, f); }
SynthBand LOBand(double fL) { return FindBand(kLORows, fL); }

float ChargePumpSetting(double x) {
    return static_cast<float>(1.2 + std::min(0.8, 0.1143 * (std::max(x, 1.5e9) - 1.5e9) / 2e8));
}

void ResetSynthState(DataModel& m) {
    auto& t = m.Synth;
    t.RFBand = t.LOBand = 0;
    t.RFBandPrev = t.LOBandPrev = -1;
    t.RFR = t.LOR = 0;
    t.RFRPrev = t.LORPrev = -1;
    t.RFN = 0;
    t.RFNPrev = -1;
    t.RFChargePumpPrev = t.LOChargePumpPrev = -1;
}

double VCOBandWord(const DataModel& m, double fVCO, bool high, const std::string& name) {
    const int table = (name == "RF" ? 0 : 2) + (high ? 1 : 0);
    const auto& t = m.Tables.VCOTables[table];
    int e = 64;
    double g = 32;
    double best = 1e24;
    double result = 0;
    for (int probe = 0; probe < 6; ++probe) {
        const int h = e / 32;
        const double diff = fVCO - t[e];
        if (std::fabs(diff) < best) {
            best = std::fabs(diff);
            result = 16384.0 * h + 256.0 * (e - 32 * h);
        }
        // The table falls as the index rises: a VCO frequency above the entry looks lower down.
        e = diff > 0 ? e - static_cast<int>(g) : e + static_cast<int>(g);
        g = std::nearbyint(g / 2);
    }
    return result;
}

bool CalcSynthRegs(DataModel& m, double f, double fL, bool notFirst, SynthRegs& regs) {
    const SynthBand src = SourceBand(f);
    if (src.Number == 0) return false;
    // The LO moves off the IF near five frequencies below 2.7 MHz, where the IF would meet a
    // harmonic of the source.
    double lo = fL;
    for (double f0 : {1337500.0, 891700.0, 535000.0, 1190000.0, 2675000.0}) {
        if (std::fabs(f - f0) < 20000) lo = f >= f0 ? lo - (20000 - (f - f0)) : lo + (f - f0) + 20000;
    }
    const SynthBand lob = LOBand(lo);
    if (lob.Number == 0) return false;

    auto& t = m.Synth;
    const bool first = !notFirst;
    SynthRegs r{};

    const SynthWords sw = Compute(f, f, src);
    if (src.Number == 2 && t.RFBandPrev != 2) r[15] = 4;
    t.RFBand = static_cast<int16_t>(src.Number);
    t.RFR = static_cast<int16_t>(src.R);
    t.RFN = static_cast<int16_t>(sw.n);
    PutWords(r, 0, src, sw, VCOBandWord(m, sw.vco, src.Divider > 1, "RF"));
    int v15 = 4096 * (src.Number - 1);
    v15 |= UpdateFlags(first, t.RFBand, t.RFBandPrev, t.RFR, t.RFRPrev, t.RFN, t.RFNPrev, sw.chargePump,
                       t.RFChargePumpPrev);
    t.RFChargePumpPrev = sw.chargePump;

    int v16 = static_cast<int>(r[15]);
    if (f < 2.7e6) v16 |= 1;
    if (f <= 900000) v16 |= 2;

    const SynthWords lw = Compute(lo, f, lob);
    t.LOBand = static_cast<int16_t>(lob.Number);
    t.LOR = static_cast<int16_t>(lob.R);
    t.LON = static_cast<int16_t>(lw.n);
    PutWords(r, 7, lob, lw, VCOBandWord(m, lw.vco, lob.Divider > 1, "LO"));
    v15 |= UpdateFlags(first, t.LOBand, t.LOBandPrev, t.LOR, t.LORPrev, t.LON, t.LONPrev, lw.chargePump,
                       t.LOChargePumpPrev);
    if (first) v15 |= 0x200;
    t.LOChargePumpPrev = lw.chargePump;

    t.RFBandPrev = t.RFBand;
    t.RFRPrev = t.RFR;
    t.RFNPrev = t.RFN;
    t.LOBandPrev = t.LOBand;
    t.LORPrev = t.LOR;
    t.LONPrev = t.LON;

    r[14] = v15;
    r[15] = v16;
    regs = r;
    return true;
}

void SendRefWord(Session& s) {
    const auto w = Split4Bytes(kRefStartWord);
    std::string cmd = "YR";
    AppendBytes(cmd, w);
    AppendBytes(cmd, w);
    SendCommand(s, cmd);
}

} // namespace tam
