/*
 * Tests how sweep plan files are read and how the generator utility window uses them. The
 * PlanReader tests pass text straight to ReadSigPlan with a default plan state and check the kind,
 * entries, dwell, level and limits it returns. The PlanFiles and ComplexSweep tests write files
 * into a temporary documents folder and queue them as the file dialog's answers. They then tick a
 * plan box with SetCheck and start or stop a sweep, checking the boxes shown, the refilled text
 * boxes and what the virtual instrument plays. A tick with no answer queued acts as a cancelled
 * dialog.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "gen_utility_rig.h"
#include "platform/docs_folder.h"
#include "siggen/core/sig_plan.h"
#include "siggen/core/siggen_common.h"

using namespace tam;
using test::UtilRig;

namespace {

// Reads with a default-constructed plan state, so no frequency or level held from an earlier plan
// applies.
SigPlanRead Read(const std::string& text, SigPlanKind kind) {
    return ReadSigPlan(text, kind, SigGenPlanState{});
}

// Builds n lines of "index,value" with CR LF endings, indices from 1. std::to_string gives six
// decimals, so Lines(2, 1, 0.1) yields "1,1.000000" and "2,1.100000".
std::string Lines(int n, double first, double step) {
    std::string t;
    for (int i = 0; i < n; ++i)
        t += std::to_string(i + 1) + "," + std::to_string(first + i * step) + "\r\n";
    return t;
}

// The utility window with plan files in a fresh documents folder, chosen through the dialog.
struct PlanRig : UtilRig {
    // Writes in binary mode so the CR LF pairs reach the file unchanged, and returns the full path
    // inside the temporary documents folder.
    std::string Put(const std::string& name, const std::string& text) {
        const std::string path = docs.path() + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Queues the written file as the next answer of the file-open dialog, so the next tick that
    // opens the dialog reads this file.
    void Choose(const std::string& name, const std::string& text) {
        ts.dialogs.fileAnswers.push_back(Put(name, text));
    }
    test::TempDocs docs;
};

} // namespace

TEST(PlanReader, KeywordsAndKinds) {
    // Keywords match in any case and inside quotes. The file counts only as a frequency plan, its
    // dwell of 10 is raised to the 26 us floor, and its level of 12 is stored as 10.
    const std::string text = "[levelsweep],[Dwell],10\r\n[FrequencySweep]\r\n\"[LEVEL]\",12\r\n[PLAN]\r\n"
                             "1,1000\r\n2,1001\r\n";
    const auto f = Read(text, SigPlanKind::Freq);
    EXPECT_TRUE(f.KindMatches);
    EXPECT_EQ(f.Count, 2);
    EXPECT_EQ(f.Plan.FreqPlanDwell, 26);
    EXPECT_FLOAT_EQ(f.Plan.FreqPlanLevel, 10);
    EXPECT_FALSE(Read(text, SigPlanKind::Level).KindMatches);
    EXPECT_FALSE(Read(text, SigPlanKind::Complex).KindMatches);
    // A keyword value missing at the end of the file is a read error.
    EXPECT_TRUE(Read("[FREQUENCYSWEEP],[DWELL]", SigPlanKind::Freq).ReadFailed);
}

TEST(PlanReader, LinesWithTheRightNumberOfFieldsAreEntries) {
    // Commas become blanks, runs of blanks shrink, then blanks and TABs separate: a line that
    // begins with a blank or holds a comma and a TAB has a field more and is skipped; a text that
    // is no number reads 0 (a frequency of 0 is held at 0.3 MHz).
    struct Case {
        const char* name;
        SigPlanKind kind;
        const char* lines;
        std::vector<double> values; // MHz, dBm, or (degrees, dBm) pairs
    };
    // In the frequency cases a negative entry reads as its magnitude, and anything above 8192 MHz,
    // 1e400 included, is held at 8192. A line holding one blank splits into two empty fields and
    // so is an entry of 0, while an empty line has one field and is skipped.
    const Case cases[] = {
        {"separators", SigPlanKind::Freq, "1, 1000.5\n2    1001.5\n3\t1002.5\n 4 1003.5\n \n\n",
         {1000.5, 1001.5, 1002.5, 0.3}},
        {"leading blank", SigPlanKind::Freq, "1,1000\n2,1500\n 3 2000\n", {1000, 1500}},
        {"comma and tab", SigPlanKind::Freq, "1,\t1000\n2,1500\n3,2000\n", {1500, 2000}},
        {"trailing comma", SigPlanKind::Freq, "1,1000,\n2 1500\n3      2000\n", {1500, 2000}},
        {"heading", SigPlanKind::Freq, "Index,MHz\n1,1000\n2,1500\n", {0.3, 1000, 1500}},
        {"held below 8192 MHz", SigPlanKind::Freq, "1,-9000\n2,8192.5\n3 1e12\n4 1e400\n5 -8191.5\n",
         {8192, 8192, 8192, 8192, 8191.5}},
        {"blank line", SigPlanKind::Level, "1, -1.5\n \n2 abc\n3\t-5\n", {-1.5, 0, 0, -5}},
        {"complex", SigPlanKind::Complex, "1 90 0\n2,400,-3\n 3 10 1\n4 10\n", {90, 0, 400, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its kind keyword, a [FREQUENCY] of 1000 MHz and [PLAN] before its lines.
        const char* keyword = c.kind == SigPlanKind::Freq    ? "[FREQUENCYSWEEP]"
                              : c.kind == SigPlanKind::Level ? "[LEVELSWEEP]"
                                                             : "[COMPLEXSWEEP]";
        const auto r = Read(std::string(keyword) + "\n[FREQUENCY],1000\n[PLAN]\n" + c.lines, c.kind);
        ASSERT_TRUE(r.KindMatches);
        std::vector<double> got;
        // Complex entries are flattened as phase, then level. The complex case keeps phase 400 as
        // read. It skips " 3 10 1", which gains a field from its leading blank, and "4 10", which
        // is a field short.
        for (int i = 0; i < r.Count; ++i) {
            const auto k = size_t(i);
            // FreqList holds hertz, so dividing by 1e6 compares with the MHz in the cases.
            if (c.kind == SigPlanKind::Freq)
                got.push_back(r.Plan.FreqList[k] / 1e6);
            else if (c.kind == SigPlanKind::Level)
                got.push_back(r.Plan.LevelList[k]);
            else
                got.insert(got.end(), {r.Plan.ComplexList[k].first, r.Plan.ComplexList[k].second});
        }
        EXPECT_EQ(got, c.values);
    }
}

TEST(PlanReader, LevelLimitsFollowThePlanFrequency) {
    struct Case {
        const char* mhz;
        double level;
        float stored;
    };
    // At 2500 MHz levels are held between -20 and +10 dBm. At 3500 MHz the top is +6. A
    // [FREQUENCY] of -9000 also gives a top of +6, so 7 is stored as 6.
    const Case cases[] = {
        {"3500", 8, 6}, {"2500", 8, 8}, {"2500", 12, 10}, {"2500", -30, -20}, {"-9000", 7, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mhz) + " " + std::to_string(c.level));
        // Entry 0 is a fixed 0 dBm and entry 1 carries the tested level. The dwell of 99999 us is
        // held at 65500.
        const std::string text = std::string("[LEVELSWEEP]\n[FREQUENCY],") + c.mhz +
                                 "\n[DWELL],99999\n[PLAN]\n1 0\n2 " + std::to_string(c.level) + "\n";
        const auto r = Read(text, SigPlanKind::Level);
        EXPECT_TRUE(r.KindMatches);
        EXPECT_FLOAT_EQ(r.Plan.LevelList[1], c.stored);
        EXPECT_EQ(r.Plan.LevelPlanDwell, 65500);
    }
    // Without "[FREQUENCY]" the frequency in force stays.
    SigGenPlanState before;
    // The plan has no [FREQUENCY], so the 5 GHz LevelPlanFreq of the state passed in sets the
    // limit, and 9 dBm is stored as 6.
    before.LevelPlanFreq = 5e9;
    EXPECT_FLOAT_EQ(ReadSigPlan("[LEVELSWEEP]\n[PLAN]\n1 9\n", SigPlanKind::Level, before).Plan.LevelList[0],
                    6);
}

TEST(PlanReader, ComplexPlans) {
    // A complex plan floors its dwell at 20 us rather than 26, so 10 reads as 20. At 100 MHz the
    // level of 12 dBm is held at 10.
    const auto r =
        Read("[COMPLEXSWEEP]\n[FREQUENCY],100\n[DWELL],10\n[PLAN]\n1 90 0\n2,400,12\n", SigPlanKind::Complex);
    EXPECT_TRUE(r.KindMatches);
    EXPECT_EQ(r.Plan.ComplexPlanDwell, 20);
    EXPECT_EQ(r.Count, 2);
    EXPECT_FLOAT_EQ(r.Plan.ComplexList[1].first, 400);
    EXPECT_FLOAT_EQ(r.Plan.ComplexList[1].second, 10);
    // A phase of -1 in the first entry sets NegativePhase on the result.
    EXPECT_TRUE(Read("[COMPLEXSWEEP]\n[PLAN]\n1 -1 0\n2 0 0\n", SigPlanKind::Complex).NegativePhase);
}

TEST(PlanReader, KeepsTheFirst10001AndCountsTheRest) {
    // Of 10003 lines, Count reports all of them. FreqList index 10000 holds the 10001st line: 1 +
    // 10000 * 0.1 = 1001 MHz.
    const auto r = Read("[FREQUENCYSWEEP]\n[PLAN]\n" + Lines(10003, 1, 0.1), SigPlanKind::Freq);
    EXPECT_EQ(r.Count, 10003);
    EXPECT_NEAR(r.Plan.FreqList[10000], 1001.0e6, 1);
}

TEST(PlanFiles, CountsAndFailuresUntickTheBox) {
    struct Case {
        int entries;
        const char* box; // "" when accepted
    };
    // One entry is too few, 10001 is the largest plan accepted, and 10002 is too many. A refused
    // plan leaves FreqPlanLoaded false, FreqListCount 0, the box unticked and Text8 enabled. An
    // accepted plan disables Text8.
    for (const Case& c :
         {Case{1, "Too few sweep points."}, Case{10001, ""}, Case{10002, "Too many sweep points."}}) {
        SCOPED_TRACE(c.entries);
        PlanRig r;
        r.Choose("f.dat", "[FREQUENCYSWEEP]\n[PLAN]\n" + Lines(c.entries, 1, 0.1));
        r.gen.SetCheck(1, 1);
        EXPECT_EQ(r.Boxes(), *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(r.gen.plan.FreqPlanLoaded, !*c.box);
        EXPECT_EQ(r.gen.c.Check[1], *c.box ? 0 : 1);
        EXPECT_EQ(r.gen.plan.FreqListCount, *c.box ? 0 : c.entries);
        EXPECT_EQ(r.gen.c.Text8.Enabled, bool(*c.box));
    }
}

TEST(PlanFiles, ReadErrorsAndOtherKinds) {
    PlanRig r;
    // No answer is queued, so this tick counts as cancelled and gives the first of the three error
    // boxes. The path to a file never written gives the second.
    r.gen.SetCheck(1, 1); // cancelled
    r.ts.dialogs.fileAnswers.push_back(r.docs.path() + "missing.dat");
    r.gen.SetCheck(2, 1);
    r.Choose("bad.dat", "[COMPLEXSWEEP]\n[DWELL]"); // its value missing
    r.gen.SetCheck(3, 1);
    EXPECT_EQ(r.Boxes(),
              (std::vector<std::string>{"Error reading freq sweep plan.", "Error reading level sweep plan.",
                                        "Error reading complex sweep plan."}));
    // Every failed tick is reset, so all four check entries read 0.
    EXPECT_EQ(r.gen.c.Check, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(r.ts.dialogs.shown[0].kind, "FileOpen");
    // The filter string lists "All Files" first and "*.dat" second.
    EXPECT_EQ(r.ts.dialogs.shown[0].text, "All Files (*.*)|*.*|data_files(*.dat)|*.dat|");
    // The dialog opens in the documents folder with the second entry, "*.dat", chosen.
    EXPECT_EQ(r.ts.dialogs.shown[0].filterIndex, 2);
    EXPECT_EQ(r.ts.dialogs.shown[0].initialDir, DocsFolder());

    // A plan of another kind is refused silently; the next read works.
    r.ts.dialogs.Clear();
    // The transcript of boxes was cleared above, so an empty list proves this wrong-kind plan
    // raised none.
    r.Choose("level.dat", "[LEVELSWEEP]\n[PLAN]\n1 0\n2 -5\n");
    r.gen.SetCheck(1, 1);
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_EQ(r.gen.c.Check[1], 0);
    r.Choose("freq.dat",
             "[FREQUENCYSWEEP]\n[LEVEL],-3\n[DWELL],250\n[PLAN]\nPoint Frequency MHz\n1 100\n2 150\n3 3000\n");
    r.gen.SetCheck(1, 1);
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_TRUE(r.gen.plan.FreqPlanLoaded);
    EXPECT_EQ(r.gen.plan.FreqListCount, 3);
    EXPECT_EQ(r.gen.c.Text8.Text, "100.000");
    EXPECT_EQ(r.gen.c.Text9.Text, "3000.000");
    EXPECT_EQ(r.gen.c.Text10.Text, "-");
    EXPECT_EQ(r.gen.c.Text5.Text, "-3");
    EXPECT_EQ(r.gen.c.Text11.Text, "250");
    EXPECT_FALSE(r.gen.c.Text8.Enabled || r.gen.c.Text9.Enabled || r.gen.c.Text10.Enabled);
}

TEST(PlanFiles, FrequencySweepFromAPlan) {
    PlanRig r;
    r.Choose("freq.dat", "[FREQUENCYSWEEP]\n[LEVEL],-3\n[DWELL],250\n[PLAN]\n1 100\n2 150\n3 3000\n4 1000\n");
    r.gen.SetCheck(1, 1);
    r.gen.Command11_Click();
    ASSERT_EQ(r.out().Mode, sim::SigGenMode::FreqList);
    ASSERT_EQ(r.out().Entries.size(), 4u);
    // Entries play in file order, unsorted, each at the plan's -3 dBm and 250 us dwell.
    const double want[4] = {100e6, 150e6, 3000e6, 1000e6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r.out().Entries[size_t(i)].Freq, want[i], 1e-3);
        EXPECT_NEAR(r.out().Entries[size_t(i)].LevelDbm, -3, 0.3);
    }
    EXPECT_EQ(r.out().DwellUs, 250);
    // Index 0 is compared with the last entry as the list wraps round, so 100 MHz against 1000 MHz
    // is a change. Every later entry also differs in band from the one before, so all four indices
    // are listed.
    EXPECT_EQ(r.out().BandChanges, (std::vector<int>{0, 1, 2, 3}));

    // Unticking stops the sweep and puts the CW output back.
    r.gen.SetCheck(1, 0);
    // The start box is refilled and enabled again once the plan is dropped.
    EXPECT_EQ(r.gen.c.Text8.Text, "1000.000");
    EXPECT_TRUE(r.gen.c.Text8.Enabled);
    EXPECT_EQ(r.out().Mode, sim::SigGenMode::CW);
    EXPECT_EQ(r.gen.c.Panel1, "Status: CW");

    // A plan running downwards loads but does not start.
    r.Choose("down.dat", "[FREQUENCYSWEEP]\n[PLAN]\n1 2000\n2 1000\n");
    r.gen.SetCheck(1, 1);
    // Clearing the dialog log here keeps only the boxes raised by the start itself.
    r.ts.dialogs.Clear();
    r.gen.Command11_Click();
    // 2000 then 1000 MHz loads without a box, but the start refuses it in the same way as a typed
    // stop below its start.
    EXPECT_EQ(r.Boxes(), std::vector<std::string>{"Invalid stop frequency.Check and try again."});
}

// An entry above the generator's range plays at its top, 8192 MHz: unheld, it overflowed the
// synthesiser words and the instrument played the entry at 0 Hz.
TEST(PlanFiles, EntriesAboveTheRangePlayAtItsTop) {
    for (const char* entry : {"1e12", "1e400"}) {
        SCOPED_TRACE(entry);
        PlanRig r;
        r.Choose("freq.dat", std::string("[FREQUENCYSWEEP]\n[PLAN]\n1 100\n2 ") + entry + "\n3 3000\n");
        r.gen.SetCheck(1, 1);
        ASSERT_TRUE(r.gen.plan.FreqPlanLoaded);
        r.gen.Command11_Click();
        ASSERT_EQ(r.out().Mode, sim::SigGenMode::FreqList);
        ASSERT_EQ(r.out().Entries.size(), 3u);
        // The middle entry, 1e12 MHz or the overflowing 1e400, must reach the player as 8192 MHz
        // while its neighbours play as written.
        const double want[3] = {100e6, 8192e6, 3000e6};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r.out().Entries[size_t(i)].Freq, want[i], 1e-3) << i;
    }
}

TEST(PlanFiles, LevelSweepFromAPlan) {
    PlanRig r;
    r.Choose("level.dat", "[LEVELSWEEP]\n[FREQUENCY],2500\n[DWELL],40\n[PLAN]\n1 -2\n2 4\n3 -12\n");
    r.gen.SetCheck(2, 1);
    // Ticking fills the level sweep boxes from the plan. Text1 gets its frequency with four
    // decimals, Text20 gets -2.0 from the first entry and Text21 gets -12.0. The step shows "-"
    // and the dwell shows 40.
    EXPECT_EQ(r.gen.c.Text1.Text, "2500.0000");
    EXPECT_EQ(r.gen.c.Text20.Text, "-2.0");
    EXPECT_EQ(r.gen.c.Text21.Text, "-12.0");
    EXPECT_EQ(r.gen.c.Text22.Text, "-");
    EXPECT_EQ(r.gen.c.Text23.Text, "40");
    r.gen.Command19_Click();
    ASSERT_EQ(r.out().Entries.size(), 3u);
    const double want[3] = {-2, 4, -12};
    for (int i = 0; i < 3; ++i) {
        // Every entry plays at the plan's 2500 MHz. The +4 dBm entry is kept because 2500 MHz
        // allows up to +10.
        EXPECT_NEAR(r.out().Entries[size_t(i)].Freq, 2500e6, 1e-3);
        EXPECT_NEAR(r.out().Entries[size_t(i)].LevelDbm, want[i], 0.3);
    }
    EXPECT_EQ(r.out().DwellUs, 40);
    r.gen.SetCheck(2, 0);
    // Unticking refills the stop level box as "-10.0  ", and the two trailing blanks are part of
    // the expected text.
    EXPECT_EQ(r.gen.c.Text21.Text, "-10.0  ");
    EXPECT_EQ(r.gen.c.Text1.Text, "1000.00000"); // written back by the stop's RestoreCW
}

TEST(ComplexSweep, PlaysPhaseAndLevelSteps) {
    struct Case {
        const char* mhz;
        int word; // phase word of 90 degrees
    };
    // At 100 MHz the 90-degree word is 4096, a quarter of the 16384 that stands for 360 degrees.
    // At 3000 MHz the word sent is 41.
    for (const Case& c : {Case{"3000", 41}, Case{"100", 4096}}) {
        SCOPED_TRACE(c.mhz);
        PlanRig r;
        r.Choose("cplx.dat", std::string("[COMPLEXSWEEP]\n[FREQUENCY],") + c.mhz +
                                 "\n[DWELL],10\n[PLAN]\n1 90 0\n2 400 2\n");
        r.gen.SetCheck(3, 1);
        ASSERT_TRUE(r.gen.plan.ComplexPlanLoaded);
        r.gen.Command21_Click();
        EXPECT_TRUE(r.Boxes().empty());
        const auto w = r.ArgsOf("W");
        ASSERT_EQ(w.size(), 2u);
        // Bytes 4 and 5 of the first W write hold the 90-degree phase word, high byte first.
        EXPECT_EQ((w[0][4] << 8) | w[0][5], c.word);
        EXPECT_EQ(w[1][3], 4); // entry 1 at word 1028
        ASSERT_EQ(r.out().Mode, sim::SigGenMode::ComplexList);
        ASSERT_EQ(r.out().Entries.size(), 2u);
        EXPECT_NEAR(r.out().Entries[0].PhaseDeg, 90, 2);
        // The plan's phase of 400 plays as about 360 degrees, and its dwell of 10 plays at the 20
        // us floor.
        EXPECT_NEAR(r.out().Entries[1].PhaseDeg, 360, 2);
        EXPECT_NEAR(r.out().Entries[0].LevelDbm, 0, 0.3);
        EXPECT_NEAR(r.out().Entries[1].LevelDbm, 2, 0.3);
        EXPECT_NEAR(r.out().Entries[0].Freq, BoxValue(c.mhz) * 1e6, 1e-3);
        EXPECT_EQ(r.out().DwellUs, 20);
        EXPECT_EQ(r.gen.c.Panel1, "Status: CPLX");
        EXPECT_TRUE(r.gen.ListWritten);
        // timer1 is cleared first so that the stop's switching it back on can be seen.
        r.ts.shell.timer1 = false;
        r.gen.Command22_Click();
        EXPECT_FALSE(r.out().Running);
        EXPECT_TRUE(r.ts.shell.timer1);
        EXPECT_EQ(r.gen.c.Panel1, "Status: CW");
    }
}

TEST(ComplexSweep, PlanWithoutDwellPlaysAtTheFloor) {
    PlanRig r;
    r.Choose("cplx.dat", "[COMPLEXSWEEP]\n[FREQUENCY],1000\n[PLAN]\n1 0 0\n2 10 1\n");
    r.gen.SetCheck(3, 1);
    ASSERT_TRUE(r.gen.plan.ComplexPlanLoaded);
    r.gen.Command21_Click();
    // A single YD command is sent, and its bytes from index 5 carry the dwell field.
    const auto yd = r.ArgsOf("YD");
    ASSERT_EQ(yd.size(), 1u);
    EXPECT_EQ(sim::Bytes(yd[0].begin() + 5, yd[0].end()), (sim::Bytes{0, 5})); // 20 us less 15
    EXPECT_EQ(r.out().DwellUs, 20);
}

TEST(ComplexSweep, PlanWithoutFrequencyPlaysAtTheFloorItShows) {
    PlanRig r;
    r.gen.c.Text1.Text = "2500";
    r.gen.Command1_Click(); // an earlier CW point at 2500 MHz
    // This plan has no [FREQUENCY]. The sweep does not keep the earlier 2500 MHz CW point: it uses
    // the 0.3 MHz floor, shows it in Text1 with four decimals and plays there.
    r.Choose("cplx.dat", "[COMPLEXSWEEP]\n[DWELL],100\n[PLAN]\n1 0 0\n2 10 1\n");
    r.gen.SetCheck(3, 1);
    ASSERT_TRUE(r.gen.plan.ComplexPlanLoaded);
    r.gen.Command21_Click();
    EXPECT_EQ(r.gen.c.Text1.Text, "0.3000");
    ASSERT_EQ(r.out().Mode, sim::SigGenMode::ComplexList);
    ASSERT_EQ(r.out().Entries.size(), 2u);
    EXPECT_NEAR(r.out().Entries[0].Freq, 300e3, 1e-3);
}

TEST(ComplexSweep, RefusesWithoutAPlanOrWithAnUnplayableLevel) {
    PlanRig r;
    // With no plan loaded, the start only shows the prompt to load one.
    r.gen.Command21_Click();
    // -15 dBm in the second entry reads without a box, but the start refuses it. The transcript is
    // cleared before the start so the final check covers this start alone.
    r.Choose("cplx.dat", "[COMPLEXSWEEP]\n[FREQUENCY],1000\n[PLAN]\n1 0 0\n2 10 -15\n");
    r.gen.SetCheck(3, 1);
    r.vi.ClearTranscript();
    r.gen.Command21_Click();
    EXPECT_EQ(r.Boxes(),
              (std::vector<std::string>{"Please load plan by clicking on 'Get plan from file'",
                                        "Level not available in this mode. Check and try again."}));
    EXPECT_TRUE(r.vi.Commands().empty());
    // Any other list start drops the complex plan.
    r.gen.Command13_Click();
    EXPECT_FALSE(r.gen.plan.ComplexPlanLoaded);
    EXPECT_EQ(r.gen.c.Check[3], 0);
}

TEST(ComplexSweep, MeasurementAfterwardsIsRight) {
    PlanRig r;
    r.LoadMeasurement();
    r.Choose("cplx.dat", "[COMPLEXSWEEP]\n[FREQUENCY],1000\n[PLAN]\n1 0 0\n2 10 1\n");
    r.gen.SetCheck(3, 1);
    r.gen.Command21_Click();
    r.gen.Command22_Click();
    // After the complex sweep, its stop and Command10, every point of the default 5001-point
    // measurement must read the 3 dB attenuator right.
    r.gen.Command10_Click();
    EXPECT_EQ(r.WrongPoints(), std::vector<int>{});
}
