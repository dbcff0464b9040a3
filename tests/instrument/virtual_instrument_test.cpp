/*
 * Tests the virtual instrument as the PC code sees it through the link. The tests cover identity
 * and version replies, stored tables at the addresses the PC reads, command parsing across writes,
 * triggered, manual and paced sweeps, raw sample blocks, injected output faults, a pulled cable,
 * receiver noise and leakage, and high-band path factors. Each test drives the instrument only
 * through SendCommand, ReadBytes and the other link calls, or through the knobs on r.vi. It then
 * decodes and checks the bytes that come back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "instrument/init_instrument.h"
#include "instrument/instrument_tables.h"
#include "instrument/point_reader.h"
#include "instrument/sim_rig.h"
#include "model/byte_pack.h"
#include "sim/stored_memory.h"

using namespace tam;
using test::SimRig;
using test::Str;

namespace {

// The P read is the letter, the byte count, then the address high byte first. The reply is read
// back as exactly n bytes.
std::string PRead(SimRig& r, int n, int addr) {
    SendCommand(r.s(), std::string{'P', char(n), char(addr >> 8), char(addr & 0xFF)});
    return ReadBytes(r.s(), n);
}

} // namespace

TEST(VirtualInstrument, AnswersIdentityVersionAndAliveQueries) {
    SimRig r;
    // Addresses 0, 11 and 143 each hold an 11-byte text field. V answers FirmwareVersion, H is
    // acknowledged and Q answers R, all without any clock time.
    EXPECT_EQ(PRead(r, 11, 0), "GT58-72-61 ");
    EXPECT_EQ(PRead(r, 11, 11), "GT-5800042 ");
    EXPECT_EQ(PRead(r, 11, 143), "2024-03-15 ");
    SendCommand(r.s(), "V");
    EXPECT_EQ(ReadBytes(r.s(), 3), "3.0");
    r.vi.FirmwareVersion = "1.6";
    SendCommand(r.s(), "V");
    EXPECT_EQ(ReadBytes(r.s(), 3), "1.6");
    SendCommand(r.s(), "H");
    EXPECT_TRUE(WaitAck(r.s()));
    SendCommand(r.s(), "Q");
    EXPECT_EQ(ReadBytes(r.s(), 1), "R");
    EXPECT_EQ(r.Now(), 0u);
}

TEST(VirtualInstrument, StoredTablesLieWhereThePcReadsThem) {
    SimRig r;
    // Last power-table entry: its level field is 25.0 (250 tenths, most significant byte first).
    const std::string last = PRead(r, 4, 1150 + 4 * 1749);
    EXPECT_EQ((uint8_t(last[2]) << 8) | uint8_t(last[3]), 250);
    // First entry of the first level record: +10 dBm less the roll-off, DAC 100, range 0.
    const std::string e = PRead(r, 5, 8152);
    // Bit 7 of the first byte is the sign. The low seven bits and the second byte form the
    // magnitude in hundredths.
    const int hundredths = ((uint8_t(e[0]) & 0x7F) << 8) | uint8_t(e[1]);
    EXPECT_EQ((uint8_t(e[0]) & 0x80) ? -hundredths : hundredths, std::lround(sim::LevelOfEntry(1, 1) * 100));
    EXPECT_EQ((uint8_t(e[2]) << 8) | uint8_t(e[3]), 100);
    EXPECT_EQ(uint8_t(e[4]), 0);
    // A VCO item decodes to its frequency: reference x (12800 +- count) / 256.
    const std::string v = PRead(r, 3, 64383 + 3 * 10);
    // The low three bits of the first byte and the next two bytes form a 19-bit count, and bit 3
    // of the first byte negates it.
    const long count = ((uint8_t(v[0]) & 7) << 16) | (uint8_t(v[1]) << 8) | uint8_t(v[2]);
    const double f = 67108864.0 * (12800 + ((uint8_t(v[0]) & 8) ? -count : count)) / 256;
    EXPECT_DOUBLE_EQ(f, sim::VcoFrequency(1, 10));
    EXPECT_GT(sim::VcoFrequency(1, 10), sim::VcoFrequency(1, 11)); // falling with the index
}

// The lone 0xF0 is skipped but still appears among the received bytes. Y and W with its argument,
// sent in separate writes, still parse as one YW, which sets BWIndex to 5. Afterwards exactly one
// acknowledgement is waiting.
TEST(VirtualInstrument, ParsesCommandsAcrossWritesAndSkipsGarbage) {
    SimRig r;
    SendCommand(r.s(), std::string("\xF0", 1)); // a byte that starts no command
    SendCommand(r.s(), "Y");
    SendCommand(r.s(), std::string("W\x05", 2));
    SendCommand(r.s(), "YLYE");
    EXPECT_EQ(r.vi.CommandLetters(), (std::vector<std::string>{"YW", "YL", "YE"}));
    EXPECT_EQ(r.vi.settings.BWIndex, 5);
    EXPECT_EQ(Str(r.vi.Received()), std::string("\xF0YW\x05YLYE", 8));
    EXPECT_TRUE(WaitAck(r.s()));
    EXPECT_EQ(RxQueueCount(r.s()), 0);
}

// After YT with 1, the A sweep holds its output until Trigger, then delivers three 64-byte points.
// After YT with 4, an edge does nothing and D delivers three 32-byte points. O aborts a running F
// sweep with an XX reply and stops it.
TEST(VirtualInstrument, SweepsWaitForTheirTriggerAndAbortWithXX) {
    SimRig r;
    r.vi.SetPlanFrequencies({1e9, 2e9, 3e9});
    SendCommand(r.s(), std::string("YT\x01", 3));
    WaitAck(r.s());
    SendCommand(r.s(), "A");
    EXPECT_EQ(RxQueueCount(r.s()), 0);
    EXPECT_TRUE(r.vi.WaitingForTrigger());
    r.vi.Trigger();
    EXPECT_EQ(RxQueueCount(r.s()), 3 * 64);
    PurgeUSB(r.s());

    SendCommand(r.s(), std::string("YT\x04", 3));
    WaitAck(r.s());
    SendCommand(r.s(), "F");
    r.vi.Trigger(); // an edge does nothing in the manual mode
    EXPECT_EQ(RxQueueCount(r.s()), 0);
    SendCommand(r.s(), "D");
    EXPECT_EQ(RxQueueCount(r.s()), 3 * 32);
    PurgeUSB(r.s());

    SendCommand(r.s(), "F");
    SendCommand(r.s(), "O");
    EXPECT_EQ(ReadBytes(r.s(), 2), "XX");
    EXPECT_FALSE(r.vi.Sweeping());
}

// At 10 ms per point, 25 ms of clock yields two of the four 32-byte points. The read then advances
// the clock only to 40 ms, when the fourth point is due, and the sweep ends there.
TEST(VirtualInstrument, PacedSweepDeliversPointsAsTheClockRuns) {
    SimRig r;
    r.vi.SetPlanFrequencies({1e9, 2e9, 3e9, 4e9});
    r.vi.MsPerPoint = 10;
    SendCommand(r.s(), "F");
    EXPECT_EQ(RxQueueCount(r.s()), 0);
    r.ts.clock.Advance(25);
    EXPECT_EQ(RxQueueCount(r.s()), 2 * 32);
    // A read waits on the clock for the rest, no longer than it takes.
    EXPECT_EQ(ReadBytes(r.s(), 4 * 32).size(), 4u * 32);
    EXPECT_EQ(r.Now(), 40u);
    EXPECT_FALSE(r.vi.Sweeping());
}

TEST(VirtualInstrument, RawPointsComeAsSampleBlocks) {
    SimRig r;
    r.vi.SetPlanFrequencies({300e3, 900e3, 900001});
    SendCommand(r.s(), "A");
    // Two of the three points arrive as 1024-byte sample blocks and one as a 64-byte point.
    EXPECT_EQ(RxQueueCount(r.s()), 1024 + 1024 + 64);
    PurgeUSB(r.s());
    SendCommand(r.s(), std::string("YN\x00\x01", 4));
    SendCommand(r.s(), "YU"); // single-point reads never come as blocks
    // After YN with its argument, YU queues a single 32-byte point.
    EXPECT_EQ(RxQueueCount(r.s()), 32);
}

// Each fault edits the 11-byte identity reply before it is read. Dropping removes bytes, inserting
// pushes the last bytes out of the 11 read, and a long drop shortens the reply. Corrupting every
// byte yields 11 bytes, all at or above 0x80.
TEST(VirtualInstrument, OutputFaultsAsThePcSeesThem) {
    struct Case {
        const char* name;
        std::function<void(sim::VirtualInstrument&)> fault;
        std::string expected;
    } cases[] = {
        {"dropped bytes", [](auto& vi) { vi.DropOutput(2, 3); }, "GT72-61 "},
        {"extra bytes", [](auto& vi) { vi.InsertOutput(4, {'#', '#'}); }, "GT58##-72-6"},
        {"short reply", [](auto& vi) { vi.DropOutput(6, 5); }, "GT58-7"},
        {"garbage bytes", [](auto& vi) { vi.CorruptOutput(0, 11); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig r(Profile::Library);
        c.fault(r.vi);
        const std::string got = PRead(r, 11, 0);
        if (c.expected.empty()) {
            ASSERT_EQ(got.size(), 11u);
            for (char ch : got) EXPECT_GE(uint8_t(ch), 0x80);
        } else {
            EXPECT_EQ(got, c.expected);
        }
        PurgeUSB(r.s());
        EXPECT_EQ(PRead(r, 4, 0), "GT58"); // the next reply is whole again
    }
}

// The cable goes after 1000 bytes of a 100-point sweep. The read gets exactly those bytes, the
// queue is empty, USBStatus is Error and the sweep stops. After 1000 ms of clock, the check's
// recovery finds the device again.
TEST(VirtualInstrument, CablePulledMidSweep) {
    SimRig r;
    r.vi.SetPlanFrequencies(std::vector<double>(100, 1e9));
    r.vi.UnplugAfterOutput(1000, 1000);
    SendCommand(r.s(), "A");
    EXPECT_EQ(ReadBytes(r.s(), 1000).size(), 1000u);
    EXPECT_EQ(RxQueueCount(r.s()), 0);
    EXPECT_EQ(r.m().Inst.USBStatus, "Error");
    EXPECT_FALSE(r.vi.Sweeping());
    // Once it is back, the link recovers at the next exchange.
    r.ts.clock.Advance(1000);
    CheckInstrument(r.s());
    EXPECT_FALSE(r.m().Inst.NoResponse);
}

TEST(VirtualInstrument, NoiseFallsWithTheBandwidthAndLeakageIsOptional) {
    SimRig r;
    r.vi.SetPlanFrequencies({1e9});
    r.vi.Dut = sim::Reflects(0, 0); // no transmission: S21 shows the leakage and the noise alone
    // The lambda takes 200 samples at one bandwidth index. It decodes bytes 24 to 27 as a
    // little-endian signed S21 real part, scaled by 32000 times that index's divider, and returns
    // the samples' standard deviation.
    auto s21Spread = [&](int bw) {
        r.vi.settings.BWIndex = bw;
        double sum = 0, sum2 = 0;
        for (int k = 0; k < 200; ++k) {
            const sim::Bytes b = r.vi.PointBytes(r.vi.Plan[0], false, false);
            const double re = static_cast<int32_t>(b[24] | b[25] << 8 | b[26] << 16 | uint32_t(b[27]) << 24) /
                              (32000.0 * kRxBandwidthDivider[bw]);
            sum += re;
            sum2 += re * re;
        }
        return std::sqrt(sum2 / 200 - (sum / 200) * (sum / 200));
    };
    r.vi.NoiseAt140k = 1e-3;
    const double wide = s21Spread(0), narrow = s21Spread(6);
    EXPECT_GT(wide, 3e-4);
    // The spread scales with the square root of the bandwidth: narrow over wide should be about
    // sqrt(1/140), near 0.085.
    EXPECT_NEAR(narrow / wide, std::sqrt(1e3 / 140e3), 0.03);

    r.vi.NoiseAt140k = 0;
    r.vi.Errors = sim::DefaultErrorModel();
    SendCommand(r.s(), "F");
    cdouble s11, s21;
    ReadFwdPoint(r.s(), s11, s21, 6, 0);
    const sim::TwelveTerms e = r.vi.Errors(1e9); // forward only: the port 2 switch term stays in
    // With the noise off and the default error model, forward S21 of a non-transmitting device is
    // the leakage EX divided by 1 - EDRev*GammaF.
    EXPECT_NEAR(std::abs(s21 - e.EX / (1.0 - e.EDRev * e.GammaF)), 0, 1e-6);
    // Scaling leakage to 0 leaves S21 below 1e-6.
    r.vi.LeakageScale = 0;
    SendCommand(r.s(), "F");
    ReadFwdPoint(r.s(), s11, s21, 6, 0);
    EXPECT_LT(std::abs(s21), 1e-6);
}

TEST(VirtualInstrument, HighBandPathsFollowItsStoredTables) {
    SimRig r;
    r.vi.HiBandPaths = true;
    InitInstrument(r.s());
    // The PC's corrections from the stored tables are the paths' factor, the same both ways, and
    // 1 below 2 GHz.
    const double start = 1.5e9, step = 45e6;
    // 101 points from 1.5 GHz in 45 MHz steps reach exactly 6 GHz. They span both the unity region
    // below 2 GHz and the band where the factor departs from 1.
    CalcHiBandCorrections(r.m(), start, step, 101);
    for (int k = 0; k < 101; ++k) {
        const double f = start + k * step;
        const cdouble h = sim::HiBandFactor(f);
        EXPECT_LT(std::abs(r.m().Terms.HiBandCorrFwd[k] - h), 1e-5) << f; // a spline of the float tables
        EXPECT_EQ(r.m().Terms.HiBandCorrFwd[k], r.m().Terms.HiBandCorrRev[k]) << f;
        if (f < 2e9) {
            EXPECT_EQ(h, cdouble(1)) << f;
        }
    }
    EXPECT_GT(std::abs(sim::HiBandFactor(3e9) - 1.0), 0.005);
    // Through an ideal box, both transmissions of a thru carry the factor; reflections do not (to
    // the receiver words' resolution).
    r.vi.Errors = sim::IdealErrorModel();
    // S11 is 0.2, both transmissions are 1 and S22 is -0.3. At 1 GHz the measured transmissions
    // stay 1, and at 3.3 GHz they carry the path factor.
    r.vi.Dut = [](double) { return sim::SParams{0.2, 1, 1, -0.3}; };
    for (const double f : {1e9, 3.3e9}) {
        r.vi.SetPlanFrequencies({f});
        SendCommand(r.s(), "A");
        cdouble s11, s21, s12, s22;
        ASSERT_TRUE(ReadFullPoint(r.s(), s11, s21, s12, s22, 0, 0));
        EXPECT_LT(std::abs(s21 - sim::HiBandFactor(f)), 1e-4) << f;
        EXPECT_LT(std::abs(s12 - sim::HiBandFactor(f)), 1e-4) << f;
        EXPECT_LT(std::abs(s11 - 0.2), 1e-4) << f;
        EXPECT_LT(std::abs(s22 + 0.3), 1e-4) << f;
    }
}
