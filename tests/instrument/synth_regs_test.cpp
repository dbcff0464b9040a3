#include <gtest/gtest.h>

#include <cmath>

#include "instrument/synth_regs.h"

using namespace tam;

namespace {

int SourceBandOf(const SynthRegs& r) { return (static_cast<int>(r[14]) >> 12) + 1; }
int Flags(const SynthRegs& r) { return static_cast<int>(r[14]) & 0xF00; }

// Falling VCO tables, 10 MHz per entry, each table offset so that a search in the wrong table
// lands on another entry.
void FillFallingTables(DataModel& m) {
    for (int t = 0; t < 4; ++t)
        for (int e = 0; e < 128; ++e) m.Tables.VCOTables[t][e] = 3.2e9 + t * 4e7 - e * 1e7;
}

struct Fixture : ::testing::Test {
    DataModel m;
    SynthRegs r{};
    void SetUp() override {
        FillFallingTables(m);
        ResetSynthState(m);
    }
    SynthRegs Calc(double f, bool notFirst = false, double ifOffset = 1337500) {
        SynthRegs out{};
        EXPECT_TRUE(CalcSynthRegs(m, f, f + ifOffset, notFirst, out)) << f;
        return out;
    }
};

} // namespace

using SynthRegsTest = Fixture;

TEST_F(SynthRegsTest, SourceBandEdgesFollowTheBandTable) {
    struct Case {
        double f;
        int band, r;
        double value4, value5;
    };
    const Case cases[] = {
        {6.0e9, 1, 8, 6184, 14716968},        {4.24e9, 1, 8, 6184, 14716968},
        {4.24e9 - 1, 2, 8, 6184, 14716968},   {3e9 + 1, 2, 8, 6184, 14716968},
        {3e9, 3, 8, 563240, 10522664},        {1.5e9 + 1, 3, 8, 563240, 10522664},
        {1.5e9, 4, 5, 563240, 4263976},       {750e6, 5, 5, 563240, 2232360},
        {375e6, 6, 5, 563240, 266280},        {187.5e6, 7, 5, 563240, 528424},
        {93.75e6, 8, 5, 563240, 1052712},     {46.875e6 + 1, 8, 5, 563240, 1052712},
        {46.875e6, 9, 5, 563240, 266280},     {3e6, 10, 5, 563240, 266280},
        {1e6, 11, 5, 563240, 266280},         {300000, 11, 5, 563240, 266280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        r = Calc(c.f);
        EXPECT_EQ(SourceBandOf(r), c.band);
        EXPECT_EQ(r[0], 256.0 * c.r + 16);
        EXPECT_EQ(r[3], c.value4);
        EXPECT_EQ(r[4], c.value5);
    }
}

TEST_F(SynthRegsTest, LOBandEdgesAndConstants) {
    struct Case {
        double fL;
        int band;
        double value12;
    };
    const Case cases[] = {
        {3001337500.0, 3, 10522664}, {3001337501.0, 2, 14716968}, {48212500, 9, 2363432},
        {48212501, 8, 1052712},      {300e6, 6, 2363432},         {1e6, 11, 2363432},
        {299999, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fL);
        const SynthBand b = LOBand(c.fL);
        EXPECT_EQ(b.Number, c.band);
        EXPECT_EQ(b.Value5, c.value12);
    }
    // The LO's words come from the LO frequency and its own band.
    r = Calc(1e9);
    EXPECT_EQ(r[7], 256.0 * 5 + 16);
    EXPECT_EQ(r[10], 563240);
    EXPECT_EQ(r[11], 4263976);
}

TEST_F(SynthRegsTest, OneGigahertzWorkedCase) {
    r = Calc(1e9);
    // Band 4: R = 5, VCO at 2 GHz, 2e9 / 67108864 = 29.80...
    EXPECT_EQ(r[1], 7448);              // 256 x 29 + 24
    EXPECT_EQ(r[6], 3445948448.0);      // 256 x 13460736 + 32
    EXPECT_EQ(r[2], 1231374920.0);      // a = 37, g = 74 from the setting 1.48575
    EXPECT_EQ(SourceBandOf(r), 4);
}

TEST_F(SynthRegsTest, ChargePumpWordAtBothEndsOfTheSetting) {
    EXPECT_FLOAT_EQ(ChargePumpSetting(1e9), 1.2f);
    EXPECT_FLOAT_EQ(ChargePumpSetting(3e9), 2.0f);
    r = Calc(6e9); // VCO at 3 GHz: setting 2.0 gives a = 50, g = 100
    EXPECT_EQ(r[2], 50.0 * 4194304 + 100.0 * 32768 + 100.0 * 256 + 1073741896);
    r = Calc(300000); // difference path: 8 x 300 kHz, setting 1.2 gives a = 30, g = 60
    EXPECT_EQ(r[2], 30.0 * 4194304 + 60.0 * 32768 + 60.0 * 256 + 1073741896);
}

TEST_F(SynthRegsTest, FractionalWordIsWholeAndCarriesIntoN) {
    for (double f : {1e9 + 1, 2.5e9 + 3, 5.7e9 + 7, 12345678.9}) {
        r = Calc(f);
        for (int v : {6, 13}) {
            EXPECT_EQ(std::fmod(r[v], 256.0), 32) << f;
            EXPECT_LT(r[v], 4294967296.0) << f;
        }
    }
    // Just below 48 x 41943040 Hz the fraction rounds to a full 2^24: N becomes 48, F 0.
    r = Calc(48 * 41943040.0 - 0.01);
    EXPECT_EQ(r[1], 256.0 * 48 + 24);
    EXPECT_EQ(r[6], 32);
}

TEST_F(SynthRegsTest, LOMovesOffTheIFNearFiveFrequencies) {
    // The LO words of a moved point equal those computed for the moved LO directly.
    struct Case {
        double f, expectedLO;
    };
    const Case cases[] = {
        {1337500, 2655000}, {1327500, 2675000}, {1357500, 2695000}, {891700, 2209200},
        {535000 + 19999, 535000 + 19999 + 1337500 - 1}, {2675000 - 5000, 2675000 - 5000 + 1337500 + 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        const SynthRegs moved = Calc(c.f);
        ResetSynthState(m);
        // A source frequency away from all five points, with the same charge-pump setting.
        SynthRegs direct{};
        ASSERT_TRUE(CalcSynthRegs(m, 1.6e6, c.expectedLO, false, direct));
        ResetSynthState(m);
        for (int v = 7; v <= 13; ++v) EXPECT_EQ(moved[v], direct[v]) << "value " << v + 1;
    }
}

TEST_F(SynthRegsTest, UpdateFlagsAgainstThePreviousPoint) {
    r = Calc(1.975e9);
    EXPECT_EQ(Flags(r), 0xF00); // first point of an upload: all four
    // Same bands and N on both synthesisers, new charge-pump word only.
    r = Calc(2.011e9, true);
    EXPECT_EQ(Flags(r), 0x200);
    r = Calc(2.0111e9, true);
    EXPECT_EQ(Flags(r), 0);
    // A new source N.
    r = Calc(2.05e9, true);
    EXPECT_TRUE(Flags(r) & 0x800);
    // Band and R change.
    r = Calc(1e9, true);
    EXPECT_EQ(Flags(r) & 0x500, 0x500);
}

TEST_F(SynthRegsTest, SourceFlagsInValue16) {
    struct Case {
        double f;
        int bits;
    };
    const Case cases[] = {{900000, 3}, {900001, 1}, {2.699e6, 1}, {2.7e6, 0}, {300000, 3}};
    for (const Case& c : cases) {
        ResetSynthState(m);
        EXPECT_EQ(Calc(c.f)[15], c.bits) << c.f;
    }
    // Entering band 2 marks bit 2 once.
    Calc(4.5e9);
    EXPECT_EQ(Calc(4.0e9, true)[15], 4);
    EXPECT_EQ(Calc(3.9e9, true)[15], 0);
    ResetSynthState(m);
    EXPECT_EQ(Calc(4.0e9)[15], 4);
}

TEST_F(SynthRegsTest, FrequenciesBelowRangeAreRefusedWithoutSideEffects) {
    Calc(1e9);
    const auto before = m.Synth.RFBandPrev;
    SynthRegs out{};
    out.fill(7);
    EXPECT_FALSE(CalcSynthRegs(m, 299999, 299999 + 1337500, true, out));
    EXPECT_FALSE(CalcSynthRegs(m, 1e6, 200000, true, out));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(m.Synth.RFBandPrev, before);
}

TEST(VCOBandWord, SearchesTheRightTableForTheNearestEvenEntry) {
    DataModel m;
    FillFallingTables(m);
    // Table 1 entry 40 exactly: group 1, sub-band 8.
    EXPECT_EQ(VCOBandWord(m, 3.2e9 - 40 * 1e7, false, "RF"), 16384 + 256 * 8);
    // The same frequency is entry 44 of table 2 (offset 40 MHz), 48 of table 3, 52 of table 4.
    EXPECT_EQ(VCOBandWord(m, 2.8e9, true, "RF"), 16384 + 256 * 12);
    EXPECT_EQ(VCOBandWord(m, 2.8e9, false, "LO"), 16384 + 256 * 16);
    EXPECT_EQ(VCOBandWord(m, 2.8e9, true, "XX"), 16384 + 256 * 20);
    // Odd entries are never probed; near entry 41 the search keeps the earlier of the ties.
    const double w = VCOBandWord(m, 3.2e9 - 41 * 1e7, false, "RF");
    EXPECT_TRUE(w == 16384 + 256 * 8 || w == 16384 + 256 * 10);
    // Above the table's top the search runs to entry 2; below its bottom to entry 126.
    EXPECT_EQ(VCOBandWord(m, 9e9, false, "RF"), 256 * 2);
    EXPECT_EQ(VCOBandWord(m, 1e6, false, "RF"), 3 * 16384 + 256 * 30);
    // Unread (all-zero) tables: every distance ties and entry 64 wins.
    DataModel empty;
    EXPECT_EQ(VCOBandWord(empty, 2e9, false, "RF"), 2 * 16384);
}
