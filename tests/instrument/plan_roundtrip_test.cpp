// Plan records computed by the PC and read back by the virtual instrument's own decoder, which
// works from what the register words mean, not from the code that computed them.
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/instrument_tables.h"
#include "instrument/plan_upload.h"
#include "sim/plan_decoder.h"
#include "sim/stored_memory.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {

// The tables the PC would read from the virtual instrument's stored memory.
void LoadTablesFromStore(DataModel& m) {
    const sim::StoredMemory store = sim::BuildStoredMemory();
    auto bytes = [&](int addr, int n) { return std::string(reinterpret_cast<const char*>(&store[addr]), n); };
    for (int t = 0; t < 4; ++t)
        for (int j = 0; j < 128; ++j)
            m.Tables.VCOTables[t][j] = DecodeVCOEntry(bytes(kVCOTableAddr[t] + 3 * j, 3), kVCOTableRef[t]);
    m.Tables.LevelTables = bytes(kLevelTableAddr, kLevelRecords * kLevelRecordBytes);
    m.Tables.LevelTablesLoaded = true;
}

struct RoundTrip : ::testing::Test {
    test::TestSession t;
    void SetUp() override {
        LoadTablesFromStore(t.m());
        StartPlanRecords(t.m());
    }
    sim::PlanRecordSetup Decode(int i, double f, float level) {
        SynthRegs regs{};
        EXPECT_TRUE(ComputePlanRecord(t.s, i, f, kMeasIFOffset, level, regs));
        const std::string rec = EncodePlanRecord(regs);
        return sim::DecodePlanRecord(reinterpret_cast<const uint8_t*>(rec.data()));
    }
};

} // namespace

TEST_F(RoundTrip, EveryBandDecodesToItsFrequencyLevelAndIF) {
    const double freqs[] = {300000,   535000,   891700,  900000,  1e6,      1.337e6,   1.3375e6, 2.675e6,
                            3e6,      3e6 + 1,  20e6,    46.875e6, 46.875e6 + 1, 48e6, 93.75e6, 150e6,
                            187.5e6,  300e6,    375e6,   500e6,    750e6,    1e9,       1.5e9,    2.2e9,
                            3e9,      3e9 + 1,  3.0013375e9, 3.5e9, 4e9,     4.0000001e9, 4.24e9,  5.1e9,
                            5.999e9,  6e9,      6.02e9};
    int i = 0;
    for (double f : freqs) {
        for (float level : {0.0f, -12.5f, 5.0f}) {
            SCOPED_TRACE(testing::Message() << f << " Hz, " << level << " dBm");
            const sim::PlanRecordSetup p = Decode(i++, f, level);
            EXPECT_TRUE(p.Source.Valid && p.LO.Valid);
            EXPECT_TRUE(p.Source.Locked);
            EXPECT_TRUE(p.LO.Locked);
            EXPECT_NEAR(p.Source.Freq, f, 1.5);
            EXPECT_NEAR(p.IF(), kMeasIFOffset, 20000.5);
            // Away from the five moved points the LO sits at the nominal offset.
            bool moved = false;
            for (double f0 : {1337500.0, 891700.0, 535000.0, 1190000.0, 2675000.0}) moved |= std::fabs(f - f0) < 20000;
            if (!moved) {
                EXPECT_NEAR(p.LO.Freq, f + kMeasIFOffset, 1.5);
            }
            EXPECT_TRUE(p.Measurable());
            const double expected = level > 3 && f > 4e9 ? 3.0 : level;
            EXPECT_NEAR(p.LevelDbm, expected, 0.1);
            EXPECT_EQ(p.RawSample, f <= 900000);
            EXPECT_EQ(p.Below2M7, f < 2.7e6);
        }
    }
}

TEST_F(RoundTrip, SourceOffAndRangeChangeMarks) {
    sim::PlanRecordSetup p = Decode(0, 1e9, kSourceOffLevel);
    EXPECT_TRUE(p.SourceOff);
    EXPECT_FALSE(p.Measurable());
    EXPECT_TRUE(p.RangeChanged); // the first record always
    EXPECT_EQ(p.UpdateFlags, 0xF00);
    p = Decode(1, 1.1e9, kSourceOffLevel);
    EXPECT_FALSE(p.RangeChanged);
    // Levels 12 dB apart lie in different ranges.
    p = Decode(2, 1.2e9, 0.0f);
    EXPECT_TRUE(p.RangeChanged);
    p = Decode(3, 1.3e9, 0.0f);
    EXPECT_FALSE(p.RangeChanged);
    p = Decode(4, 1.4e9, -14.0f);
    EXPECT_TRUE(p.RangeChanged);
}

TEST(PlanDecoder, WrongWordsShowAsWrongSetups) {
    test::TestSession t;
    LoadTablesFromStore(t.m());
    StartPlanRecords(t.m());
    SynthRegs regs{};
    ASSERT_TRUE(ComputePlanRecord(t.s, 0, 1e9, kMeasIFOffset, 0.0f, regs));
    auto decode = [](SynthRegs r) {
        const std::string rec = EncodePlanRecord(r);
        return sim::DecodePlanRecord(reinterpret_cast<const uint8_t*>(rec.data()));
    };
    ASSERT_TRUE(decode(regs).Measurable());
    SynthRegs bad = regs;
    bad[1] += 256; // N one higher: 67 MHz VCO step, 33.5 MHz off at the output
    EXPECT_NEAR(decode(bad).Source.Freq, 1e9 + 33554432, 2);
    EXPECT_FALSE(decode(bad).Measurable());
    bad = regs;
    bad[5] = 256 * (16384 * 0 + 256 * 4) + 40; // sub-band far from the VCO frequency
    EXPECT_FALSE(decode(bad).Source.Locked);
    bad = regs;
    bad[11] = 2232360; // LO divider 4 instead of 2
    EXPECT_FALSE(decode(bad).Measurable());
    bad = regs;
    bad[15] = static_cast<double>((static_cast<int>(regs[15]) & 0xF) | (16 * 300));
    EXPECT_GT(std::fabs(decode(bad).LevelDbm), 1.0);
}
