#include <gtest/gtest.h>

#include "siggen/core/siggen_regs.h"

using namespace tam;

namespace {

// Runs one point with the previous band states equal to the new ones (no rise flag).
SigGenRegs Steady(double carrier, double f, double lo) {
    DataModel m;
    SigGenRegs r{};
    CalcSigGenRegs(m, carrier, f, lo, r);
    CalcSigGenRegs(m, carrier, f, lo, r);
    return r;
}

std::vector<int> Bytes(const SigGenRegs& r, int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(r[size_t(i)]);
    return out;
}

} // namespace

TEST(SigGenRegs, WorkedExamples) {
    struct Case {
        double f, lo;
        std::vector<int> source, lo4;
        int band5, band12;
    };
    const Case cases[] = {
        {1e9, 1001337500, {0x0B, 0xEB, 0xC2, 0x00}, {0x0B, 0xEF, 0xD6, 0xEC}, 0x30, 0x30},
        {1e6, 2337500, {0x00, 0x98, 0x96, 0x80}, {0x01, 0x64, 0xAC, 0x98}, 0xA1, 0xA1},
        {4.1e6, 5437500, {0x02, 0x71, 0x9C, 0x40}, {0x03, 0x3D, 0xB2, 0x58}, 0x85, 0x91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        const auto r = Steady(c.f, c.f, c.lo);
        EXPECT_EQ(Bytes(r, 1, 4), c.source);
        EXPECT_EQ(Bytes(r, 8, 11), c.lo4);
        EXPECT_EQ(r[5], c.band5);
        EXPECT_EQ(r[12], c.band12);
    }
}

TEST(SigGenRegs, BandEdgesFollowTheCarrier) {
    struct Case {
        double carrier, f;
        int code;
        uint32_t word;
    };
    const Case cases[] = {
        {4e9, 4e9, 0x10, 200000000},       {3999999999, 3999999999, 0x20, 400000000},
        {125e6, 125e6, 0x60, 200000000},   {124999999, 124999999, 0x80, 1249999990},
        {125e6, 124.8e6, 0x60, 199680000}, {5.6e9, 5.7e9, 0x00, 285000000},
        {250000, 250000, 0x00, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrier);
        const auto r = Steady(c.carrier, c.f, 5e9);
        EXPECT_EQ(r[5] & 0xF0, c.code);
        const uint32_t w =
            (uint32_t(r[1]) << 24) | (uint32_t(r[2]) << 16) | (uint32_t(r[3]) << 8) | uint32_t(r[4]);
        EXPECT_EQ(w, c.word);
    }
}

TEST(SigGenRegs, InterferenceAndRiseFlags) {
    struct Case {
        double f;
        int flag; // low bits of the source band byte before the direct-band bit
    };
    const Case cases[] = {{2e6, 0},   {2.05e6, 4}, {4.15e6, 4}, {4150001, 4},
                          {4.4e6, 0}, {8.2e6, 4},  {8.4e6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        const auto r = Steady(c.f, c.f, c.f + 1337500);
        EXPECT_EQ(r[5] & 0x0E, c.flag);
    }
    // 4.15 MHz forces the LO's 0x90 band; one hertz more does not.
    EXPECT_EQ(Steady(4.15e6, 4.15e6, 5487500)[12] & 0xF0, 0x90);
    EXPECT_EQ(Steady(4150001, 4150001, 5487501)[12] & 0xF0, 0x80);

    // A rise of a band state sets 12, a fall nothing; flag 4 wins over 12.
    DataModel m;
    SigGenRegs r{};
    CalcSigGenRegs(m, 10e6, 10e6, 11.3375e6, r); // states 1, 1 from 0, 0
    EXPECT_EQ(r[5], 0x80 | 12 | 1);
    CalcSigGenRegs(m, 1e9, 1e9, 1.0013375e9, r); // both rise to 2
    EXPECT_EQ(r[5], 0x30 | 12);
    EXPECT_EQ(r[12], 0x30);
    CalcSigGenRegs(m, 10e6, 10e6, 11.3375e6, r); // both fall to 1
    EXPECT_EQ(r[5], 0x81);
    CalcSigGenRegs(m, 1e9, 2.05e6, 3.3875e6, r); // source band 2 from the carrier; near 2.05 MHz
    EXPECT_EQ(r[5], 0x30 | 4);
    EXPECT_EQ(m.Synth.RFBandPrev, 1);
    EXPECT_EQ(m.Synth.LOBand, 0);
    // Below 300 kHz the source keeps its state and words are 0; the direct-band flags still apply.
    CalcSigGenRegs(m, 200e3, 200e3, 1.5375e6, r);
    EXPECT_EQ(Bytes(r, 1, 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(r[5], 0);
    EXPECT_EQ(m.Synth.RFBand, 2);
}

TEST(AvoidSpurs, ShiftsTheLOOnceNearAListedFrequency) {
    struct Case {
        double f, shift;
    };
    const Case cases[] = {{1025200, 7000},  {1027200, -7000}, {1027201, 0},     {1023200, 7000},
                          {62304000, 7000}, {62306001, 0},    {47537201, -7000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        double lo = 5e6;
        AvoidSpurs(c.f, lo);
        EXPECT_DOUBLE_EQ(lo, 5e6 + c.shift);
    }
}
