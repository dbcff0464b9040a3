// The calibration and status file reader: round trips, malformed files, the reader's own rules.
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "appcore/cal_file_fixture.h"
#include "appcore/cal_file_invariants.h"
#include "instrument/point_processing.h"
#include "instrument/sweep_rig.h"
#include "model/measured_plan.h"
#include "tools/demo_support/support_files.h"

namespace tam::test {
namespace {

constexpr const char* kEarly = "Not a Valid Cal File (";
constexpr const char* kLate = "Error reading last status data. Using default settings.";

std::string LastMessage(const TestSession& t) { return t.dialogs.shown.empty() ? "" : t.dialogs.shown.back().text; }

// ---- Round trips ----

struct RoundTripCase {
    int points, saved;
    bool ut;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.points << " points, " << c.saved << " saved" << (c.ut ? ", unknown thru" : "");
}

class CalFileRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CalFileRoundTrip, ReadingBackRestoresEveryField) {
    const RoundTripCase c = GetParam();
    CalFileSession a;
    FillCarriedState(a, c.points, c.saved, c.ut);
    const std::string cal = WriteCalFile(a.s);

    CalFileSession b;
    ASSERT_EQ(ReadCalFile(b.s, cal), CalReadResult::Loaded) << LastMessage(b);
    EXPECT_TRUE(b.dialogs.shown.empty());
    EXPECT_EQ(b.shell.calLoadRefreshes, 1);
    // Every item written comes back to where it was written from: writing again gives the
    // same text (numbers keep the digits the file holds).
    EXPECT_EQ(WriteCalFile(b.s), cal);
    EXPECT_EQ(WriteStatusFile(b.s), WriteStatusFile(a.s));

    const DataModel& m = b.m();
    const DataModel& o = a.m();
    EXPECT_EQ(m.Plan.NumPoints, c.points);
    EXPECT_EQ(m.Terms.SavedNumPoints, c.saved);
    EXPECT_DOUBLE_EQ(m.Plan.StartFreq, o.Plan.StartFreq);
    EXPECT_NEAR(std::abs(m.Terms.ETTRev[c.points - 1] - o.Terms.ETTRev[c.points - 1]),
                0, 1e-14 * std::abs(o.Terms.ETTRev[c.points - 1]));
    EXPECT_FLOAT_EQ(m.Trace.LimitValues(4, c.points, 1), o.Trace.LimitValues(4, c.points, 1));
    // The window controls the reader sets.
    EXPECT_TRUE(b.shell.smoothOn);
    EXPECT_EQ(b.settings.limitsSetTexts[3], "-125.1250");
    EXPECT_EQ(b.settings.limitsSetTexts[9], "0.0000");
    EXPECT_EQ(b.settings.newLimitsChecks, a.settings.newLimitsChecks);
    EXPECT_EQ(b.settings.limitsSetChecks, a.settings.limitsSetChecks);
    EXPECT_EQ(b.shell.labelText, "DUT, filter 3");
    EXPECT_EQ(b.shell.labelChecks, a.shell.labelChecks);
    EXPECT_EQ(b.shell.labelList, std::vector<std::string>(o.Col.LabelHistory.begin(), o.Col.LabelHistory.end()));
    EXPECT_EQ(b.shell.labelListIndex, 0);
    EXPECT_EQ(b.calWindow.calKitChecks, (std::map<int, int>{{3, 1}, {4, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Plans, CalFileRoundTrip,
                         ::testing::Values(RoundTripCase{2, 0, false}, RoundTripCase{101, 201, false},
                                           RoundTripCase{51, 11, true}));

TEST(CalFileRead, StatusFileRoundTripAndWhatItLeavesAlone) {
    CalFileSession a;
    FillCarriedState(a, 7, 5, true);
    const std::string sta = WriteStatusFile(a.s);
    CalFileSession b;
    b.m().Plan.NumPoints = 7; // a status file is read with the point count in memory
    ASSERT_EQ(ReadCalFile(b.s, sta), CalReadResult::Loaded) << LastMessage(b);
    EXPECT_EQ(WriteStatusFile(b.s), sta);
    // Plan, calibration, terms, data, converted memory, saved terms and kits stay as they were.
    const DataModel& m = b.m();
    EXPECT_EQ(m.Plan.StartFreq, 300000);
    EXPECT_FALSE(m.Plan.SweepSet);
    EXPECT_FALSE(m.Cal.CalOn);
    EXPECT_FALSE(m.Cal.UTCalOn);
    EXPECT_EQ(m.Terms.ED[0], cdouble(0));
    EXPECT_EQ(m.Meas.S11[0], cdouble(0.000001));
    EXPECT_EQ(m.Meas.MemConvS22[6], cdouble(0.000001));
    EXPECT_EQ(m.Terms.SavedNumPoints, 0);
    EXPECT_EQ(m.P1.KitName, "Default");
    EXPECT_EQ(m.Emb.SysZo, 50);
}

// A calibration read from a file brings its own isolation intercepts: a non-insertable
// calibration made earlier in the session must not clear them at the next sweep.
TEST(CalFileRead, LoadedInterceptsServeAsIsolationAfterANonInsertableCalibration) {
    CalFileSession a, b;
    FillCarriedState(a, 2, 3, false);
    a.m().Cal.EnhIso = 0;
    b.m().Cal.NonInsCalOn = true; // left by a non-insertable calibration made before the load
    ASSERT_EQ(ReadCalFile(b.s, WriteCalFile(a.s)), CalReadResult::Loaded) << LastMessage(b);
    b.m().Cal.IsoCalDone = false; // no isolation step since the last thru step
    const ErrorTermSet loaded = b.m().Terms;
    for (int k = 0; k < 2; ++k) {
        ASSERT_NE(loaded.IsoFwd0[k], cdouble(0));
        UpdateIsolation2(b.s, {0.1, 0.2}, {0.3, -0.1}, k + 1); // as a 12-term sweep does
        EXPECT_EQ(b.m().Terms.EX[k], loaded.IsoFwd0[k]);
        EXPECT_EQ(b.m().Terms.EXRev[k], loaded.IsoRev0[k]);
        EXPECT_EQ(b.m().Terms.IsoFwd0[k], loaded.IsoFwd0[k]);
    }
}

TEST(CalFileRead, PortTwoShortOpenBlockAloneReadsAsPortTwos) {
    CalFileSession a;
    FillCarriedState(a, 2, 2, false);
    auto& p2 = a.m().P2;
    p2.ShortOpenAvail = p2.ShortOpenOn = true;
    for (int row = 0; row < kKitRows; ++row) {
        const float hz = static_cast<float>(300000.0 + row * 30e6);
        p2.ShortData[row] = {hz, std::cos(row * 0.01f), -std::sin(row * 0.01f)};
        p2.OpenData[row] = {hz, 0.25f, 0.5f};
    }
    CalFileSession b;
    b.m().P1.ShortOpenAvail = b.m().P1.ShortOpenOn = true;
    ASSERT_EQ(ReadCalFile(b.s, WriteCalFile(a.s)), CalReadResult::Loaded) << LastMessage(b);
    EXPECT_FALSE(b.m().P1.ShortOpenOn);
    EXPECT_FALSE(b.m().P1.ShortOpenAvail);
    EXPECT_TRUE(b.m().P2.ShortOpenOn);
    EXPECT_TRUE(b.m().P2.ShortOpenAvail);
    EXPECT_EQ(b.m().P2.ShortData[150], p2.ShortData[150]);
    EXPECT_NEAR(b.m().P1.ShortL, a.m().P1.ShortL, 1e-14 * std::fabs(a.m().P1.ShortL)); // port 1 keeps its model
    EXPECT_EQ(b.calWindow.calKitChecks, (std::map<int, int>{{3, 1}, {4, 0}, {5, 1}}));
}

// ---- Malformed files ----

using Mutation = std::function<void(std::vector<std::string>&)>;

Mutation Set(std::string keyword, int offset, std::string line) {
    return [=](std::vector<std::string>& l) { l.at(KeywordLine(l, keyword) + offset) = line; };
}
Mutation Cut(std::string keyword, int offset) {
    return [=](std::vector<std::string>& l) { l.resize(KeywordLine(l, keyword) + offset); };
}
Mutation Raw(std::string text) {
    return [=](std::vector<std::string>& l) { l = SplitLines(text); };
}

enum class Report { Header, Early, Late };

struct MalformedCase {
    const char* name;
    Mutation change;
    Report report;
    const char* detail; // expected inside the early report's description
};
// Names the case in test listings (the default prints the struct's bytes, pointers included).
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class CalFileMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(CalFileMalformed, GivesTheReportAndKeepsEveryValueInRange) {
    const MalformedCase& c = GetParam();
    auto lines = SmallCalLines();
    c.change(lines);
    CalFileSession b;
    const CalReadResult r = ReadCalFile(b.s, JoinLines(lines));
    ASSERT_EQ(b.dialogs.shown.size(), 1u);
    const ShownDialog& box = b.dialogs.shown[0];
    switch (c.report) {
    case Report::Header:
        EXPECT_EQ(r, CalReadResult::InvalidHeader);
        EXPECT_EQ(box.text, "Not a Valid Cal File (invalid header)");
        break;
    case Report::Early:
        EXPECT_EQ(r, CalReadResult::Failed);
        EXPECT_EQ(box.text.rfind(kEarly, 0), 0u) << box.text;
        EXPECT_NE(box.text.find(c.detail), std::string::npos) << box.text;
        EXPECT_EQ(box.title, "Load Cal");
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
        break;
    case Report::Late:
        EXPECT_EQ(r, CalReadResult::Failed);
        EXPECT_EQ(box.text, kLate);
        EXPECT_EQ(box.title, "VNA Initialisation");
        EXPECT_EQ(box.icon, MsgIcon::Information);
        break;
    }
    EXPECT_EQ(b.shell.calLoadRefreshes, 0);
    EXPECT_EQ(CalFileValueOutOfRange(b.m()), "");
}

const MalformedCase kMalformed[] = {
    {"EmptyFile", Raw(""), Report::Early, "end of file"},
    {"HeaderLetterCase", Set("calfile04", 0, "\"CALFILE04\""), Report::Header, ""},
    {"BlankFirstLine", Raw("\r\n\"calfile04\"\r\n"), Report::Header, ""},
    {"TruncatedSweepPlan", Cut("[sweepplan]", 2), Report::Early, "end of file"},
    {"TruncatedCalibration", Cut("[calibration]", 4), Report::Early, "end of file"},
    {"TruncatedEnhancement", Cut("[enhancement]", 11), Report::Early, "end of file"},
    {"TruncatedSettling", Cut("[extrasynthsettling]", 1), Report::Early, "end of file"},
    {"TruncatedImpedance", Cut("[systemimpedance]", 5), Report::Early, "end of file"},
    {"TruncatedTDR", Cut("[TDR]", 4), Report::Early, "end of file"},
    {"TruncatedErrorTerms", Cut("[errorterms]", 30), Report::Early, "end of file"},
    {"TruncatedDisplayData", Cut("[displaydata]", 40), Report::Early, "end of file"},
    {"TruncatedMarkers", Cut("[markers]", 20), Report::Early, "end of file"},
    {"TruncatedLimits", Cut("[limits]", 25), Report::Early, "end of file"},
    {"TruncatedDisplayColours", Cut("[display]", 5), Report::Early, "end of file"},
    {"TruncatedDisplayLabel", Cut("[display]", 12), Report::Late, ""},
    {"TruncatedInterpolation", Cut("[interpolation]", 20), Report::Late, ""},
    {"TruncatedCalkit", Cut("[calkit]", 300), Report::Late, ""},
    {"TextForANumber", Set("[errorterms]", 3, "0.5,abc"), Report::Early, "type mismatch"},
    {"NumberTooLargeForAnInteger", Set("[TDR]", 4, "40000"), Report::Early, "out of range"},
    {"NumberBeyondDouble", Set("[TDR]", 5, "1E400"), Report::Early, "out of range"},
    {"SingleOverflow", Set("[systemimpedance]", 1, "1E39"), Report::Early, "out of range"},
    {"FlagThatIsNoFlag", Set("[calibration]", 2, "\"Yes\""), Report::Early, "type mismatch"},
    {"BadNumberAfterTheColours", Set("[interpolation]", 2, "1,x,3,4"), Report::Late, ""},
    {"NumPointsAboveTables", Set("[sweepplan]", 1, "10002,1000000,1,300000,6000000000,1"), Report::Early, "NumPoints"},
    {"NumPointsHuge", Set("[sweepplan]", 1, "2000000000,1000000,1,300000,6000000000,1"), Report::Early,
     "NumPoints"},
    {"BWIndexNotANumber", Set("[enhancement]", 1, "wide"), Report::Early, "not a number"},
    {"LimitTick2", Set("[limits]", 16, "2"), Report::Early, "tick"},
    {"LabelTickMinus1", Set("[display]", 10, "-1"), Report::Late, ""},
    {"SavedNumPointsAboveTables", Set("[interpolation]", 2, "1,2,10002,3"), Report::Late, ""},
    {"KitFrequencyBeyondSingle", Set("[calkit]", 8, "1E40,0,0"), Report::Late, ""},
};

INSTANTIATE_TEST_SUITE_P(Files, CalFileMalformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// Values the reader does not check are taken as the file holds them: it checks the header, the
// plan's frequencies, the point counts against the tables and its own clamps, and nothing else.
struct TakenCase {
    const char* name;
    Mutation change;
    std::function<void(const DataModel&)> expect;
};
void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class CalFileValueTaken : public ::testing::TestWithParam<TakenCase> {};

TEST_P(CalFileValueTaken, AsTheFileHoldsIt) {
    const TakenCase& c = GetParam();
    auto lines = SmallCalLines();
    c.change(lines);
    CalFileSession b;
    EXPECT_EQ(ReadCalFile(b.s, JoinLines(lines)), CalReadResult::Loaded) << LastMessage(b);
    EXPECT_TRUE(b.dialogs.shown.empty());
    c.expect(b.m());
}

const TakenCase kTaken[] = {
    {"FreqUnitZero", Set("[sweepplan]", 1, "2,0,17,1000000.125,3500000000,3498999999.875"),
     [](const DataModel& m) { EXPECT_EQ(m.Plan.FreqUnit, 0); }},
    {"NumAveragesZero", Set("[sweepplan]", 1, "2,1000,0,1000000.125,3500000000,3498999999.875"),
     [](const DataModel& m) { EXPECT_EQ(m.Enh.NumAverages, 0); }},
    {"NumAverages256", Set("[sweepplan]", 1, "2,1000,256,1000000.125,3500000000,3498999999.875"),
     [](const DataModel& m) { EXPECT_EQ(m.Enh.NumAverages, 256); }},
    {"TriggerMode3", Set("[enhancement]", 4, "3,3"),
     [](const DataModel& m) {
         EXPECT_EQ(m.Enh.TriggerMode, 3);
         EXPECT_EQ(m.Enh.TriggerModeReq, 3);
     }},
    {"SmoothPercent20", Set("[enhancement]", 12, "-7.5,-3,-8,9,20"),
     [](const DataModel& m) { EXPECT_EQ(m.Enh.SmoothPercent, 20); }},
    {"SysZo5", Set("[systemimpedance]", 1, "5"), [](const DataModel& m) { EXPECT_EQ(m.Emb.SysZo, 5); }},
    {"TDTermResMinus50", Set("[TDR]", 2, "-50"), [](const DataModel& m) { EXPECT_EQ(m.TD.TDTermRes, -50); }},
    {"KaiserOrder11", Set("[TDR]", 4, "11"), [](const DataModel& m) { EXPECT_EQ(m.TD.KaiserOrder, 11); }},
    {"RefPos12", Set("[displaydata]", 2, "0,12,10"),
     [](const DataModel& m) { EXPECT_EQ(m.Disp.GraphSet[1].RefPos, 12); }},
    {"RefPosNegative", Set("[displaydata]", 2, "0,-1,10"),
     [](const DataModel& m) { EXPECT_EQ(m.Disp.GraphSet[1].RefPos, -1); }},
    {"ScaleNegative", Set("[displaydata]", 2, "0,4,-5"),
     [](const DataModel& m) { EXPECT_EQ(m.Disp.GraphSet[1].ScalePerDiv, -5); }},
    {"MarkerPoint10002", Set("[markers]", 4, "10002"),
     [](const DataModel& m) { EXPECT_EQ(m.Mark.MarkerSettings[1].Point, 10002); }},
    {"ColourNone", Set("[display]", 2, "-5"), [](const DataModel& m) { EXPECT_EQ(m.Col.ColGraphBack, -5); }},
    // No saved point: the saved terms' lines after it are passed over up to "[calkit]".
    {"SavedNumPointsNegative", Set("[interpolation]", 2, "1,2,-1,3"),
     [](const DataModel& m) { EXPECT_EQ(m.Terms.SavedNumPoints, -1); }},
};

INSTANTIATE_TEST_SUITE_P(Files, CalFileValueTaken, ::testing::ValuesIn(kTaken),
                         [](const auto& info) { return std::string(info.param.name); });

// The file's data arrive with the file's plan: they are that plan's, whatever plan the last sweep
// ran on, and no longer once another plan is applied.
TEST(CalFileRead, DataReadAreTheFilesPlans) {
    CalFileSession a;
    FillCarriedState(a, 3, 3, false);
    const std::string cal = WriteCalFile(a.s);
    CalFileSession b;
    for (auto& o : b.m().Meas.Origin) o = TraceOrigin::Of(b.m().Plan); // a sweep on the default plan
    ASSERT_EQ(ReadCalFile(b.s, cal), CalReadResult::Loaded) << LastMessage(b);
    EXPECT_TRUE(MeasuredOnPlanInForce(b.m()));
    b.m().Plan.StartFreq += 1e6;
    EXPECT_FALSE(MeasuredOnPlanInForce(b.m()));

    // Written then (the program writes its start-up file as it ends), the file carries no
    // measurement rather than the other plan's as its own.
    CalFileSession c;
    ASSERT_EQ(ReadCalFile(c.s, WriteCalFile(b.s)), CalReadResult::Loaded) << LastMessage(c);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c.m().Meas.S11[k], cdouble(0.000001, 0)) << k;
        EXPECT_EQ(c.m().Meas.S22[k], cdouble(0.000001, 0)) << k;
        EXPECT_EQ(c.m().Meas.S21[k], cdouble(0, 0)) << k;
        EXPECT_EQ(c.m().Meas.S12[k], cdouble(0, 0)) << k;
    }
    EXPECT_EQ(c.m().Terms.ED[2], b.m().Terms.ED[2]) << "the calibration as it was";
}

// Trace by trace: an S11 sweep on a new plan under a one-port calibration leaves S21, S12 and S22
// of the plan before, which the file carries as no measurement; the S11 it measured it carries.
TEST(CalFileRead, OnlyTracesOfThePlanInForceAreWrittenAsMeasured) {
    SweepRig r;
    r.s().InitGlobals(); // every value a file carries
    r.m().Enh.NumAverages = 1;
    r.vi.Dut = sim::MismatchedAttenuator(6);
    r.m().Cal.CalOn = r.m().Cal.FullCalOn = true;
    r.Plan(11, 1e9, 100e6);
    r.Box(WithoutSwitchTerms(sim::DefaultErrorModel()));
    RunSweep(r, "A", ProcessAllData, r.m().Run.PointIndex2);
    r.m().Cal.FullCalOn = false;
    r.m().Cal.S11CalOn = true;
    r.Plan(11, 3e9, 200e6);
    r.Box(WithoutSwitchTerms(sim::DefaultErrorModel()));
    RunSweep(r, "F", ProcessS11Data, r.m().Run.PointIndex);
    CalFileSession c;
    ASSERT_EQ(ReadCalFile(c.s, WriteCalFile(r.s())), CalReadResult::Loaded) << LastMessage(c);
    for (int k : {0, 10}) {
        EXPECT_NEAR(std::abs(c.m().Meas.S11[k] - r.m().Meas.S11[k]), 0, 1e-6) << k;
        EXPECT_EQ(c.m().Meas.S21[k], cdouble(0, 0)) << k;
        EXPECT_EQ(c.m().Meas.S12[k], cdouble(0, 0)) << k;
        EXPECT_EQ(c.m().Meas.S22[k], cdouble(0.000001, 0)) << k;
    }
}

// A plan the refresh after the load cannot take is refused whole (the early report, as the file
// holds no "[display]"): one point leaves it no time step; no points would put in force a
// calibration over none, and a step of 0 would sweep every point at the start frequency.
TEST(CalFileRead, PlanOfFewerThanTwoPointsOrNoStepIsRefused) {
    const struct {
        const char *plan, *why;
    } cases[] = {
        {"1,1000000,1,300000,6000000000,1", "Division by zero"},
        {"0,1000000,1,300000,6000000000,1", "no sweep points"},
        {"-3,1000000,1,300000,6000000000,1", "no sweep points"},
        {"51,1000000,1,300000,6000000000,0", "no frequency step"},
    };
    for (const auto& c : cases) {
        CalFileSession b;
        const std::string file = "\"calfile04\"\r\n\"[sweepplan]\"\r\n" + std::string(c.plan) +
                                 "\r\n\"False\"\r\n\"EOF\"\r\n";
        const std::string before = WriteCalFile(b.s);
        EXPECT_EQ(ReadCalFile(b.s, file), CalReadResult::Failed) << c.plan;
        EXPECT_EQ(LastMessage(b), std::string(kEarly) + c.why + ")");
        EXPECT_EQ(WriteCalFile(b.s), before) << c.plan;
    }
}

// The one-graph layout has 12 divisions, so a drag can leave the reference on line 11; the
// file saved at Exit must then load whole at the next start-up.
TEST(CalFileRead, ReferenceOnTheLastLineOfTheTwelveDivisionLayoutLoads) {
    CalFileSession a;
    FillCarriedState(a, 2, 3, false);
    a.m().Disp.GraphSet[2].RefPos = 11;
    CalFileSession b;
    ASSERT_EQ(ReadCalFile(b.s, WriteCalFile(a.s)), CalReadResult::Loaded);
    EXPECT_TRUE(b.dialogs.shown.empty());
    EXPECT_EQ(b.m().Disp.GraphSet[2].RefPos, 11);
    // What the file holds after the display data arrived too.
    EXPECT_EQ(b.m().Mark.MarkerSettings[8].Point, a.m().Mark.MarkerSettings[8].Point);
    EXPECT_EQ(b.m().Col.LabelHistory, a.m().Col.LabelHistory);
    const cdouble saved = a.m().Terms.SavedTerms[kELRev][2];
    EXPECT_LT(std::abs(b.m().Terms.SavedTerms[kELRev][2] - saved), 1e-13 * std::abs(saved));
    EXPECT_EQ(b.m().P2.KitName, a.m().P2.KitName);
}

// A file that fails anywhere is not taken at all: the model and every window control the reader
// sets stay as they were, whichever report the failure gets.
TEST(CalFileRead, FailureLeavesTheModelAndEveryControlAsTheyWere) {
    struct {
        const char* name;
        Mutation change;
        const char* report;
    } cases[] = {
        {"cut inside the error terms", Cut("[errorterms]", 101), kEarly},
        {"cut before the error terms", Cut("[errorterms]", 0), kEarly},
        {"cut before the kits", Cut("[calkit]", 0), kLate},
        {"text for the kaiser order", Set("[TDR]", 4, "\"wide\""), kEarly},
        {"cut after the label text", Cut("[display]", 10), kLate},
        {"cut inside the kits", Cut("[calkit]", 50), kLate},
        // Whole files whose values the refresh after the read cannot take: the lists hold no
        // such bandwidth or channel.
        {"bandwidth index 11", Set("[enhancement]", 1, "11"), kLate},
        {"bandwidth index -3", Set("[enhancement]", 1, "-3"), kLate},
        {"active channel 0", Set("[display]", 1, "0"), kLate},
        {"active channel 5", Set("[display]", 1, "5"), kLate},
    };
    CalFileSession a;
    FillCarriedState(a, 201, 3, false);
    const auto lines = SplitLines(WriteCalFile(a.s));
    for (const auto& c : cases) {
        auto cut = lines;
        c.change(cut);
        CalFileSession b;
        auto& m = b.m();
        m.Plan.NumPoints = 101;
        m.Cal.CalOn = m.Cal.S21CalOn = true;
        for (int k = 0; k < 101; ++k) m.Terms.ED[k] = {0.5, -0.001 * k};
        b.shell.labelList = {"kept"};
        b.calWindow.calKitChecks = {{3, 0}, {4, 1}};
        const std::string calBefore = WriteCalFile(b.s), staBefore = WriteStatusFile(b.s);
        EXPECT_EQ(ReadCalFile(b.s, JoinLines(cut)), CalReadResult::Failed) << c.name;
        EXPECT_EQ(LastMessage(b).rfind(c.report, 0), 0u) << c.name << ": " << LastMessage(b);
        EXPECT_EQ(WriteCalFile(b.s), calBefore) << c.name;
        EXPECT_EQ(WriteStatusFile(b.s), staBefore) << c.name;
        EXPECT_EQ(m.Terms.ED[100], cdouble(0.5, -0.1)) << c.name;
        EXPECT_FALSE(b.shell.smoothOn) << c.name;
        EXPECT_EQ(b.shell.labelList, std::vector<std::string>{"kept"}) << c.name;
        EXPECT_EQ(b.settings.displayValuesCheck, 0) << c.name;
        EXPECT_EQ(b.calWindow.calKitChecks, (std::map<int, int>{{3, 0}, {4, 1}})) << c.name;
        EXPECT_EQ(b.shell.calLoadRefreshes, 0) << c.name;
    }
}

// A file cut short at a line end reads like a whole one up to there. Whole is: closed by "EOF"
// after its last section.
TEST(CalFileRead, AFileThatEndsBeforeItsEOFIsRefused) {
    CalFileSession a;
    FillCarriedState(a, 3, 2, false);
    // Short/Open data on both ports: the "EOF" stands after "[calkit]" on its own.
    for (CalKitPort* k : {&a.m().P1, &a.m().P2}) k->ShortOpenAvail = k->ShortOpenOn = true;
    const auto cal = SplitLines(WriteCalFile(a.s));
    const auto sta = SplitLines(WriteStatusFile(a.s));
    auto upTo = [](const std::vector<std::string>& lines, const std::string& keyword) {
        const int at = KeywordLine(lines, keyword);
        return JoinLines(std::vector<std::string>(lines.begin(), lines.begin() + at));
    };
    const std::string early = std::string(kEarly) + "end of file reached before ";
    const struct {
        const char* name;
        std::string text, report;
    } cases[] = {
        {"calibration cut before its error terms", upTo(cal, "[errorterms]"), early + "EOF)"},
        {"calibration cut before its display data", upTo(cal, "[displaydata]"), early + "EOF)"},
        {"calibration cut before its kits", upTo(cal, "[calkit]"), kLate},
        {"calibration cut before EOF", upTo(cal, "EOF"), kLate},
        {"status cut before its display", upTo(sta, "[display]"), early + "EOF)"},
        {"status cut before EOF", upTo(sta, "EOF"), kLate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalFileSession b;
        b.m().Plan.NumPoints = 3;
        const std::string before = WriteCalFile(b.s);
        EXPECT_EQ(ReadCalFile(b.s, c.text), CalReadResult::Failed);
        ASSERT_EQ(b.dialogs.shown.size(), 1u);
        EXPECT_EQ(b.dialogs.shown[0].text, c.report);
        EXPECT_EQ(WriteCalFile(b.s), before);
        EXPECT_EQ(b.shell.calLoadRefreshes, 0);
    }
    // A whole file without error terms loads, whatever its flags: the terms stay as they were.
    for (const bool on : {false, true}) {
        CalFileSession d;
        d.m().Terms.ED[0] = {0.5, 0.25};
        std::string flags = "\"calfile04\"\r\n\"[calibration]\"\r\n";
        for (int i = 0; i < 6; ++i) flags += on && i < 2 ? "\"True\"\r\n" : "\"False\"\r\n";
        EXPECT_EQ(ReadCalFile(d.s, flags + "\"EOF\"\r\n"), CalReadResult::Loaded) << LastMessage(d);
        EXPECT_EQ(d.m().Cal.S11CalOn, on);
        EXPECT_EQ(d.m().Terms.ED[0], cdouble(0.5, 0.25));
    }
}

// Every whole file written before still loads, in the program and in the library: the stored
// golden files, one of them written by an earlier build with a section of its own between the
// error terms and the display data (passed over as an unknown keyword and its flag), and the
// demonstrations' calibrations that the build generates.
TEST(CalFileRead, EveryWholeFileWrittenBeforeStillLoads) {
    // The demonstrations' calibrations come from a start-up, which writes its log into the
    // documents folder: a scratch one, never the user's.
    TempDocs docs;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(TAMBREL_TEST_DATA) + "/calfile")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".cal" && ext != ".sta") continue;
        std::string text, error;
        ASSERT_TRUE(ReadTextFile(e.path().string(), text, error)) << error;
        files.emplace_back(e.path().filename().string(), text);
    }
    ASSERT_EQ(files.size(), 5u);
    for (int n = 1; n <= 4; ++n)
        files.emplace_back("DefCal" + std::to_string(n) + ".cal", sim::DemoCalText(n));
    for (const auto& [name, text] : files)
        for (Profile p : {Profile::Program, Profile::Library}) {
            const bool status = name.size() > 4 && name.substr(name.size() - 4) == ".sta";
            if (status && p == Profile::Library) continue; // the library takes calibration files only
            TestSession t(p);
            t.s.InitGlobals();
            t.m().Inst.MaxFreq = 6020000000.0;
            t.m().Plan.NumPoints = 2; // a status file's per-point lines follow the plan in force: small.sta's
            EXPECT_EQ(ReadCalFile(t.s, text), CalReadResult::Loaded)
                << name << (p == Profile::Library ? " in the library: " : ": ") << LastMessage(t);
            EXPECT_TRUE(t.dialogs.shown.empty()) << name;
        }
}

// A read that keeps the model as it was in the caller's model reads as one that keeps its own:
// the same model after a whole file, and after a file cut short the model as it was, whatever
// the caller's model held before.
TEST(CalFileRead, TheModelKeptAsideByTheCallerReadsAsTheReadsOwn) {
    CalFileSession a;
    FillCarriedState(a, 2, 3, false);
    const std::string whole = WriteCalFile(a.s);
    const std::string cut = whole.substr(0, whole.rfind("\"EOF\""));
    DataModel aside = a.m(); // left by an earlier read
    for (const auto& [text, result] :
         {std::pair{whole, CalReadResult::Loaded}, std::pair{cut, CalReadResult::Failed}}) {
        CalFileSession own, kept;
        EXPECT_EQ(ReadCalFile(own.s, text), result);
        EXPECT_EQ(ReadCalFile(kept.s, text, nullptr, &aside), result);
        EXPECT_EQ(WriteCalFile(kept.s), WriteCalFile(own.s));
        EXPECT_EQ(WriteStatusFile(kept.s), WriteStatusFile(own.s));
    }
}

TEST(CalFileRead, RefreshFailureGivesThePhasesReport) {
    CalFileSession a;
    FillCarriedState(a, 2, 0, false);
    CalFileSession b;
    b.shell.refreshFailure = "division by zero";
    EXPECT_EQ(ReadCalFile(b.s, WriteCalFile(a.s)), CalReadResult::RefreshFailed);
    EXPECT_EQ(LastMessage(b), kLate);
    // Without a "[display]" section the early report names the failure.
    CalFileSession c;
    c.shell.refreshFailure = "division by zero";
    ReadCalFile(c.s, "\"calfile04\"\r\n\"EOF\"\r\n");
    EXPECT_EQ(LastMessage(c), "Not a Valid Cal File (division by zero)");
}

// ---- The frequency check ----

TEST(CalFileRead, PlanAboveTheInstrumentIsRefusedAndChangesNothing) {
    auto lines = SmallCalLines();
    Set("[sweepplan]", 1, "201,1000,16,300000,8000000000,39998500")(lines);
    CalFileSession b;
    const std::string before = WriteCalFile(b.s);
    EXPECT_EQ(ReadCalFile(b.s, JoinLines(lines)), CalReadResult::NotForInstrument);
    ASSERT_EQ(b.dialogs.shown.size(), 1u);
    EXPECT_EQ(b.dialogs.shown[0].text, "Cal file not for this instrument. No cal file will be read.");
    EXPECT_EQ(b.dialogs.shown[0].title, "");
    EXPECT_EQ(b.dialogs.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(WriteCalFile(b.s), before);
    EXPECT_EQ(b.shell.calLoadRefreshes, 0);

    // A stop frequency of exactly MaxFreq is accepted.
    Set("[sweepplan]", 1, "2,1000,16,300000,6020000000,6019700000")(lines);
    CalFileSession c;
    EXPECT_EQ(ReadCalFile(c.s, JoinLines(lines)), CalReadResult::Loaded) << LastMessage(c);
    EXPECT_EQ(c.m().Plan.StopFreq, 6020000000.0);
    EXPECT_EQ(c.m().Enh.NumAverages, 16);
}

// ---- The reader's own rules ----

// A status file holding only the given sections' lines after its header.
std::string StatusFile(const std::string& body) { return "\"statusfile04\"\r\n" + body + "\"EOF\"\r\n"; }

TEST(CalFileRead, ClampsEffErAndExtraSettle) {
    struct {
        const char *effEr, *settle;
        float effErRead;
        int settleRead;
    } cases[] = {{"0.5", "-5", 1, 0},     {"abc", "300", 1, 255},   {"1000", "12.5", 625, 12},
                 {"4.5mm", "13.5", 4.5, 14}, {"1e39", "0", 625, 0},    {"1e400", "0", 625, 0},
                 {"-1e400", "0", 1, 0}};
    CalFileSession a;
    const auto lines = SplitLines(WriteStatusFile(a.s));
    const int enh = KeywordLine(lines, "[enhancement]");
    for (const auto& c : cases) {
        std::string body;
        for (int i = enh; i < enh + 20; ++i) body += lines[i] + "\r\n";
        body += std::string(c.effEr) + "\r\n\"[extrasynthsettling]\"\r\n" + c.settle + "\r\n";
        CalFileSession b;
        EXPECT_EQ(ReadCalFile(b.s, StatusFile(body)), CalReadResult::Loaded) << LastMessage(b);
        EXPECT_EQ(b.m().Ref.EffEr, c.effErRead) << c.effEr;
        EXPECT_EQ(b.m().Plan.ExtraSettle, c.settleRead) << c.settle;
    }
}

TEST(CalFileRead, SectionsInAnyOrderTwiceOrUnknown) {
    const std::string body = "\"[unknown]\"\r\n1,2\r\n\"[TDR]\"\r\n"
                             "\"[extrasynthsettling]\"\r\n7\r\n\"x\"\r\n\"[extrasynthsettling]\"\r\n9\r\n";
    CalFileSession b;
    // "[TDR]" takes the following keyword as its window text and then fails on a number: the
    // file is not taken.
    EXPECT_EQ(ReadCalFile(b.s, StatusFile(body)), CalReadResult::Failed);
    EXPECT_EQ(b.m().TD.TDWindow, "Rect");
    CalFileSession c;
    EXPECT_EQ(ReadCalFile(c.s, StatusFile("\"[unknown]\"\r\n1,\"[x]\"\r\n\"[extrasynthsettling]\"\r\n7\r\n\"EOF\"\r\n"
                                          "\"[extrasynthsettling]\"\r\n9\r\n")),
              CalReadResult::Loaded);
    EXPECT_EQ(c.m().Plan.ExtraSettle, 9); // read twice, the later one wins, even after "EOF"
}

// A file whose "[display]" ends after ShowAxisValues, as older files do.
std::string WithoutTrailingColours(const std::string& text) {
    auto lines = SplitLines(text);
    const int disp = KeywordLine(lines, "[display]");
    lines.erase(lines.begin() + disp + 19, lines.begin() + disp + 22);
    return JoinLines(lines);
}

// The backup in force after a load is the loaded terms with their plan.
void ExpectBackupIsTheLoadedTerms(const DataModel& m) {
    const ErrorTermSet& t = m.Terms;
    EXPECT_EQ(t.SavedNumPoints, m.Plan.NumPoints);
    EXPECT_EQ(t.SavedStartFreq, m.Plan.StartFreq);
    EXPECT_EQ(t.SavedStopFreq, m.Plan.StopFreq);
    EXPECT_EQ(t.SavedStepFreq, m.Plan.StepFreq);
    for (int term = 0; term < kNumTerms; ++term)
        for (int k = 0; k < m.Plan.NumPoints; ++k)
            ASSERT_EQ(t.SavedTerms[term][k], t.Term(term)[k]) << term << " " << k;
}

TEST(CalFileRead, DisplayWithoutTrailingColoursUsesUpTheInterpolationKeyword) {
    CalFileSession a;
    FillCarriedState(a, 5, 3, false);
    // The session's backup before the load belongs to another calibration.
    CalFileSession b;
    FillCarriedState(b, 7, 7, false);
    for (CVec& v : b.m().Terms.SavedTerms) v[0] += cdouble(1, 1);
    EXPECT_EQ(ReadCalFile(b.s, WithoutTrailingColours(WriteCalFile(a.s))), CalReadResult::Loaded) << LastMessage(b);
    // "[interpolation]" is skipped item by item: the backup is taken from the loaded terms.
    ExpectBackupIsTheLoadedTerms(b.m());
    EXPECT_EQ(b.m().P1.KitName, a.m().P1.KitName); // "[calkit]" read normally
    EXPECT_EQ(b.m().Col.ColFormBack, kSystemWindowColour);

    // The library's files have no "[display]"; one without "[interpolation]" is taken alike.
    auto lines = SplitLines(WriteCalFile(a.s));
    const int ip = KeywordLine(lines, "[interpolation]");
    lines.erase(lines.begin() + ip, lines.begin() + KeywordLine(lines, "[calkit]"));
    TestSession lib(Profile::Library);
    lib.s.InitGlobals();
    FillCarriedState(lib, 7, 7, false);
    EXPECT_EQ(ReadCalFile(lib.s, JoinLines(lines)), CalReadResult::Loaded);
    ExpectBackupIsTheLoadedTerms(lib.m());

    // A status file ending so: "EOF" is taken for ColFormBack, then the file ends; nothing of it
    // is taken.
    CalFileSession r;
    r.m().Plan.NumPoints = 5;
    EXPECT_EQ(ReadCalFile(r.s, WithoutTrailingColours(WriteStatusFile(a.s))), CalReadResult::Failed);
    EXPECT_EQ(LastMessage(r), kLate);
    EXPECT_EQ(r.m().Col.ColFormBack, kSystemWindowColour);
    EXPECT_EQ(r.m().Col.ColGraphBack, CalFileSession().m().Col.ColGraphBack);
}

TEST(CalFileRead, ReservedDisplayValueIsASingle) {
    auto lines = SmallCalLines();
    // Channel 1, point 1: eight header lines, then the plotted, memory, limit, smoothed and
    // reserved values.
    const int reserved = KeywordLine(lines, "[displaydata]") + 13;
    lines[reserved] = "0.25";
    lines[reserved + 5] = "-1.5E-07"; // point 2
    CalFileSession b;
    ASSERT_EQ(ReadCalFile(b.s, JoinLines(lines)), CalReadResult::Loaded) << LastMessage(b);
    EXPECT_EQ(b.m().Trace.DispReserved(1, 1), 0.25f);
    EXPECT_EQ(b.m().Trace.DispReserved(1, 2), -1.5e-7f);
    const auto back = SplitLines(WriteCalFile(b.s));
    EXPECT_EQ(back[reserved], "0.25");
    EXPECT_EQ(back[reserved + 5], "-1.5E-07");
}

// The channels' active flags are taken as the file holds them, in the program and in the
// library, however many it marks.
TEST(CalFileRead, ActiveFlagsAsTheFileHoldsThem) {
    const std::array<bool, 4> cases[] = {
        {true, true, true, true}, {false, true, false, true}, {false, false, false, false}};
    for (const Profile profile : {Profile::Program, Profile::Library})
        for (const auto& marked : cases) {
            CalFileSession a;
            FillCarriedState(a, 2, 0, false);
            for (int ch = 1; ch <= 4; ++ch) a.m().Disp.GraphSet[ch].Active = marked[ch - 1];
            TestSession b(profile);
            b.s.InitGlobals();
            b.m().Inst.MaxFreq = 6020000000.0;
            b.m().Disp.GraphSet[4].Active = true; // before the load
            ASSERT_EQ(ReadCalFile(b.s, WriteCalFile(a.s)), CalReadResult::Loaded) << LastMessage(b);
            for (int ch = 1; ch <= 4; ++ch)
                EXPECT_EQ(b.m().Disp.GraphSet[ch].Active, marked[ch - 1])
                    << "channel " << ch << (profile == Profile::Library ? ", library" : "");
        }
}

// "Display values on graph" is ticked by a set flag; a clear flag leaves the box as it was, ticked
// or not, while the setting takes the file's value.
TEST(CalFileRead, AxisValuesFlagTicksTheBoxAndAClearOneLeavesIt) {
    struct Case {
        bool flag;
        int boxBefore, boxAfter;
    } cases[] = {{false, 1, 1}, {false, 0, 0}, {true, 0, 1}, {true, 1, 1}};
    for (const Case& c : cases) {
        CalFileSession a;
        a.m().Disp.ShowAxisValues = c.flag;
        CalFileSession b;
        b.m().Disp.ShowAxisValues = !c.flag;
        b.settings.displayValuesCheck = c.boxBefore;
        ASSERT_EQ(ReadCalFile(b.s, WriteStatusFile(a.s)), CalReadResult::Loaded) << LastMessage(b);
        EXPECT_EQ(b.settings.displayValuesCheck, c.boxAfter) << c.flag << c.boxBefore;
        EXPECT_EQ(b.m().Disp.ShowAxisValues, c.flag);
    }
}

TEST(CalFileRead, SmoothingFlagDrivesTheOption) {
    CalFileSession a;
    a.shell.smoothOn = false;
    CalFileSession b;
    b.shell.smoothOn = true;
    ReadCalFile(b.s, WriteStatusFile(a.s));
    EXPECT_FALSE(b.shell.smoothOn);
    EXPECT_EQ(b.shell.events.back(), "SmoothOnCleared");
}

TEST(CalFileRead, ScaleZeroIsAcceptedForASmithChart) {
    CalFileSession a;
    a.m().Disp.GraphSet[2].Format = "Smith";
    a.m().Disp.GraphSet[2].ScalePerDiv = 0;
    CalFileSession b;
    EXPECT_EQ(ReadCalFile(b.s, WriteStatusFile(a.s)), CalReadResult::Loaded) << LastMessage(b);
    EXPECT_EQ(b.m().Disp.GraphSet[2].ScalePerDiv, 0);
}

// A graph drawn with a scale of 0 would put every point at the height of the one before it: a
// file's 0 leaves the scale in force (the default where that is 0 too, as a Smith chart may hold).
TEST(CalFileRead, AScaleOfZeroLeavesTheScaleInForceOfAGraphThatDrawsOne) {
    struct Row {
        const char* format;
        double inForce, read;
    };
    for (const Row& r : {Row{"\"LogMag\"", 2.5, 2.5}, Row{"\"Polar linear\"", 0, 10}}) {
        SCOPED_TRACE(r.format);
        auto lines = SmallCalLines();
        Set("[displaydata]", 2, "0,4,0")(lines);
        Set("[displaydata]", 4, r.format)(lines);
        CalFileSession b;
        b.m().Disp.GraphSet[1].ScalePerDiv = r.inForce;
        EXPECT_EQ(ReadCalFile(b.s, JoinLines(lines)), CalReadResult::Loaded) << LastMessage(b);
        EXPECT_EQ(b.m().Disp.GraphSet[1].ScalePerDiv, r.read);
        EXPECT_EQ(b.m().Disp.GraphSet[1].RefPos, 4) << "the rest of the line as read";
    }
}

// The "[calkit]" section of a file with both ports' Short/Open blocks, then changed.
std::vector<std::string> ShortOpenFile(float shortPhaseStepDeg) {
    CalFileSession a;
    FillCarriedState(a, 2, 0, false);
    for (CalKitPort* k : {&a.m().P1, &a.m().P2}) {
        k->ShortOpenAvail = k->ShortOpenOn = true;
        for (int row = 0; row < kKitRows; ++row) {
            const float hz = static_cast<float>(300000.0 + row * 30e6);
            const double deg = -row * shortPhaseStepDeg * 3.14159265358979 / 180;
            k->ShortData[row] = {hz, static_cast<float>(std::cos(deg)), static_cast<float>(std::sin(deg))};
            k->OpenData[row] = k->ShortData[row];
        }
    }
    return SplitLines(WriteCalFile(a.s));
}

TEST(CalFileRead, ShortOpenDataGiveTheOffsets) {
    const auto lines = ShortOpenFile(1.44f);
    CalFileSession b;
    ASSERT_EQ(ReadCalFile(b.s, JoinLines(lines)), CalReadResult::Loaded) << LastMessage(b);
    for (const CalKitPort* k : {&b.m().P1, &b.m().P2}) {
        EXPECT_NEAR(k->ShortOffset, 0.02, 1e-4);
        EXPECT_NEAR(k->OpenOffset, 0.02, 1e-4);
        EXPECT_EQ(k->ShortLoss, 0);
        EXPECT_EQ(k->ShortL, 0);
        EXPECT_EQ(k->OpenLoss, 0);
        EXPECT_EQ(k->OpenC, (std::array<double, 4>{}));
        EXPECT_TRUE(k->ShortOpenOn);
        EXPECT_EQ(k->ShortData[0][0], 300000.0f); // "0.3" MHz held in Hz
    }
    EXPECT_EQ(b.calWindow.calKitChecks, (std::map<int, int>{{3, 1}, {4, 1}, {5, 1}}));

    // A phase step of -359 degrees counts as +1 degree.
    const auto wrap = ShortOpenFile(-359.0f);
    CalFileSession c;
    ReadCalFile(c.s, JoinLines(wrap));
    EXPECT_NEAR(c.m().P1.ShortOffset, 0.02 / 1.44, 1e-4);
}

// The offsets come from the rows as the file gives them, to every digit a single holds: rows 200
// and 201 of port 1's short that differ only beyond the 7 digits a written file keeps give a
// phase step of one single's step, not none. Written again, the rows read as equal.
TEST(CalFileRead, OffsetsComeFromTheShortOpenRowsAsGiven) {
    auto lines = ShortOpenFile(1.44f);
    const int flag = KeywordLine(lines, "[calkit]") + 620; // the flag of port 1's block
    ASSERT_EQ(lines[flag], "\"True\"");
    lines[flag + 200] = "5970.3,0.30000004,0.6";
    lines[flag + 201] = "6000.3,0.3,0.6";
    CalFileSession b;
    ASSERT_EQ(ReadCalFile(b.s, JoinLines(lines)), CalReadResult::Loaded) << LastMessage(b);
    EXPECT_LT(b.m().P1.ShortOffset, -1e-7f);
    EXPECT_GT(b.m().P1.ShortOffset, -1.1e-7f);
    const auto written = SplitLines(WriteCalFile(b.s));
    EXPECT_EQ(written[flag + 200].substr(written[flag + 200].find(',')), ",0.3,0.6");
    CalFileSession again;
    ASSERT_EQ(ReadCalFile(again.s, JoinLines(written)), CalReadResult::Loaded) << LastMessage(again);
    EXPECT_EQ(again.m().P1.ShortOffset, 0);
}

TEST(CalFileRead, CalkitEndingAfterEnhIsoKeepsPortTwosShortOpenState) {
    auto lines = ShortOpenFile(1.0f);
    lines.resize(KeywordLine(lines, "[calkit]") + 620);
    lines.push_back("\"EOF\"");
    CalFileSession b;
    b.m().P1.ShortOpenAvail = b.m().P1.ShortOpenOn = true;
    b.m().P2.ShortOpenAvail = b.m().P2.ShortOpenOn = true;
    b.calWindow.calKitChecks[5] = 1;
    ASSERT_EQ(ReadCalFile(b.s, JoinLines(lines)), CalReadResult::Loaded) << LastMessage(b);
    EXPECT_FALSE(b.m().P1.ShortOpenOn);
    EXPECT_FALSE(b.m().P1.ShortOpenAvail);
    EXPECT_EQ(b.calWindow.calKitChecks[4], 0);
    EXPECT_TRUE(b.m().P2.ShortOpenOn);
    EXPECT_TRUE(b.m().P2.ShortOpenAvail);
    EXPECT_EQ(b.calWindow.calKitChecks[5], 1);
}

TEST(CalFileRead, EqualKitFrequenciesInShortOpenDataFail) {
    auto lines = ShortOpenFile(1.0f);
    const int k = KeywordLine(lines, "[calkit]");
    lines[k + 620 + 201] = "5970.3,0.5,0.5"; // short row 201 at the frequency of row 200
    CalFileSession b;
    EXPECT_EQ(ReadCalFile(b.s, JoinLines(lines)), CalReadResult::Failed);
    EXPECT_EQ(LastMessage(b), kLate);
    EXPECT_EQ(CalFileValueOutOfRange(b.m()), "");
}

} // namespace
} // namespace tam::test
