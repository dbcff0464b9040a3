/*
 * Builds the frequency words and band bytes of one generator register record, and shifts the LO
 * off a few listed spur frequencies. The source and LO frequencies are each looked up in a
 * descending band table that gives a band code, a word multiplier and a band state. CalcSigGenRegs
 * keeps the current and previous band states in the model's Synth trackers, so its flags depend on
 * the call before.
 */
#include "siggen/core/siggen_regs.h"

#include <cmath>

#include "model/byte_pack.h"

namespace tam {

namespace {

// From is the band's lowest frequency in Hz; the frequency word is the frequency times Multiplier;
// State goes to the band trackers.
struct GenBand {
    double From;
    double Multiplier;
    int Code;
    int16_t State;
};

// Highest band first, because FindGenBand takes the first row whose From is at or below f: a 1500
// MHz carrier lands on the 1000 MHz row, so the word is frequency times 0.2.
constexpr GenBand kSourceBands[] = {
    {5600e6, 0.05, 0x00, 2}, {4000e6, 0.05, 0x10, 2}, {2000e6, 0.1, 0x20, 2}, {1000e6, 0.2, 0x30, 2},
    {500e6, 0.4, 0x40, 2},   {250e6, 0.8, 0x50, 2},   {125e6, 1.6, 0x60, 2},  {3e6, 10, 0x80, 1},
    {1e6, 10, 0xA0, 1},      {300e3, 10, 0xB0, 1},
};
constexpr GenBand kLOBands[] = {
    {5600e6, 0.05, 0x00, 2}, {4000e6, 0.05, 0x10, 2}, {2000e6, 0.1, 0x20, 2}, {1000e6, 0.2, 0x30, 2},
    {500e6, 0.4, 0x40, 2},   {250e6, 0.8, 0x50, 2},   {125e6, 1.6, 0x60, 2},  {62.5e6, 3.2, 0x70, 2},
    {4.15e6, 10, 0x80, 1},   {4.05e6, 10, 0x90, 1},   {1e6, 10, 0xA0, 0},     {300e3, 10, 0xB0, 0},
};

// Returns null below 300 kHz; the caller then writes code and word 0 and leaves the band state as
// it was.
template <size_t N> const GenBand* FindGenBand(const GenBand (&table)[N], double f) {
    for (const GenBand& b : table)
        if (f >= b.From)
            return &b;
    return nullptr;
}

// The 32-bit word's bytes, most significant first, at regs[at..at+3].
void PutWord(SigGenRegs& regs, int at, double word) {
    const auto n = static_cast<uint64_t>(RoundHalfEven(word));
    for (int k = 0; k < 4; ++k)
        regs[static_cast<size_t>(at + k)] = static_cast<int16_t>((n >> (24 - 8 * k)) & 0xFF);
}

bool Inside(double f, double lo, double hi) {
    return f > lo && f < hi;
}

constexpr double kSpurs[] = {1025200,  1366800,  1640000,  23768600, 30324500,
                             33058000, 47537200, 51636800, 60793800, 62304000};

} // namespace

void CalcSigGenRegs(DataModel& m, double carrier, double frequency, double loFrequency, SigGenRegs& regs) {
    auto& t = m.Synth;
    t.RFBandPrev = t.RFBand;
    t.LOBandPrev = t.LOBand;

    int sourceCode = 0;
    double sourceWord = 0;
    if (const GenBand* b = FindGenBand(kSourceBands, carrier)) {
        sourceCode = b->Code;
        sourceWord = frequency * b->Multiplier;
        t.RFBand = b->State;
    }
    int loCode = 0;
    double loWord = 0;
    if (const GenBand* b = FindGenBand(kLOBands, loFrequency)) {
        loCode = b->Code;
        loWord = loFrequency * b->Multiplier;
        t.LOBand = b->State;
    }
    if (frequency >= 4.05e6 && frequency <= 4.15e6) {
        loCode = 0x90;
        t.LOBand = 1;
    }

    PutWord(regs, 1, sourceWord);
    // 12 marks a band state that rose since the previous call; 4 replaces it for the 0x90 LO code
    // or for a source inside the open intervals below.
    int flags = t.RFBand > t.RFBandPrev || t.LOBand > t.LOBandPrev ? 12 : 0;
    if (loCode == 0x90 || Inside(frequency, 2e6, 2.1e6) || Inside(frequency, 3.9e6, 4.3e6) ||
        Inside(frequency, 8e6, 8.4e6))
        flags = 4;
    regs[5] = static_cast<int16_t>(sourceCode | flags);
    PutWord(regs, 8, loWord);
    regs[12] = static_cast<int16_t>(loCode);
    if (t.RFBand <= 1) {
        regs[5] = static_cast<int16_t>(regs[5] | 1);
        regs[12] = static_cast<int16_t>(regs[12] | (t.LOBand <= 1 ? 1 : 2));
    }
}

void AvoidSpurs(double frequency, double& loFrequency) {
    for (double spur : kSpurs) {
        const double d = frequency - spur;
        if (std::fabs(d) <= 2000) {
            // The LO moves away from the source's side: 1026000 Hz is 800 Hz above 1025200, so the
            // LO drops 7000 Hz; an exact hit raises it instead.
            loFrequency += d > 0 ? -7000 : 7000;
            return;
        }
    }
}

} // namespace tam
