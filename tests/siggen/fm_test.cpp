/*
 * Covers FM on FreqGen2Engine. Option 2 plays a 400 Hz and option 3 a 1 kHz FM list built from the
 * carrier in Text1, the deviation in kHz in Text7 and the level in Text5; option 1 switches it
 * off. The list reaches the instrument as "W" records and an "X" start. The simulated output's
 * entries show each point's frequency, local-oscillator frequency and level. FMRig only bundles
 * the box setup and option choice, so each test starts FM in one call.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gen_utility_rig.h"
#include "siggen/core/siggen_common.h"

using namespace tam;
using test::UtilRig;

namespace {

struct FMRig : UtilRig {
    // option defaults to 2, FM at 400 Hz. The boxes are filled before SelectOption, which reads
    // them when the option is chosen.
    void Start(const char* mhz, const char* devKHz, const char* dbm, int option = 2) {
        gen.c.Text1.Text = mhz;
        gen.c.Text7.Text = devKHz;
        gen.c.Text5.Text = dbm;
        gen.SelectOption(option);
    }
};

} // namespace

TEST(FM, DeviationAroundTheCarrierIsPlayed) {
    FMRig r;
    // Command18Bold is set so the start can be seen clearing it.
    r.gen.c.Command18Bold = true;
    r.Start("1000", "150", "0");
    EXPECT_TRUE(r.Boxes().empty());
    const auto w = r.ArgsOf("W");
    ASSERT_EQ(w.size(), 72u);
    EXPECT_EQ(w.back()[0], 14);
    EXPECT_EQ((w.back()[2] << 8) | w.back()[3], 2018);
    EXPECT_EQ(r.ArgsOf("X"), (std::vector<sim::Bytes>{{0x00, 0x04, 0x00, 0x00, 0x48, 0x00, 0x09}}));
    ASSERT_EQ(r.out().Mode, sim::SigGenMode::LevelList);
    ASSERT_EQ(r.out().Entries.size(), 72u);
    EXPECT_EQ(r.out().DwellUs, 35);
    double lo = 1e12, hi = 0;
    for (const auto& e : r.out().Entries) {
        ASSERT_TRUE(e.Valid);
        lo = std::min(lo, e.Freq);
        hi = std::max(hi, e.Freq);
        // Each point's LO sits 1,337,500 Hz above its output, within 30 Hz, while the output
        // swings 150 kHz either side of 1 GHz.
        EXPECT_NEAR(e.LOFreq - e.Freq, 1337500, 30);
        EXPECT_NEAR(e.LevelDbm, 0, 0.3);
    }
    EXPECT_NEAR(hi - 1e9, 150e3, 30);
    EXPECT_NEAR(1e9 - lo, 150e3, 30);
    EXPECT_EQ(r.gen.c.Text7.Text, "150.000");
    EXPECT_EQ(r.gen.c.Panel1, "Status: FM 400Hz");
    EXPECT_TRUE(r.gen.ModulationOn && r.gen.ListWritten);
    EXPECT_FALSE(r.gen.c.Command18Bold || r.gen.c.Option[10]);
    EXPECT_EQ(r.vi.settings.TriggerMode, 0);

    // 1 kHz writes over the first 36 records and restarts with 36; Off stops it.
    r.vi.ClearTranscript();
    // 36 records at 29 us make a period of about 1.04 ms, close to 1 kHz.
    r.gen.SelectOption(3);
    EXPECT_EQ(r.ArgsOf("W").size(), 36u);
    EXPECT_EQ((r.ArgsOf("W").back()[2] << 8) | r.ArgsOf("W").back()[3], 1514);
    EXPECT_EQ(r.out().Entries.size(), 36u);
    EXPECT_EQ(r.out().DwellUs, 29);
    EXPECT_EQ(r.gen.c.Panel1, "Status: FM 1kHz");
    // Command20Bold is set before Off to show that FM's Off leaves the level sweep's bold Stop
    // alone.
    r.gen.c.Command20Bold = true;
    r.gen.SelectOption(1);
    EXPECT_FALSE(r.out().Running);
    EXPECT_FALSE(r.gen.ModulationOn);
    EXPECT_TRUE(r.gen.c.Command20Bold);
    EXPECT_EQ(r.gen.c.Panel1, "Status: CW");
}

TEST(FM, LOCorrectionsNearTheIFAndSpurs) {
    struct Case {
        const char* mhz;
        double lo;
    };
    // With zero deviation every point sits on the carrier, and the LO leaves its usual offset
    // here. At 1.35 MHz, 1,337,500 Hz above would give 2,687,500 Hz, but 2,637,500 Hz is expected.
    for (const Case& c : {Case{"1.35", 2637500}, Case{"1.0252", 2369700}, Case{"8.21", 9517500}}) {
        SCOPED_TRACE(c.mhz);
        FMRig r;
        r.Start(c.mhz, "0", "0");
        ASSERT_EQ(r.out().Entries.size(), 72u);
        for (const auto& e : r.out().Entries) {
            ASSERT_NEAR(e.Freq, BoxValue(c.mhz) * 1e6, 0.1);
            ASSERT_NEAR(e.LOFreq, c.lo, 0.1);
        }
    }
}

TEST(FM, CorrectionsOfTheBoxes) {
    struct Case {
        const char *mhz, *dev, *box, *shownMHz, *shownDev;
    };
    // The deviation loses its sign and is held to 200 kHz silently, while the carrier gets the CW
    // limits and their messages.
    const Case cases[] = {
        {"1000", "-50", "", "1000.00000", "50.000"},
        {"1000", "250", "", "1000.00000", "200.000"},
        {"0.1", "200", "Value < 0.3MHz not allowed", "0.30000", "200.000"},
        {"9000", "10", "Value > 8.192GHz not allowed", "8192.00000", "10.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mhz);
        FMRig r;
        r.Start(c.mhz, c.dev, "0");
        EXPECT_EQ(r.Boxes(), *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        if (*c.box) {
            EXPECT_EQ(r.ts.dialogs.shown[0].title, "Signal Gen");
        }
        EXPECT_EQ(r.gen.c.Text1.Text, c.shownMHz);
        EXPECT_EQ(r.gen.c.Text7.Text, c.shownDev);
    }
    // Around 300 kHz the lowest point lies 200 kHz below, in the carrier's band.
    FMRig r;
    // At 0.3 MHz with 200 kHz deviation, index 54, three quarters into the 72 points, is the
    // trough at 100 kHz.
    r.Start("0.1", "200", "0");
    EXPECT_NEAR(r.out().Entries[54].Freq, 100000, 0.1);
    EXPECT_EQ(r.ArgsOf("W")[54][8] & 0xF0, 0xB0);
}

TEST(FM, OneLevelForTheWholeList) {
    // Carriers not above 4 GHz (no box) whose deviation crosses it: the points above need +3 dBm
    // at most, and every point of the list plays it. A level that changed within the list would
    // step each period, an amplitude modulation at the rate.
    struct Case {
        const char *mhz, *devKHz, *dbm;
        int option;
        size_t points;
    };
    // In the first row, 4000 MHz with 10 kHz deviation puts the quarter-period point above 4 GHz,
    // so all 72 points play 3 dBm while the box keeps 5.0. In the second, 3999.95 MHz plus 120 kHz
    // reaches 4000.07 MHz at the peak.
    for (const Case& c : {Case{"4000", "10", "5", 2, 72}, Case{"3999.95", "120", "6", 3, 36}}) {
        SCOPED_TRACE(c.mhz);
        FMRig r;
        r.Start(c.mhz, c.devKHz, c.dbm, c.option);
        EXPECT_TRUE(r.Boxes().empty());
        EXPECT_EQ(r.gen.c.Text5.Text, std::string(c.dbm) + ".0");
        const auto& e = r.out().Entries;
        ASSERT_EQ(e.size(), c.points);
        EXPECT_LT(e[0].Freq, 4e9 + 1);
        EXPECT_GT(e[c.points / 4].Freq, 4e9);
        EXPECT_LT(e[3 * c.points / 4].Freq, 4e9);
        const auto above3 = std::count_if(e.begin(), e.end(), [](const auto& p) { return p.LevelDbm > 3.3; });
        const auto at3 =
            std::count_if(e.begin(), e.end(), [](const auto& p) { return std::fabs(p.LevelDbm - 3) < 0.3; });
        EXPECT_EQ(above3, 0);
        EXPECT_EQ(at3, e.size());
    }
}

TEST(FM, LevelOutsideTheFieldsRangeRefusesTheStart) {
    FMRig r;
    // -15 dBm is refused before anything is written: no "W" or "X" is sent, modulation stays off
    // with Option[1] checked, and the plan's TestLevel stays 1.
    r.m().Plan.TestLevel = 1;
    r.Start("1000", "10", "-15");
    EXPECT_EQ(r.Boxes(), std::vector<std::string>{"Level not available in this mode. Check and try again."});
    EXPECT_TRUE(r.CommandsOf("W").empty());
    EXPECT_TRUE(r.CommandsOf("X").empty());
    EXPECT_FALSE(r.gen.ModulationOn);
    EXPECT_TRUE(r.gen.c.Option[1]);
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 1);
}

TEST(FM, RefusedRateLeavesTheFrameShowingWhatPlays) {
    FMRig r;
    // The 400 Hz list plays first; the 1 kHz choice at -15 dBm is then refused, and the option
    // buttons fall back to 2.
    r.Start("1000", "10", "0");
    ASSERT_TRUE(r.out().Running);
    r.gen.c.Text5.Text = "-15";
    r.gen.SelectOption(3);
    EXPECT_EQ(r.Boxes(), std::vector<std::string>{"Level not available in this mode. Check and try again."});
    // The 400 Hz list plays on, and the frame says so.
    EXPECT_TRUE(r.out().Running);
    EXPECT_EQ(r.out().Entries.size(), 72u);
    EXPECT_TRUE(r.gen.ModulationOn);
    EXPECT_EQ(r.gen.c.Panel1, "Status: FM 400Hz");
    EXPECT_FALSE(r.gen.c.Option[1]);
    EXPECT_TRUE(r.gen.c.Option[2]);
    EXPECT_FALSE(r.gen.c.Option[3]);
    // "Off" stops it.
    r.gen.SelectOption(1);
    EXPECT_FALSE(r.out().Running);
    EXPECT_FALSE(r.gen.ModulationOn);
    EXPECT_EQ(r.gen.c.Panel1, "Status: CW");
}

TEST(FM, MeasurementAfterwardsIsRight) {
    FMRig r;
    r.LoadMeasurement();
    // FM at 2000 MHz and 1 kHz, then Close: modulation ends and the measured points must be right.
    r.Start("2000", "100", "0", 3);
    r.gen.Command10_Click();
    EXPECT_FALSE(r.gen.ModulationOn);
    EXPECT_EQ(r.WrongPoints(), std::vector<int>{});
}
