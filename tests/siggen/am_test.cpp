/*
 * Checks the amplitude-modulation path of the generator utility. AMEnvelopeLevels turns a carrier
 * level, depth and frequency into one period of dBm levels. Selecting option 11 (400 Hz) or 12 (1
 * kHz) on the UtilRig's engine writes that envelope to the simulated instrument as a level list
 * and plays it, and option 10 switches it off. Later tests hand over to CW, sweeps or a
 * measurement. Each test builds a fresh rig, fills the frame's text boxes, drives a handler, then
 * reads the recorded command arguments, the simulated output and the frame state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gen_utility_rig.h"

using namespace tam;
using test::UtilRig;

TEST(AMLevels, EnvelopeAndItsLimits) {
    // With 72 points, index 18 is a quarter period and index 54 three quarters, so at 50 % depth
    // the expected values are 20·log10(1.5) = 3.52 dB and 20·log10(0.5) = -6.02 dB around a 0 dBm
    // carrier.
    const auto l = AMEnvelopeLevels(0, 50, 1e9, 72);
    EXPECT_NEAR(l[0], 0.00, 0.005);
    EXPECT_NEAR(l[18], 3.52, 0.005);
    EXPECT_NEAR(l[54], -6.02, 0.005);
    EXPECT_EQ(*std::max_element(l.begin(), l.end()), l[18]);

    struct Case {
        float level, depth;
        double f;
        float carrier, lowest, highest;
    };
    // When the envelope would leave the allowed range, the carrier moves so the peak or trough
    // sits at the limit. For 8 dBm at 50 %, the peak is 3.52 dB up, so the carrier drops to 6 -
    // 3.52 ≈ 2.5 and the trough to 2.5 - 6.02 ≈ -3.5. At 5 GHz the peak may reach 10 dBm instead
    // of 6. At -20 dBm and 90 %, the trough 20 dB down is held at -20, which lifts the carrier to
    // 0.
    const Case cases[] = {
        {8, 50, 1e9, 2.5f, -3.5f, 6.0f},    // peak 2.38 V above 1.2619 V: A = 0.8413 V
        {6, 90, 5e9, 4.4f, -15.6f, 10.0f},  // peak 2.40 V above 2 V: A = 1.0526 V
        {-20, 90, 1e9, 0.0f, -20.0f, 5.6f}, // trough below 0.06325 V: A = 0.6325 V
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const auto v = AMEnvelopeLevels(c.level, c.depth, c.f, 36);
        EXPECT_NEAR(v[0], c.carrier, 0.05);
        EXPECT_NEAR(*std::min_element(v.begin(), v.end()), c.lowest, 0.05);
        EXPECT_NEAR(*std::max_element(v.begin(), v.end()), c.highest, 0.05);
    }
}

TEST(AM, FourHundredHertzListIsPlayed) {
    UtilRig r;
    r.gen.c.Text1.Text = "1000";
    r.gen.c.Text5.Text = "0";
    r.gen.c.Command20Bold = true;
    // Text24 is left untouched, so the depth box shows its 50.0 default and no message box
    // appears.
    r.gen.SelectOption(11);
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_EQ(r.gen.c.Text24.Text, "50.0");
    const auto b = r.ArgsOf("B");
    ASSERT_EQ(b.size(), 72u);
    EXPECT_EQ((b.back()[2] << 8) | b.back()[3], 2018); // last entry's word address
    EXPECT_EQ(r.ArgsOf("X"), (std::vector<sim::Bytes>{{0x00, 0x04, 0x00, 0x00, 0x48, 0x00, 0x09}}));
    EXPECT_EQ(r.ArgsOf("YA").back(), sim::Bytes{1});
    EXPECT_EQ(r.vi.settings.TriggerMode, 0);

    // The instrument plays a 50 % envelope at 1 GHz, 35 us per entry: one period in 2.52 ms.
    ASSERT_EQ(r.out().Mode, sim::SigGenMode::LevelList);
    ASSERT_EQ(r.out().Entries.size(), 72u);
    EXPECT_EQ(r.out().DwellUs, 35);
    // The reference levels come from the same function as in the first test, and each played entry
    // must stay within 0.3 dB of them at the fixed 1 GHz carrier.
    const auto want = AMEnvelopeLevels(0, 50, 1e9, 72);
    for (size_t i = 0; i < 72; ++i) {
        EXPECT_NEAR(r.out().Entries[i].Freq, 1e9, 1e-3);
        EXPECT_NEAR(r.out().Entries[i].LevelDbm, want[i], 0.3) << i;
    }
    EXPECT_EQ(r.gen.c.Panel1, "Status: AM 400Hz");
    EXPECT_TRUE(r.gen.ModulationOn && r.gen.ListWritten);
    // Starting AM unchecks Option[1] and clears the level sweep's bold Stop, and timer1 stays off
    // while the list plays.
    EXPECT_FALSE(r.gen.c.Option[1] || r.gen.c.Command20Bold);
    EXPECT_FALSE(r.ts.shell.timer1);

    // 1 kHz writes its 36 entries over the first ones and restarts; Off stops.
    r.vi.ClearTranscript();
    // 36 entries at 29 us make one period in 1.044 ms, about 958 Hz.
    r.gen.SelectOption(12);
    EXPECT_EQ(r.ArgsOf("X"), (std::vector<sim::Bytes>{{0x00, 0x04, 0x00, 0x00, 0x24, 0x00, 0x03}}));
    EXPECT_EQ(r.out().Entries.size(), 36u);
    EXPECT_EQ(r.out().DwellUs, 29);
    EXPECT_EQ(r.gen.c.Panel1, "Status: AM 1kHz");
    // Option 10 stops the list and clears ModulationOn, but ListWritten stays set so that a later
    // Close knows the plan must be sent again.
    r.gen.SelectOption(10);
    EXPECT_FALSE(r.out().Running);
    EXPECT_FALSE(r.gen.ModulationOn);
    EXPECT_TRUE(r.gen.ListWritten);
    EXPECT_EQ(r.gen.c.Panel1, "Status: CW");
}

TEST(AM, DepthAndFrequencyCorrections) {
    struct Case {
        const char *depth, *mhz, *box, *shownDepth, *shownMHz;
    };
    // Depths below 5 or above 90 are reset with a message, and a negative depth is taken without
    // its sign. The shown depth keeps one decimal. The frequency is held to 0.3..8192 MHz with no
    // message, unlike the CW set handler.
    const Case cases[] = {
        {"4", "1000", "Minimum modulation depth is 5%. Value reset.", "5.0", "1000.00000"},
        {"95", "1000", "Maximum modulation depth is 90%. Value reset.", "90.0", "1000.00000"},
        {"-30", "0.1", "", "30.0", "0.30000"},
        {"22.25", "9000", "", "22.2", "8192.00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        UtilRig r;
        r.gen.c.Text24.Text = c.depth;
        r.gen.c.Text1.Text = c.mhz;
        r.gen.SelectOption(12);
        EXPECT_EQ(r.Boxes(), *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(r.gen.c.Text24.Text, c.shownDepth);
        EXPECT_EQ(r.gen.c.Text1.Text, c.shownMHz);
    }
}

TEST(AM, MeasurementAfterwardsIsRightAndCloseResendsThePlan) {
    UtilRig r;
    r.LoadMeasurement();
    r.gen.SelectOption(11);
    r.vi.ClearTranscript();
    // Close after AM sends "Q" first and then resends the whole default plan, 5001 "B" records, so
    // the measured points come out right.
    r.gen.Command10_Click();
    EXPECT_EQ(r.vi.CommandLetters().at(0), "Q");
    EXPECT_EQ(r.CommandsOf("B").size(), 5001u);
    EXPECT_EQ(r.WrongPoints(), std::vector<int>{});
}

TEST(AM, SweepStartsSwitchModulationOffBeforeTheirList) {
    // Case 11 plays AM at 1 kHz and then starts the frequency sweep; case 19 plays FM at 400 Hz
    // (option 2) and then starts the level sweep.
    for (int start : {11, 19}) {
        SCOPED_TRACE(start);
        UtilRig r;
        r.gen.SelectOption(start == 11 ? 12 : 2);
        start == 11 ? r.gen.Command11_Click() : r.gen.Command19_Click();
        // The "Off" handler's "YA" 0 comes before the list: the new list keeps playing.
        EXPECT_TRUE(r.out().Running);
        EXPECT_EQ(r.out().Mode, start == 11 ? sim::SigGenMode::FreqList : sim::SigGenMode::LevelList);
        EXPECT_EQ(r.gen.c.Panel1, start == 11 ? "Status: Freq sweep" : "Status: Level sweep");
        EXPECT_TRUE(start == 11 ? r.gen.c.Command12Bold : r.gen.c.Command20Bold);
        EXPECT_FALSE(r.gen.ModulationOn);
        // Either start leaves both Off options, 1 and 10, checked again.
        EXPECT_TRUE(r.gen.c.Option[1] && r.gen.c.Option[10]);
    }
}

TEST(AM, RawSampleFlagsComeBackWithTheReload) {
    UtilRig r;
    // This 201-point plan starts with a raw flag of 1 on its first point. The AM list writes its
    // own records with flag 0, and switching AM off must bring the plan's flag back.
    r.LoadMeasurement(201, 300e3);
    ASSERT_EQ(r.m().Plan.RawPointFlag[0], 1);
    r.gen.SelectOption(12);
    EXPECT_EQ(r.m().Plan.RawPointFlag[0], 0); // the list's own records
    r.gen.SelectOption(10);
    EXPECT_EQ(r.WrongPoints(), std::vector<int>{});
    EXPECT_EQ(r.m().Plan.RawPointFlag[0], 1);
}
