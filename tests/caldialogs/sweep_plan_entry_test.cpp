// The plan entered in "Set Sweep Frequency": every correction with its box, the step question
// both ways, the time-domain rules and refusals, and the library's own limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caldialogs/core/sweep_plan_entry.h"
#include "model/data_model.h"

namespace tam {
namespace {

const char* const kQ =
    "The freq step required is too small. Click YES to increase the span or NO to reduce number of sweep points.";

struct PlanCase {
    const char* name;
    PlanEntries in;
    std::vector<MsgResult> answers;
    int32_t points;
    double start, stop, step;
    int listIndex;
    std::vector<std::string> messages;
};

PlanEntries Entries(const char* t1, const char* t2, int listIndex, bool centreSpan = false,
                    Profile p = Profile::Program) {
    PlanEntries e;
    e.Text1 = t1;
    e.Text2 = t2;
    e.Text6 = "0.0";
    e.ListIndex = listIndex;
    e.NumPoints = 101;
    e.CentreSpan = centreSpan;
    e.profile = p;
    return e;
}

// The same boxes as the window wrote them for the plan in force from start to stop (Hz).
PlanEntries Shown(PlanEntries e, double start, double stop) {
    e.PlanInForce = std::pair{start, stop};
    return e;
}

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, PlanListAndMessages) {
    const PlanCase& c = GetParam();
    ScriptedDialogs dlg;
    for (MsgResult a : c.answers) dlg.msgAnswers.push_back(a);
    const PlanOutcome out = ComputeSweepPlan(c.in, dlg);
    EXPECT_FALSE(out.refused);
    EXPECT_EQ(out.NumPoints, c.points);
    EXPECT_DOUBLE_EQ(out.StartFreq, c.start);
    EXPECT_DOUBLE_EQ(out.StopFreq, c.stop);
    EXPECT_DOUBLE_EQ(out.StepFreq, c.step);
    EXPECT_EQ(out.ListIndex, c.listIndex);
    EXPECT_EQ(dlg.MessageTexts(), c.messages);
    EXPECT_TRUE(dlg.msgAnswers.empty()) << "a scripted answer was not asked for";
    // Centre and span always describe the plan made.
    EXPECT_DOUBLE_EQ(out.FSpan, (c.points - 1) * c.step);
}

const MsgResult Y = MsgResult::Yes, N = MsgResult::No;

INSTANTIATE_TEST_SUITE_P(
    Entries, PlanTable,
    ::testing::Values(
        PlanCase{"DefaultPlan", Entries("0.3", "6000", 1), {}, 101, 300e3, 6e9, 59997000, 1, {}},
        PlanCase{"StartBelow300kHzBecomes3MHz", Entries("0.1", "6000", 1), {}, 101, 3e6, 6e9, 59970000, 1,
                 {"Start Freq < 300kHz"}},
        PlanCase{"CentreSpanStartBelow300kHz", Entries("1.1", "2", 1, true), {}, 101, 300e3, 2.1e6, 18000, 1,
                 {"Resulting start Freq < 300KHz"}},
        PlanCase{"StopBelowStart", Entries("100", "50", 1), {}, 101, 100e6, 6.02e9, 59200000, 1,
                 {"Stop Frequency < Start Frequency"}},
        PlanCase{"StopAboveMaximum", Entries("100", "7000", 1), {}, 101, 100e6, 6.02e9, 59200000, 1,
                 {"Stop Freq > maximum allowed"}},
        PlanCase{"StartAboveMaximum", Entries("7000", "7000", 1), {Y}, 101, 6.02e9 - 1010, 6.02e9 - 10, 10, 1,
                 {"Start Freq > maximum allowed", "Stop Freq > maximum allowed", kQ}},
        // 1001 points over 5 kHz: a 5 Hz step.
        PlanCase{"TooSmallStepNoSelectsFewerPoints", Entries("100", "100.005", 6), {N}, 201, 100e6, 100006000, 30, 2,
                 {kQ}},
        PlanCase{"TooSmallStepYesWidensAroundTheCentre", Entries("100", "100.005", 6), {Y}, 1001, 99997500,
                 100007500, 10, 6, {kQ}},
        // Asked again while fewer points still give too small a step.
        PlanCase{"NoIsAskedAgainUntilTheStepFits", Entries("100", "100.05", 18), {N, N}, 4001, 100e6, 100040000,
                 10, 11, {kQ, kQ}},
        // At "51" there are no fewer points: the span is widened instead of leaving a 2 Hz step.
        PlanCase{"NoAt51Widens", Entries("100", "100.0001", 0), {N}, 51, 99999800, 100000300, 10, 0, {kQ}},
        // 512 is asked about although its step becomes the start frequency.
        PlanCase{"TDR512AsksTheStepQuestion", Entries("1", "1.005", 4), {Y}, 512, 999940, 511969280, 999940, 4, {kQ}},
        PlanCase{"TD4096From2MHzIsCapped", Entries("2", "100", 12), {}, 4096, 1464840, 5999984640.0, 1464840, 12,
                 {}},
        PlanCase{"TD1024From1MHzIgnoresTheStop", Entries("1", "3000", 7), {}, 1024, 1e6, 1024e6, 1e6, 7, {}},
        PlanCase{"TD512Cap", Entries("20", "3000", 4), {}, 512, 11718750, 6e9, 11718750, 4, {}},
        // The cap applies only past the maximum of 6.02 GHz: 512 x 11.75 MHz = 6.016 GHz and
        // 1024 x 5.8594 MHz = 6.0000256 GHz keep their start; 512 x 11.76 MHz = 6.02112 GHz does not.
        PlanCase{"TD512BelowTheMaximumKeepsItsStart", Entries("11.75", "6000", 4), {}, 512, 11750000, 6016000000.0,
                 11750000, 4, {}},
        PlanCase{"TD1024BelowTheMaximumKeepsItsStart", Entries("5.8594", "6000", 7), {}, 1024, 5859400,
                 6000025600.0, 5859400, 7, {}},
        PlanCase{"TD512PastTheMaximumIsCapped", Entries("11.76", "6000", 4), {}, 512, 11718750, 6e9, 11718750, 4,
                 {}},
        // The boxes are read as the numbers they show.
        PlanCase{"BoxesReadAsShown", Entries("1000.0000", "2000.0000", 0), {}, 51, 1e9, 2e9, 20000000, 0, {}},
        // Boxes that still show the plan in force, in any form and to fewer digits than it has:
        // that plan exactly (1024 points from 1 MHz as centre and span 512 / 1023 MHz would read
        // as 0.5 MHz to 512 MHz), on the count now selected.
        PlanCase{"PlanInForceAsCentreAndSpan", Shown(Entries("512.0000", "1023.0000", 7, true), 1e6, 1024e6), {},
                 1024, 1e6, 1024e6, 1e6, 7, {}},
        PlanCase{"PlanInForceKeptExactly", Shown(Entries("5.8594", "5999.9949", 7), 5859370, 5999994880.0), {}, 1024,
                 5859370, 5999994880.0, 5859370, 7, {}},
        PlanCase{"PlanInForceOnOtherPoints", Shown(Entries("1000.0000", "2000.0000", 0), 1000000010, 2000000010), {},
                 51, 1000000010, 2000000010, 20000000, 0, {}},
        // Numbers beyond any frequency are corrected, not carried into the plan.
        PlanCase{"HugeCentreAndSpan", Entries("1e308", "1e308", 1, true), {}, 101, 6e9, 6.02e9, 200000, 1,
                 {"Resulting start freq exceeds maximum allowed", "Resulting stop Freq > maximum allowed"}},
        // Library: 100 Hz steps, its own texts, and a refused start goes to the minimum.
        PlanCase{"LibraryStartBelowMinimum", Entries("0.1", "6000", 1, false, Profile::Library), {}, 101, 300e3,
                 6e9, 59997000, 1, {"Start Freq < minimum allowed"}},
        PlanCase{"LibraryStartAboveMaximum", Entries("7000", "7000", 1, false, Profile::Library), {}, 101, 300e3,
                 6.02e9, 60197000, 1, {"Start Freq > maximum allowed", "Stop Freq > maximum allowed"}},
        PlanCase{"LibraryCentreSpanAboveMaximum", Entries("7000", "10", 1, true, Profile::Library), {Y}, 101,
                 6.02e9 - 10100, 6.02e9 - 100, 100, 1,
                 {"Resulting start exceeds maximum allowed", "Resulting stop exceed maximum allowed",
                  "The start frequency must lie below the stop frequency. The stop frequency is set to the maximum.",
                  kQ}},
        PlanCase{"LibraryMinimumStepIs100Hz", Entries("100", "100.05", 6, false, Profile::Library), {Y}, 1001,
                 99975000, 100075000, 100, 6, {kQ}}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither a selected entry nor a usable count in force: the default entry, not a plan of 0 points.
TEST(PlanEntry, NoSelectionAndNoCountTakesTheDefaultEntry) {
    PlanEntries e = Entries("0.3", "6000", -1);
    e.NumPoints = 0;
    ScriptedDialogs dlg;
    const PlanOutcome out = ComputeSweepPlan(e, dlg);
    EXPECT_EQ(out.NumPoints, 101);
    EXPECT_EQ(out.ListIndex, 1);
    EXPECT_DOUBLE_EQ(out.StepFreq, 59997000);
    // A count in force that the list lacks stays.
    e.NumPoints = 11;
    EXPECT_EQ(ComputeSweepPlan(e, dlg).NumPoints, 11);
}

TEST(PlanEntry, TimeDomainDisplaysRefuseCountsTheyCannotShow) {
    PlanEntries e = Entries("1", "1024", 9);
    e.NumPoints = 1024;
    e.Formats[2] = "TD";
    ScriptedDialogs dlg;
    PlanOutcome out = ComputeSweepPlan(e, dlg);
    EXPECT_TRUE(out.refused);
    EXPECT_EQ(out.NumPoints, 1024);
    EXPECT_EQ(dlg.MessageTexts(),
              std::vector<std::string>{"Interpolating from a TD calibration (even number of sweep points) to another "
                                       "with a higher number of points is not supported."});
    dlg.Clear();
    e.ListIndex = 6; // "1001"
    out = ComputeSweepPlan(e, dlg);
    EXPECT_TRUE(out.refused);
    EXPECT_EQ(out.NumPoints, 1024);
    EXPECT_EQ(dlg.MessageTexts(), std::vector<std::string>{"Invalid number of sweep points for display #2. Use even "
                                                           "number when a graph is set to time domain or change "
                                                           "display type."});
    // A time-domain count no larger than the one in force is fine.
    dlg.Clear();
    e.ListIndex = 4; // "512 (TDR)"
    out = ComputeSweepPlan(e, dlg);
    EXPECT_FALSE(out.refused);
    EXPECT_EQ(out.NumPoints, 512);
    // The library has no time-domain display check.
    dlg.Clear();
    e.profile = Profile::Library;
    e.ListIndex = 6;
    out = ComputeSweepPlan(e, dlg);
    EXPECT_FALSE(out.refused);
    EXPECT_EQ(out.NumPoints, 1001);
    EXPECT_TRUE(dlg.MessageTexts().empty());
}

TEST(PlanEntry, LevelAndCWTimeLimits) {
    const std::vector<std::pair<const char*, float>> levels = {
        {"7.25", 6}, {"-30", -20}, {"4.5", 4.5f}, {"-3.04", -3}, {"", 0}, {"2.55dBm", 2.6f}};
    for (const auto& [text, want] : levels) EXPECT_FLOAT_EQ(LevelFromText(text), want) << text;
    const std::vector<std::pair<const char*, float>> times = {{"0.2", 0.5f}, {"100", 65}, {"2.04", 2}, {"", 0.5f}};
    for (const auto& [text, want] : times) EXPECT_FLOAT_EQ(CWTimeFromText(text), want) << text;
}

TEST(PlanEntry, DisplayFormats) {
    SweepPlan p;
    p.StartFreq = 300e3;
    p.StopFreq = 6e9;
    p.StepFreq = 59997000;
    p.FCentre = 2999850000 + 300e3;
    p.FSpan = 5999700000;
    struct Row {
        double unit;
        bool centreSpan;
        PlanView view;
        const char *a, *b, *step;
    };
    const Row rows[] = {
        {1e3, false, PlanView::Click, "300.0", "6000000.0", "59997.0"},
        {1e6, false, PlanView::Click, "0.3000", "6000.0000", "59.9970"},
        {1e9, false, PlanView::Click, "0.0003", "6.0000", "0.0600"},
        {1e9, true, PlanView::Click, "3.0002", "5.9997", "0.0600"},
        {1e6, false, PlanView::Apply, "0.30000", "6000.00000", "59.99700"},
        {1e6, true, PlanView::Apply, "3000.1500", "5999.7000", "59.9970"},
        {1e3, false, PlanView::Apply, "300.0", "6000000.0", "59997.0"},
        {1e9, false, PlanView::Apply, "0.0003", "6.0000", "0.0600"},
        {1e3, false, PlanView::Update, "300.00", "6000000.00", "59997.00"},
        {1e6, true, PlanView::Update, "0.30000", "6000.00000", "59.99700"},
        {1e9, false, PlanView::Update, "0.00030", "6.00000", "0.06000"},
        {1e9, true, PlanView::Create, "0.300", "6000.000", "59.997"}, // always start and stop in MHz
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.a);
        const auto t = PlanDisplay(p, r.unit, r.centreSpan, r.view);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->first, r.a);
        EXPECT_EQ(t->second, r.b);
        EXPECT_EQ(t->step, r.step);
    }
    EXPECT_FALSE(PlanDisplay(p, 1, false, PlanView::Click));
    // "#######.0" shows no zero before the point.
    p.StartFreq = 500;
    EXPECT_EQ(PlanDisplay(p, 1e3, false, PlanView::Click)->first, ".5");
}

} // namespace
} // namespace tam
