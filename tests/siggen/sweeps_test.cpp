/*
 * Exercises the utility window's frequency sweep, frequency hop, phase hop, level hop and level
 * sweep on the default program profile. Each test types into the text boxes of a fresh UtilRig and
 * clicks a start or stop button. It then checks the boxes shown, how the text boxes are
 * reformatted, the argument bytes of the commands sent (read through ArgsOf and Word) and what the
 * virtual player plays. Refusals must send nothing. Stops must send their stop command and, where
 * due, restore the CW point. The last test checks that a normal measurement is right after every
 * mode.
 */
#include <gtest/gtest.h>

#include "gen_utility_rig.h"
#include "siggen/core/siggen_common.h"

using namespace tam;
using test::UtilRig;

namespace {

// Reads a 16-bit value stored high byte first, so bytes 0x01, 0xFC give 508.
int Word(const sim::Bytes& b, size_t at) {
    return (b[at] << 8) | b[at + 1];
}

// Rounds each played frequency to whole hertz so that exact comparisons with the expected hertz
// values hold.
std::vector<double> Freqs(const sim::SigGenOutput& o) {
    std::vector<double> f;
    for (const auto& e : o.Entries)
        f.push_back(std::round(e.Freq));
    return f;
}

} // namespace

TEST(FreqSweep, PointCountsAndTheStopShown) {
    struct Case {
        const char *start, *stop, *step;
        int n;
        const char* shownStop;
    };
    // The number of steps is the span over the step, rounded to nearest. 1000 / 300 = 3.3 gives 3
    // steps and 4 points ending at 1900, and 1000 / 600 = 1.7 gives 2 steps ending at 2200. A
    // negative start counts by its magnitude, so -1500 to 2000 at 250 is 2 steps.
    const Case cases[] = {
        {"1000", "2000", "300", 4, "1900.00000"},
        {"1000", "2000", "400", 3, "1800.00000"}, // 2.5 steps round to 2
        {"1000", "2000", "600", 3, "2200.00000"}, // above the entered stop
        {"-1500", "2000", "250", 3, "2000.00000"},
        {"1000", "1430", "0.1", 4301, "1430.00000"},
        // Rounded up past the generator's top, the last step is left out.
        {"8000", "8192", "128", 2, "8128.00000"},
        {"0.3", "8191.8", "5461", 2, "5461.30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.stop + " " + c.step);
        UtilRig r;
        r.gen.c.Text8.Text = c.start;
        r.gen.c.Text9.Text = c.stop;
        r.gen.c.Text10.Text = c.step;
        r.gen.Command11_Click();
        EXPECT_TRUE(r.Boxes().empty());
        EXPECT_EQ(r.gen.c.Text9.Text, c.shownStop);
        // YB carries the point count as a 16-bit word at bytes 3 and 4.
        const auto yb = r.ArgsOf("YB");
        ASSERT_EQ(yb.size(), 1u);
        EXPECT_EQ(Word(yb[0], 3), c.n);
        ASSERT_EQ(r.out().Mode, sim::SigGenMode::FreqList);
        ASSERT_EQ(r.out().Entries.size(), size_t(c.n));
        // The expected ends are the typed start's magnitude and the stop as shown, both in hertz.
        const double start = std::fabs(BoxValue(c.start)) * 1e6, stop = BoxValue(c.shownStop) * 1e6;
        EXPECT_NEAR(r.out().Entries.front().Freq, start, 1e-3);
        EXPECT_NEAR(r.out().Entries.back().Freq, stop, 1e-3);
        // Every entry must be valid, sounding and no higher than kSigGenMaxFreq.
        for (const auto& e : r.out().Entries) {
            ASSERT_TRUE(e.Valid && !e.SourceOff);
            ASSERT_LE(e.Freq, kSigGenMaxFreq);
        }
        EXPECT_EQ(r.gen.c.Panel1, "Status: Freq sweep");
        EXPECT_TRUE(r.gen.c.Command12Bold);
        EXPECT_TRUE(r.gen.ListWritten);
    }
}

TEST(FreqSweep, RefusalsSendNothing) {
    struct Case {
        const char *start, *stop, *step, *box;
    };
    // 0.000009 MHz is 9 Hz, under the 10 Hz minimum. 1000 MHz over 0.09999 is 10001 steps, one
    // point more than 10001. 1000 to 1430.1 at 0.1 is 4302 points, one more than a start of 1000
    // allows.
    const Case cases[] = {
        {"2000", "1000", "10", "Invalid stop frequency.Check and try again."},
        {"1000", "2000", "0.000009", "Frequency step must be 10Hz or greater. Check and try again."},
        {"1000", "2000", "1500", "Step size too large for start/stop values given. Check and try again."},
        {"1000", "2000", "0.09999",
         "Step size too small resulting in more than 10001 sweep points. Check and try again."},
        // From 1024 on, a list of more than 4301 records would run into the band-change table.
        {"1000", "2000", "0.1", "Too many sweep points."},
        {"1000", "1430.1", "0.1", "Too many sweep points."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        UtilRig r;
        // A test level of -2 is set so the last check shows that a refusal leaves it alone.
        r.m().Plan.TestLevel = -2;
        r.gen.c.Text8.Text = c.start;
        r.gen.c.Text9.Text = c.stop;
        r.gen.c.Text10.Text = c.step;
        r.gen.Command11_Click();
        EXPECT_EQ(r.Boxes(), std::vector<std::string>{c.box});
        // Refusal boxes are shown without an icon.
        EXPECT_EQ(r.ts.dialogs.shown[0].icon, MsgIcon::None);
        EXPECT_TRUE(r.vi.Commands().empty());
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -2);
    }
}

TEST(FreqSweep, DwellFields) {
    struct Case {
        const char* typed;
        const char* shown;
        int field;
    };
    // The dwell is held between 26 and 65500 us and sent as its excess over 26 at bytes 5 and 6 of
    // YB. 70000 shows 65500 and sends 65474. -100.5 counts by its magnitude and shows 100, sending
    // 74.
    for (const Case& c : {Case{"20", "26", 0}, Case{"70000", "65500", 65474}, Case{"-100.5", "100", 74}}) {
        UtilRig r;
        r.gen.c.Text11.Text = c.typed;
        r.gen.Command11_Click();
        EXPECT_EQ(r.gen.c.Text11.Text, c.shown);
        EXPECT_EQ(Word(r.ArgsOf("YB").at(0), 5), c.field);
        // The player adds the 26 us back, so it plays the shown dwell.
        EXPECT_EQ(r.out().DwellUs, c.field + 26);
    }
}

TEST(FreqSweep, BandChangeTable) {
    UtilRig r;
    r.gen.c.Text8.Text = "100";
    r.gen.c.Text9.Text = "3000";
    r.gen.c.Text10.Text = "10";
    r.gen.Command11_Click();
    // Band 1 against band 5 first, then the first points at or above 125, 500, 1000, 2000 MHz.
    EXPECT_EQ(r.out().BandChanges, (std::vector<int>{0, 3, 40, 90, 190}));
    // Five W writes go with the five band changes of this sweep.
    EXPECT_EQ(r.CommandsOf("W").size(), 5u);

    UtilRig q;
    q.gen.c.Text8.Text = "1000";
    q.gen.c.Text9.Text = "1900";
    q.gen.Command11_Click();
    EXPECT_TRUE(q.out().BandChanges.empty());
    // 1000 to 1900 MHz never changes band, so the table is empty and a single W write is sent,
    // ending in the 0xFFFF end mark.
    EXPECT_EQ(q.ArgsOf("W"), (std::vector<sim::Bytes>{{2, 0x01, 0xFC, 0x20, 0xFF, 0xFF}}));
}

TEST(FreqSweep, BandChangeTableHolds494Entries) {
    struct Case {
        int points; // alternating 100 and 3000 MHz from a plan
        bool box;
        int last; // index of the table's last entry
    };
    // 495 points: 494 changes (the last point lies in the first one's band). 496: index 0 and 495
    // more. The table keeps 494 entries and its end mark, and the sweep starts all the same.
    for (const Case& c : {Case{495, false, 494}, Case{496, true, 493}, Case{600, true, 493}}) {
        SCOPED_TRACE(c.points);
        UtilRig r;
        // Entries alternate 100 and 3000 MHz so each one changes band. The plan is taken by
        // setting the list, its count, the loaded flag and the tick directly.
        for (int i = 0; i < c.points; ++i)
            r.gen.plan.FreqList[size_t(i)] = i % 2 ? 3000e6 : 100e6;
        r.gen.plan.FreqListCount = c.points;
        r.gen.plan.FreqPlanLoaded = true;
        r.gen.c.Check[1] = 1;
        r.gen.c.Text8.Text = "100";
        r.gen.c.Text9.Text = "3000";
        r.gen.Command11_Click();
        EXPECT_EQ(r.Boxes(), c.box ? std::vector<std::string>{"Error generating sweep plan. Too many band changes."}
                                   : std::vector<std::string>{});
        const auto table = r.player->BandTable();
        ASSERT_EQ(table.size(), 494u);
        // With 495 points the changes are 1 to 494, so the last index is 494. With 496 or more the
        // table stops at index 493, its 494th entry.
        EXPECT_EQ(table.back(), c.last);
        const auto w = r.ArgsOf("W");
        ASSERT_FALSE(w.empty());
        // The last write: the end mark alone at 0x1FFFC after an overflow, else behind entry 494.
        EXPECT_EQ(w.back(), c.box ? (sim::Bytes{2, 0x01, 0xFF, 0xFC, 0xFF, 0xFF})
                                  : (sim::Bytes{4, 0x01, 0xFF, 0xFA, 0x01, 0xEE, 0xFF, 0xFF}));
        // Even after the overflow box, the sweep runs with every point.
        EXPECT_EQ(r.out().Mode, sim::SigGenMode::FreqList);
        EXPECT_EQ(r.out().Entries.size(), size_t(c.points));
        EXPECT_EQ(r.gen.c.Panel1, "Status: Freq sweep");
    }
}

TEST(FreqHop, PlaysTwoFrequenciesInFreeRun) {
    UtilRig r;
    // The instrument starts in trigger mode 1, and the hop switches it to 0, free run, by itself.
    r.vi.settings.TriggerMode = 1;
    r.gen.c.Text12.Text = "100";
    r.gen.c.Text13.Text = "3000";
    r.gen.c.Text14.Text = "50";
    r.gen.c.Text5.Text = "-3";
    r.gen.Command13_Click();
    EXPECT_EQ(r.vi.settings.TriggerMode, 0);
    EXPECT_EQ(Freqs(r.out()), (std::vector<double>{100e6, 3000e6}));
    EXPECT_NEAR(r.out().Entries[1].LevelDbm, -3, 0.3);
    EXPECT_EQ(r.out().DwellUs, 50);
    // 100 and 3000 MHz lie in different bands, so both indices, 0 included, are in the table.
    EXPECT_EQ(r.out().BandChanges, (std::vector<int>{0, 1}));
    // Frequency 1 is shown with five decimals and the level with one.
    EXPECT_EQ(r.gen.c.Text12.Text, "100.00000");
    EXPECT_EQ(r.gen.c.Text5.Text, "-3.0");
    EXPECT_EQ(r.gen.c.Panel1, "Status: Freq hop");
    EXPECT_TRUE(r.gen.c.Command14Bold);
}

TEST(FreqHop, Refusals) {
    struct Case {
        const char *f1, *f2, *dwell, *box;
    };
    // Frequency 1 must lie between 0.3 and 8192 MHz. Frequency 2 is refused above 8192 and also
    // when it equals frequency 1. The dwell is held between 26 and 65500 us.
    const Case cases[] = {
        {"0.2", "1000", "100", "Invalid Frequency 1 value."},
        {"8200", "9000", "100", "Invalid Frequency 1 value."},
        {"1000", "1000", "100", "Invalid Frequency 2 value."},
        {"1000", "8193", "100", "Invalid Frequency 2 value."},
        {"1000", "1010", "25", "Dwell time must be between 26 and 65500 us."},
        {"1000", "1010", "65501", "Dwell time must be between 26 and 65500 us."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        UtilRig r;
        r.gen.c.Text12.Text = c.f1;
        r.gen.c.Text13.Text = c.f2;
        r.gen.c.Text14.Text = c.dwell;
        r.gen.Command13_Click();
        EXPECT_EQ(r.Boxes(), std::vector<std::string>{c.box});
        // A refused hop sends neither B nor YB.
        EXPECT_TRUE(r.CommandsOf("B").empty());
        EXPECT_TRUE(r.CommandsOf("YB").empty());
    }
}

TEST(PhaseHop, WordsAndDwell) {
    struct Case {
        const char *phase, *step, *dwell;
        int p, sw, field;
        const char *shownPhase, *shownStep, *shownDwell;
    };
    // Phase and step count by magnitude. The phase is held at 360 and the step between 0.1 and
    // 350, and each is sent as degrees times 16384 / 360, rounded. So 0.1 sends 5 and 350 sends
    // 15929. The dwell is held between 25 and 65000 us and sent less 7.
    const Case cases[] = {
        {"400", "0", "10", 16384, 5, 18, "360.00", "0.10", "25"},
        {"-90", "400", "70000", 4096, 15929, 64993, "90.00", "350.00", "65000"},
        {"45", "45", "65400", 2048, 2048, 65393, "45.00", "45.00", "65400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        UtilRig r;
        r.gen.c.Text3.Text = c.phase;
        r.gen.c.Text15.Text = c.step;
        r.gen.c.Text16.Text = c.dwell;
        r.gen.Command15_Click();
        EXPECT_EQ(r.gen.c.Text3.Text, c.shownPhase);
        EXPECT_EQ(r.gen.c.Text15.Text, c.shownStep);
        EXPECT_EQ(r.gen.c.Text16.Text, c.shownDwell);
        const auto yr = r.ArgsOf("YR");
        ASSERT_EQ(yr.size(), 1u);
        EXPECT_EQ(yr[0].size(), 6u);
        EXPECT_EQ(Word(yr[0], 0), c.p);
        EXPECT_EQ(Word(yr[0], 2), c.sw);
        EXPECT_EQ(Word(yr[0], 4), c.field);
        ASSERT_EQ(r.out().Mode, sim::SigGenMode::PhaseHop);
        // The player turns the word back into degrees at 360 / 16384 per count.
        EXPECT_NEAR(r.cw().PhaseDeg, c.p * 360.0 / 16384, 1e-9);
        // The player adds back the 7 us taken off the sent field.
        EXPECT_EQ(r.out().DwellUs, c.field + 7);
        EXPECT_EQ(r.gen.c.Panel1, "Status: Phase hop");
        // A phase hop writes no list, unlike the list modes.
        EXPECT_FALSE(r.gen.ListWritten);
    }
}

TEST(LevelHop, LevelsAboveFourGigahertz) {
    struct Case {
        const char* f;
        int boxes;
        double dbm;
    };
    // At 3500 MHz both levels of 5 dBm play, with 5.04 shown as 5.0. At 4500 MHz two boxes appear
    // and both levels are held at +3 dBm.
    for (const Case& c : {Case{"3500", 0, 5}, Case{"4500", 2, 3}}) {
        SCOPED_TRACE(c.f);
        UtilRig r;
        r.gen.c.Text1.Text = c.f;
        r.gen.c.Text17.Text = "5";
        r.gen.c.Text18.Text = "5.04";
        r.gen.c.Text19.Text = "100";
        r.gen.Command17_Click();
        EXPECT_EQ(r.Boxes().size(), size_t(c.boxes));
        EXPECT_EQ(r.gen.c.Text18.Text, c.dbm == 5 ? "5.0" : "3.0");
        ASSERT_EQ(r.out().Mode, sim::SigGenMode::LevelList);
        ASSERT_EQ(r.out().Entries.size(), 2u);
        for (const auto& e : r.out().Entries) {
            EXPECT_NEAR(e.Freq, BoxValue(c.f) * 1e6, 1e-3);
            EXPECT_NEAR(e.LevelDbm, c.dbm, 0.3);
        }
        EXPECT_EQ(r.ArgsOf("YA").back(), sim::Bytes{15});
        EXPECT_EQ(r.out().DwellUs, 100);
        EXPECT_EQ(r.gen.c.Panel1, "Status: Level hop");
    }
}

TEST(LevelHop, RefusalsAfterTheTrigger) {
    UtilRig r;
    // 9000 MHz is refused as a set frequency. -1000 passes by its magnitude and is shown as
    // 1000.00000, and then the 20 us dwell is refused.
    r.gen.c.Text1.Text = "9000";
    r.gen.Command17_Click();
    r.gen.c.Text1.Text = "-1000";
    r.gen.c.Text19.Text = "20";
    r.gen.Command17_Click();
    EXPECT_EQ(r.Boxes(), (std::vector<std::string>{"Invalid set frequency value.",
                                                   "Dwell time must be between 26 and 65500 us."}));
    EXPECT_EQ(r.gen.c.Text1.Text, "1000.00000");
    // Each click sends its YT trigger command before it refuses, yet neither click reaches B or X.
    EXPECT_EQ(r.ArgsOf("YT").size(), 2u);
    EXPECT_TRUE(r.CommandsOf("B").empty());
    EXPECT_TRUE(r.CommandsOf("X").empty());
}

TEST(LevelSweep, LevelsFromStartTowardsStop) {
    struct Case {
        const char *start, *stop, *step;
        std::vector<double> levels;
        const char* shownStep;
    };
    // The number of steps is the span over the step, rounded to nearest. 10 / 3 = 3.3 gives 3
    // steps ending at -9, while 10 / 4 = 2.5 gives 3 steps ending at -12. A step wider than the 10
    // dB span is cut to 10.0.
    const Case cases[] = {
        {"0", "-10", "3", {0, -3, -6, -9}, "3.0"},
        {"0", "-10", "4", {0, -4, -8, -12}, "4.0"},
        {"-5", "5", "12", {-5, 5}, "10.0"},
        // The stop level has no limit of its own.
        {"-18", "-30", "3", {-18, -21, -24, -27, -30}, "3.0"},
        {"5", "9", "2", {5, 7, 9}, "2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.stop + " " + c.step);
        UtilRig r;
        r.gen.c.Text1.Text = "1000";
        r.gen.c.Text20.Text = c.start;
        r.gen.c.Text21.Text = c.stop;
        r.gen.c.Text22.Text = c.step;
        r.gen.Command19_Click();
        EXPECT_TRUE(r.Boxes().empty());
        EXPECT_EQ(r.gen.c.Text22.Text, c.shownStep);
        ASSERT_EQ(r.out().Entries.size(), c.levels.size());
        for (size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_FALSE(r.out().Entries[i].SourceOff);
            EXPECT_NEAR(r.out().Entries[i].LevelDbm, c.levels[i], 0.3) << i;
        }
        EXPECT_EQ(r.gen.c.Panel1, "Status: Level sweep");
        EXPECT_TRUE(r.gen.c.Command20Bold);
    }
}

TEST(LevelSweep, Refusals) {
    struct Case {
        const char *start, *stop, *step, *dwell, *box;
    };
    // -3.04 counts as -3.0, so start and stop match. A 0.1 dB span with a 10 dB step is refused as
    // too few points.
    const Case cases[] = {
        {"0", "-10", "1", "10", "Dwell time must be between 26 and 65500 us."},
        {"-3", "-3.04", "1", "100", "Stop and start levels cannot be the same."},
        {"0", "-0.1", "10", "100", "Too few sweep points. Check values."},
        // More levels than a 16-bit count holds.
        {"0", "-3276.7", "0.1", "100", "Too many sweep points."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        UtilRig r;
        r.gen.c.Text20.Text = c.start;
        r.gen.c.Text21.Text = c.stop;
        r.gen.c.Text22.Text = c.step;
        r.gen.c.Text23.Text = c.dwell;
        r.gen.Command19_Click();
        EXPECT_EQ(r.Boxes(), std::vector<std::string>{c.box});
        EXPECT_TRUE(r.vi.Commands().empty());
    }
}

TEST(LevelSweep, PlanOf10001LevelsIsPlayedAndTheStopRestoresTheCWPoint) {
    UtilRig r;
    r.gen.c.Text1.Text = "1000";
    const int n = 10001;
    // Levels cycle 0, -1 down to -9, so entry 10000 is 0 dBm.
    for (int i = 0; i < n; ++i)
        r.gen.plan.LevelList[size_t(i)] = -float(i % 10);
    r.gen.plan.LevelListCount = n;
    r.gen.plan.LevelPlanLoaded = true;
    r.gen.c.Check[2] = 1;
    r.gen.Command19_Click();
    EXPECT_TRUE(r.Boxes().empty());
    ASSERT_EQ(r.out().Entries.size(), size_t(n));
    EXPECT_NEAR(r.out().Entries.back().LevelDbm, 0, 0.3);
    // Its last entries lie where the CW point stands; the Stop writes the CW point again.
    r.gen.Command20_Click();
    ASSERT_EQ(r.out().Mode, sim::SigGenMode::CW);
    EXPECT_TRUE(r.cw().Valid);
    EXPECT_NEAR(r.cw().Freq, 1000e6, 1e-3);
}

TEST(ListStops, EachStopRestoresWhatItShould) {
    struct Case {
        int stop;
        const char* letters; // stop command
        bool restores;
        const char* panel;
    };
    const Case cases[] = {
        {12, "YA", true, "Status: CW"},        {14, "YA", true, "Status: Freq hop"},
        {16, "Q", false, "Status: Phase hop"}, {18, "YA", true, "Status: CW"},
        {20, "YA", true, "Status: CW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        UtilRig r;
        // Each case names its stop button, and its start is the button numbered one less.
        switch (c.stop) {
        case 12:
            r.gen.Command11_Click();
            break;
        case 14:
            r.gen.Command13_Click();
            break;
        case 16:
            r.gen.Command15_Click();
            break;
        case 18:
            r.gen.Command17_Click();
            break;
        default:
            r.gen.Command19_Click();
            break;
        }
        // Panel1 is overwritten before each stop, so the panel check shows which stops write
        // "Status: CW". Stops 12, 18 and 20 do, while 14 and 16 leave the text that was there.
        r.gen.c.Panel1 = "Status: Freq hop";
        if (c.stop == 16)
            r.gen.c.Panel1 = "Status: Phase hop";
        r.vi.ClearTranscript();
        switch (c.stop) {
        case 12:
            r.gen.Command12_Click();
            break;
        case 14:
            r.gen.Command14_Click();
            break;
        case 16:
            r.gen.Command16_Click();
            break;
        case 18:
            r.gen.Command18_Click();
            break;
        default:
            r.gen.Command20_Click();
            break;
        }
        EXPECT_EQ(r.vi.CommandLetters().at(0), c.letters);
        EXPECT_EQ(r.gen.c.Panel1, c.panel);
        EXPECT_FALSE(r.gen.c.Command12Bold || r.gen.c.Command14Bold || r.gen.c.Command16Bold);
        // A restoring stop sends one YI command and leaves the player in CW at the 1000 MHz point.
        // The phase hop's stop leaves the player not running.
        EXPECT_EQ(r.CommandsOf("YI").size(), c.restores ? 1u : 0u);
        if (c.restores) {
            EXPECT_EQ(r.out().Mode, sim::SigGenMode::CW);
            EXPECT_NEAR(r.cw().Freq, 1000e6, 1e-3);
        } else {
            EXPECT_FALSE(r.out().Running);
        }
    }
}

TEST(Triggers, BothSweepFramesShowTheSameChoice) {
    UtilRig r;
    r.gen.c.Command12Bold = r.gen.c.Command20Bold = true;
    // Options 4 to 6 and 7 to 9 are the two frames' free-run, +edge and -edge choices. Choosing
    // one sets its twin in the other frame, here 9 with 6.
    r.gen.SelectOption(9);
    EXPECT_TRUE(r.gen.c.Option[9] && r.gen.c.Option[6]);
    EXPECT_FALSE(r.gen.c.Option[4] || r.gen.c.Option[7]);
    EXPECT_EQ(r.gen.c.Panel2, "Trig: Ext -edge");
    EXPECT_EQ(r.vi.settings.TriggerMode, 2);
    // A trigger change clears the bold sweep stop buttons and switches timer1 off.
    EXPECT_FALSE(r.gen.c.Command12Bold || r.gen.c.Command20Bold);
    EXPECT_FALSE(r.ts.shell.timer1);

    r.gen.SelectOption(5);
    EXPECT_TRUE(r.gen.c.Option[5] && r.gen.c.Option[8]);
    EXPECT_EQ(r.gen.c.Panel2, "Trig: Ext +edge");
    EXPECT_EQ(r.vi.settings.TriggerMode, 1);
    r.gen.SelectOption(7);
    EXPECT_TRUE(r.gen.c.Option[4] && r.gen.c.Option[7]);
    EXPECT_EQ(r.gen.c.Panel2, "Trig: Free run");
    EXPECT_EQ(r.vi.settings.TriggerMode, 0);
    // The sweep starts send no trigger command of their own.
    r.gen.SelectOption(8);
    r.vi.ClearTranscript();
    r.gen.Command11_Click();
    r.gen.Command19_Click();
    EXPECT_TRUE(r.ArgsOf("YT").empty());
}

TEST(ListModes, MeasurementAfterEachModeIsRight) {
    for (int mode : {11, 13, 15, 17, 19}) {
        SCOPED_TRACE(mode);
        UtilRig r;
        r.LoadMeasurement();
        // -6 dBm is typed into the window, yet after every mode the measurement's TestLevel must
        // still read 0.
        r.gen.c.Text5.Text = "-6";
        r.gen.c.Text9.Text = "3000";
        switch (mode) {
        case 11:
            r.gen.Command11_Click();
            r.gen.Command12_Click();
            break;
        case 13:
            r.gen.Command13_Click();
            r.gen.Command14_Click();
            break;
        case 15:
            r.gen.Command15_Click();
            r.gen.Command16_Click();
            break;
        case 17:
            r.gen.Command17_Click();
            r.gen.Command18_Click();
            break;
        default:
            r.gen.Command19_Click();
            r.gen.Command20_Click();
            break;
        }
        EXPECT_TRUE(r.Boxes().empty());
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);
        // Command10 runs before the check, which expects every point of the default 5001-point
        // measurement to read the attenuator right.
        r.gen.Command10_Click();
        EXPECT_EQ(r.WrongPoints(), std::vector<int>{});
    }
}
