#include <gtest/gtest.h>

#include <cmath>

#include "instrument/instrument_tables.h"
#include "sim/stored_memory.h"
#include "testsupport/fakes.h"
#include "sim_rig.h"

using namespace tam;

namespace {

// A level record: levels from `top` dBm falling by `stepDb` per entry, DAC values from dac0
// rising by 15 per entry, one range byte for all entries.
std::string MakeRecord(double top, double stepDb, int dac0, int range) {
    std::string rec;
    for (int e = 1; e <= kLevelEntries; ++e) {
        const double level = top - stepDb * (e - 1);
        const int mag = static_cast<int>(std::lround(std::fabs(level) * 100));
        const int dac = dac0 + 15 * (e - 1);
        rec += static_cast<char>((level < 0 ? 128 : 0) | (mag >> 8));
        rec += static_cast<char>(mag & 255);
        rec += static_cast<char>((dac >> 8) & 255);
        rec += static_cast<char>(dac & 255);
        rec += static_cast<char>(range);
    }
    return rec;
}

} // namespace

TEST(VCOEntries, DecodeSignCountAndIgnoredNibble) {
    const double ref = 41943040;
    struct Case {
        std::string item;
        double expected;
    };
    const Case cases[] = {
        {std::string("\x08\x00\x00", 3), 50 * ref},
        {std::string("\xF8\x00\x00", 3), 50 * ref},
        {std::string("\x00\x00\x00", 3), 50 * ref},
        {std::string("\x01\x00\x00", 3), ref * (12800 + 65536) / 256},
        {std::string("\x09\x01\x02", 3), ref * (12800 - 65536 - 258) / 256},
        {std::string("\x07\xFF\xFF", 3), ref * (12800 + 524287) / 256},
        {std::string("\x08\x00", 2), 0}, // short item: nothing to decode
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(DecodeVCOEntry(c.item, ref), c.expected);
}

TEST(LevelGrid, IndexOfFrequencyAndBack) {
    struct Case {
        double f;
        int index;
    };
    const Case cases[] = {
        {2e6, 6},    {49.9e6, 9}, {50e6, 10},   {6e9, 129},  {300000, 1}, {800000, 4},
        {1e6, 5},    {16e6, 9},   {15.9e6, 8},  {100e6, 11}, {6.05e9, 130}, {250000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CalIndexOfFreq(c.f), c.index) << c.f;
    EXPECT_EQ(CalFreqOfIndex(0), 200000);
    EXPECT_EQ(CalFreqOfIndex(5), 1e6);
    EXPECT_EQ(CalFreqOfIndex(9), 16e6);
    EXPECT_EQ(CalFreqOfIndex(10), 50e6);
    EXPECT_EQ(CalFreqOfIndex(129), 6e9);
    for (int16_t i = 1; i <= 129; ++i) EXPECT_EQ(CalIndexOfFreq(CalFreqOfIndex(i)), i);
}

TEST(PowerTable, IndexAtBandJoinsAndHeldInsideTheTable) {
    struct Case {
        double f;
        int index;
    };
    const Case cases[] = {{17e6, 219}, {17e6 + 1, 199}, {6e9, 1749}, {300000, 1},
                          {2.05e6, 68}, {7e9, 1749},    {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(PwrTableIndex(c.f), c.index) << c.f;
}

TEST(LevelRecord, SearchFitAndClamp) {
    // +10 dBm falling 1 dB per entry, DAC 100 rising 15 per entry, range 5.
    const std::string rec = MakeRecord(10, 1, 100, 5);
    struct Case {
        float level;
        int dac;
    };
    const Case cases[] = {
        {-5, 100 + 15 * 15}, // entry 16 exactly: its own DAC value
        {10, 100},           // entry 1: search stops at 2, the line reaches back to entry 1
        {9.5f, 108},         // between entries 1 and 2, 7.5 steps rounded up
        {20, 0},             // above every entry: extrapolated, held at 0
        {-40, 100 + 15 * 33 + 17 * 15}, // below every entry: extrapolated from entries 34..36
        {-60, 1000},         // and held at 1000
    };
    for (const Case& c : cases) {
        const int32_t w = LevelWordFromRecord(rec, c.level);
        EXPECT_EQ(w & 0xFFFF, c.dac) << c.level;
        EXPECT_EQ(w >> 16, 5) << c.level;
    }
    // A flat record has no slope: the fit takes 0.001 dB per step and clamps.
    EXPECT_EQ(LevelWordFromRecord(MakeRecord(0, 0, 100, 1), -1.0f) & 0xFFFF, 0);
    EXPECT_EQ(LevelWordFromRecord(MakeRecord(0, 0, 100, 1), 1.0f) & 0xFFFF, 1000);
    // Range bytes above 31 count as 31.
    EXPECT_EQ(LevelWordFromRecord(MakeRecord(10, 1, 100, 200), 0.0f) >> 16, 31);
}

struct LevelTablesTest : ::testing::Test {
    test::TestSession t;
    void SetUp() override {
        // Record k: same levels, DAC values offset by 2 k, range k mod 8.
        auto& tab = t.m().Tables;
        tab.LevelTables.clear();
        for (int k = 1; k <= kLevelRecords; ++k) tab.LevelTables += MakeRecord(10, 1, 2 * k, k % 8);
        tab.LevelTablesLoaded = true;
    }
    int32_t Word(double f, float level) { return LevelWordForFreq(t.s, f, level); }
};

TEST_F(LevelTablesTest, InterpolatesBetweenRecordsAndClampsTheIndex) {
    // Entry 16 (-5 dBm) of record k has DAC 2 k + 225.
    auto dac = [](int k) { return 2 * k + 225; };
    struct Case {
        double f;
        int32_t word;
    };
    const Case cases[] = {
        {1e6, dac(5) + 65536 * 5},                               // on the grid: record 5 alone
        {800000, dac(4) + 1 + 65536 * 5},                        // halfway 600 kHz .. 1 MHz
        {6e9, dac(129) + 65536 * (129 % 8)},                     // top of the grid
        {6.5e9, dac(129) + 65536 * (129 % 8)},                   // above: record 129 alone
        {250000, dac(1) + 65536 * 1},                            // below the grid: record 1
        {1000, dac(1) + 65536 * 1},
        {5975e6, dac(128) + 1 + 65536 * (129 % 8)},              // halfway 5950 .. 6000 MHz
    };
    for (const Case& c : cases) EXPECT_EQ(Word(c.f, -5), c.word) << c.f;
}

TEST_F(LevelTablesTest, LevelRegsCarryRangeCodeAndDAC) {
    SynthRegs r{};
    r[14] = 0x2F00;
    r[15] = 0x0003;
    SetLevelRegs(t.s, 1e6, -5.0, r);
    EXPECT_EQ(r[14], 0x2F00 + 2 * (5 ^ 31));
    EXPECT_EQ(r[15], 0x0003 | (16 * (10 + 225)));
    // A range of 31 or beyond (here from a byte of 200) gives the code 0.
    t.m().Tables.LevelTables.replace(4 * kLevelRecordBytes, kLevelRecordBytes, MakeRecord(10, 1, 10, 200));
    r = {};
    SetLevelRegs(t.s, 1e6, -5.0, r);
    EXPECT_EQ(r[14], 0);
}

TEST(HiBandCorrections, OneBelowTwoGigahertzSplineFromThere) {
    DataModel m;
    auto& t = m.Terms;
    for (int p = 0; p < kHiBandPoints; ++p) {
        // Straight lines in tables 1 and 3 (a natural spline reproduces them, also beyond 6 GHz),
        // curves in 2 and 4 (reproduced at the table points).
        t.HiBandTables1[p] = 1.0f + 0.002f * p;
        t.HiBandTables2[p] = static_cast<float>(0.1 * std::sin(p * 0.2));
        t.HiBandTables3[p] = 0.9f - 0.001f * p;
        t.HiBandTables4[p] = static_cast<float>(0.05 * std::cos(p * 0.3));
    }
    // 1.96 GHz .. 6.2 GHz in 40 MHz steps: point 1 is the first table point.
    CalcHiBandCorrections(m, 1.96e9, 4e7, 107);
    EXPECT_EQ(t.HiBandCorrFwd[0], cdouble(1, 0));
    EXPECT_EQ(t.HiBandCorrRev[0], cdouble(1, 0));
    for (int i = 1; i < 107; ++i) {
        const int p = i - 1;
        SCOPED_TRACE(i);
        EXPECT_NEAR(t.HiBandCorrFwd[i].real(), 1.0 + 0.002 * p, 1e-5);
        EXPECT_NEAR(t.HiBandCorrRev[i].real(), 0.9 - 0.001 * p, 1e-5);
        if (p <= 100) {
            EXPECT_NEAR(t.HiBandCorrFwd[i].imag(), t.HiBandTables2[p], 1e-6);
            EXPECT_NEAR(t.HiBandCorrRev[i].imag(), t.HiBandTables4[p], 1e-6);
        }
    }
    // Points past n are left alone.
    EXPECT_EQ(t.HiBandCorrFwd[107], cdouble(0, 0));
}

namespace {

// Addresses of the "P" reads in the transcript, in order.
std::vector<int> ReadAddresses(const sim::VirtualInstrument& vi) {
    std::vector<int> out;
    for (const sim::Bytes& c : vi.Commands())
        if (c.size() == 4 && c[0] == 'P') out.push_back((c[2] << 8) | c[3]);
    return out;
}

} // namespace

TEST(TableReaders, DecodeTheVirtualInstrumentsMemoryIntoWhatItWasBuiltFrom) {
    test::SimRig r;
    ASSERT_TRUE(ReadVCOTables(r.s()));
    const auto addr = ReadAddresses(r.vi);
    ASSERT_EQ(addr.size(), 512u);
    // Tables in the order 1, 3, 2, 4, items 3 bytes apart.
    EXPECT_EQ(addr[0], 63999);
    EXPECT_EQ(addr[1], 64002);
    EXPECT_EQ(addr[128], 64767);
    EXPECT_EQ(addr[256], 64383);
    EXPECT_EQ(addr[384], 65151);
    for (int t = 0; t < 4; ++t)
        for (int j = 0; j < 128; ++j) ASSERT_DOUBLE_EQ(r.m().Tables.VCOTables[t][j], sim::VcoFrequency(t, j)) << t << " " << j;
    EXPECT_EQ(r.ts.shell.events, (std::vector<std::string>{"Hourglass", "Pointer"}));

    r.vi.ClearTranscript();
    ASSERT_TRUE(ReadLevelTables(r.s()));
    EXPECT_EQ(ReadAddresses(r.vi).size(), 2u * 129 + 70 + 101);
    const auto& tab = r.m().Tables;
    EXPECT_TRUE(tab.LevelTablesLoaded);
    for (int k = 1; k <= kLevelRecords; ++k) {
        const std::string rec = tab.LevelTables.substr((k - 1) * kLevelRecordBytes, kLevelRecordBytes);
        for (int e = 1; e <= kLevelEntries; ++e) {
            ASSERT_NEAR(LevelEntryLevel(rec, e), sim::LevelOfEntry(k, e), 0.0051) << k << " " << e;
            ASSERT_EQ(LevelEntryDAC(rec, e), sim::DacOfEntry(e));
            ASSERT_EQ(LevelEntryRange(rec, e), sim::RangeOfEntry(e));
        }
    }
    EXPECT_EQ(GetPwrTable(r.m()), std::string(reinterpret_cast<const char*>(&r.vi.Store[kPwrTableAddr]), 7000));
    const auto& terms = r.m().Terms;
    for (int p = 0; p < kHiBandPoints; ++p) {
        ASSERT_EQ(terms.HiBandTables1[p], sim::HiBandValue(0, p));
        ASSERT_EQ(terms.HiBandTables2[p], sim::HiBandValue(1, p));
        ASSERT_EQ(terms.HiBandTables3[p], sim::HiBandValue(2, p));
        ASSERT_EQ(terms.HiBandTables4[p], sim::HiBandValue(3, p));
    }
    EXPECT_EQ(r.ts.shell.splash, 100);
    EXPECT_EQ(PwrTableRefValue(r.s()), 25.0f);
}

TEST(TableReaders, LibraryReadsQuietlyAndTakesItsReferenceFromTheTable) {
    test::SimRig r(Profile::Library);
    ASSERT_TRUE(ReadVCOTables(r.s()));
    ASSERT_TRUE(ReadLevelTables(r.s()));
    EXPECT_TRUE(r.ts.shell.events.empty());
    EXPECT_EQ(r.ts.shell.splash, 0);
    const std::string& t = r.m().Tables.PwrTable;
    const int last = (static_cast<uint8_t>(t[6998]) << 8) | static_cast<uint8_t>(t[6999]);
    EXPECT_FLOAT_EQ(PwrTableRefValue(r.s()), static_cast<float>(last / 10.0));
}

TEST(TableReaders, ShortReplyStopsTheReadsAndKeepsTheTablesBefore) {
    test::SimRig r;
    auto& tab = r.m().Tables;
    for (auto& t : tab.VCOTables) t.fill(7.0);
    // Byte 400 of the replies lies in item 5 of the second table read (table 3).
    r.vi.DropOutput(400, 1);
    EXPECT_FALSE(ReadVCOTables(r.s()));
    EXPECT_EQ(ReadAddresses(r.vi).size(), 128u + 6);
    EXPECT_DOUBLE_EQ(tab.VCOTables[0][127], sim::VcoFrequency(0, 127));
    for (int t : {1, 2, 3}) EXPECT_EQ(tab.VCOTables[t][0], 7.0) << t;

    // A short power-table block: the level records are in, the power and high-band tables stay.
    r.vi.ClearTranscript();
    const std::string oldPower(7000, '\x11');
    tab.PwrTable = oldPower;
    r.m().Terms.HiBandTables1.fill(3.0f);
    r.vi.DropOutput(129 * 180 + 250, 1);
    EXPECT_FALSE(ReadLevelTables(r.s()));
    EXPECT_TRUE(tab.LevelTablesLoaded);
    EXPECT_EQ(tab.LevelTables, std::string(reinterpret_cast<const char*>(&r.vi.Store[kLevelTableAddr]), 23220));
    EXPECT_EQ(tab.PwrTable, oldPower);
    EXPECT_EQ(r.m().Terms.HiBandTables1[0], 3.0f);
    EXPECT_EQ(ReadAddresses(r.vi).size(), 2u * 129 + 3);
}

TEST(TableReaders, LevelWordReadsTheLevelTablesFirstWhenNotLoaded) {
    test::SimRig r;
    const int32_t w = LevelWordForFreq(r.s(), 1e9, 0.0f);
    EXPECT_EQ(ReadAddresses(r.vi).size(), 2u * 129 + 70 + 101);
    EXPECT_GT(w & 0xFFFF, 0);
    LevelWordForFreq(r.s(), 2e9, 0.0f);
    EXPECT_EQ(ReadAddresses(r.vi).size(), 2u * 129 + 70 + 101);
}
