// Sweep plan and CW mode: checks, the upload, and a calibration in force kept, re-gridded or
// restored.

#include <filesystem>
#include <fstream>

#include "lib_rig.h"
#include "model/textfmt.h"
#include "platform/docs_folder.h"
#include "sim/plan_decoder.h"
#include "testsupport/files.h"

namespace tam::test {
namespace {

TEST(LibraryPlan, ChecksInOrderAtTheirBoundaries) {
    struct Case {
        const char* what;
        Variant start, step, points, level, bw;
        bool ok;
    } cases[] = {
        {"default plan", V(0.3), V(59.997), V(101), V(0), V(140000), true},
        {"start at the floor", V(0.3), V(1), V(11), V(0), V(10000), true},
        {"start below", V(0.299), V(1), V(11), V(0), V(10000), false},
        {"stop at the ceiling", V(10), V(6000.0 / 100), V(101), V(0), V(10000), true},
        {"stop above", V(10.001), V(6000.0 / 100), V(101), V(0), V(10000), false},
        {"one point", V(100), V(1), V(1), V(0), V(10000), false},
        {"10001 points", V(100), V(0.1), V(10001), V(0), V(10000), true},
        {"overflowing count", V(100), V(0.1), V(40000), V(0), V(10000), false},
        {"5 Hz step", V(100), V(0.000005), V(11), V(0), V(10000), false},
        {"20 Hz step", V(100), V(0.00002), V(11), V(0), V(10000), true},
        {"+6 dBm", V(100), V(1), V(11), V(6), V(10000), true},
        {"+6.5 dBm", V(100), V(1), V(11), V(6.5), V(10000), false},
        {"-20 dBm", V(100), V(1), V(11), V(-20), V(10000), true},
        {"bandwidth between table values", V(100), V(1), V(11), V(0), V(20000), false},
        {"bandwidth 9 Hz", V(100), V(1), V(11), V(0), V(9), false},
        {"bandwidth 150 kHz", V(100), V(1), V(11), V(0), V(150000), false},
        {"bandwidth 10 Hz", V(100), V(1), V(11), V(0), V(10), true},
        {"text that is no number", V("abc"), V(1), V(11), V(0), V(10000), false},
        {"number as text", V("100"), V("1"), V("11"), V("0"), V("10000"), true},
        // The stop takes the count as given; the count itself is rounded.
        {"stop of 11.4 points above the ceiling", V(5000), V(100), V(11.4), V(0), V(10000), false},
        // 1.6 points give a stop of 5900 MHz but play two points, the second at 6500 MHz.
        {"second of 1.6 points played above the ceiling", V(5000), V(1500), V(1.6), V(0), V(10000), false},
    };
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    for (auto& c : cases) {
        r.m().Plan.NumPoints = 7;
        const std::string a =
            r.t.SetFreqPlan(c.start.get(), c.step.get(), c.points.get(), c.level.get(), c.bw.get());
        EXPECT_EQ(a, c.ok ? "OK" : "Error (invalid value)") << c.what;
        if (!c.ok) {
            EXPECT_EQ(r.m().Plan.NumPoints, 7) << c.what << ": a refused plan stores nothing";
        }
    }
    // A bandwidth in range but not in the table would not be set: refused, with the plan and the
    // bandwidth in force as they were and nothing sent (it answered "OK" with 10 kHz in force).
    ASSERT_EQ(r.Plan(100, 1, 11, 0, 10000), "OK");
    ASSERT_EQ(r.m().Enh.BWIndex, 4);
    for (int bw : {20000, 100000, 11, 139999}) {
        r.vi.ClearTranscript();
        EXPECT_EQ(r.Plan(200, 2, 21, 0, bw), "Error (invalid value)") << bw;
        EXPECT_EQ(r.m().Enh.BWIndex, 4) << bw;
        EXPECT_EQ(r.vi.settings.BWIndex, 4) << bw;
        EXPECT_EQ(r.m().Plan.StartFreq, 100e6) << bw;
        EXPECT_TRUE(r.vi.Commands().empty()) << bw;
    }
    // 10.4 points from 100 MHz in 10 MHz steps: ten points, the stop at 194 MHz.
    ASSERT_EQ(r.t.SetFreqPlan(V(100).get(), V(10).get(), V(10.4).get(), V(0).get(), V(10000).get()), "OK");
    EXPECT_EQ(r.m().Plan.NumPoints, 10);
    EXPECT_NEAR(r.m().Plan.StopFreq, 194e6, 1e-3);
    EXPECT_EQ(r.m().Plan.StepFreq, 10e6);
}

TEST(LibraryPlan, UploadSendsThePlanAndRecordsIt) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    r.vi.ClearTranscript();
    ASSERT_EQ(r.Plan(0.3, 59.997, 101, 0, 1000), "OK");
    EXPECT_TRUE(r.m().Plan.SweepSet);
    EXPECT_EQ(r.m().Enh.BWIndex, 6);
    EXPECT_EQ(r.vi.settings.BWIndex, 6);
    EXPECT_DOUBLE_EQ(r.m().Plan.StopFreq, 6e9);
    // The instrument holds the plan: one segment, then a record per point.
    int records = 0;
    for (const auto& c : r.vi.Commands()) records += c[0] == 'B';
    EXPECT_EQ(records, 101);
    ASSERT_EQ(r.vi.Plan.size(), 101u);
    EXPECT_NEAR(r.vi.Plan.front().Freq, 300000, 1);
    EXPECT_NEAR(r.vi.Plan.back().Freq, 6e9, 1);
    EXPECT_EQ(r.st.CalWindow().c.Text6.Text, "0.0");
    // One record in the documents folder, in print zones.
    std::ifstream f(DocsPath("XYZ.dat"), std::ios::binary);
    std::string line;
    std::getline(f, line);
    // Items in 14-column print zones: the second starts at column 29, the third at column 57.
    std::string want = "Sweeppoints = 101 ";
    want.resize(28, ' ');
    want += "  Start freq= 300000 ";
    want.resize(56, ' ');
    want += "  Stepfreq= 59997000 \r";
    EXPECT_EQ(line, want);
}

// The calibration window's "Apply" in the library: no time-domain display check, the library's
// upload with its record, and the bandwidth index in force sent again without the version question.
TEST(LibraryPlan, WindowApplyUploadsAsTheLibraryDoes) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    ASSERT_EQ(r.Plan(0.3, 59.997, 101, 0, 1000), "OK"); // bandwidth index 6
    std::filesystem::remove(DocsPath("XYZ.dat"));
    r.m().Disp.GraphSet[2].Format = "TD";
    r.m().Enh.BWIndexReq = 3;
    CalWindowEngine& w = r.st.CalWindow();
    w.c.Text1.Text = "100";
    w.c.Text2.Text = "200";
    w.c.PntsComboIndex = 0; // "51"
    r.vi.ClearTranscript();
    r.host().shown.clear();
    w.Command1_Click();
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_EQ(r.m().Plan.NumPoints, 51);
    EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, 100e6);
    ASSERT_EQ(r.vi.Plan.size(), 51u);
    EXPECT_EQ(r.vi.settings.BWIndex, 6);
    for (const auto& c : r.vi.Commands()) EXPECT_NE(c, sim::Bytes{'V'}) << "no version question";
    std::ifstream f(DocsPath("XYZ.dat"), std::ios::binary);
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line.rfind("Sweeppoints = 51 ", 0), 0u) << line;
}

// The hidden calibration window comes into being at its first use, a write of its level box
// included, and keeps what that write put there.
TEST(LibraryPlan, LevelBoxWriteLoadsTheHiddenWindow) {
    LibRig r;
    r.st.s().calWindow().SetText6("-5.0");
    const CalWindowEngine& w = r.st.CalWindow();
    EXPECT_EQ(&r.st.s().calWindow(), &w);
    EXPECT_EQ(w.c.Text6.Text, "-5.0");
    ASSERT_EQ(r.t.FND(), 42);
    ASSERT_EQ(r.Plan(100, 10, 51, -2.5), "OK");
    EXPECT_EQ(w.c.Text6.Text, "-2.5");
}

// The upload record is appended whole or not at all, and one that cannot be written is a file
// error of the upload, met as an error handler meets it: Tambrex.SetFreqPlan answers "Error
// (invalid value)", Tambrex.SetCWmode fails as an automation error (Path/File access error) with
// the reason. The plan is in the instrument all the same and SweepSet stays as it was, set or not.
// Records that the file size limit leaves no room for, and a documents folder that cannot be made
// (a file stands in its place).
TEST(LibraryPlan, ARecordThatCannotBeWrittenFailsTheUploadAsAFileError) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    // Records before, the last one finished (after an unfinished line a record starts on a new one).
    const std::string record = DocsPath("XYZ.dat"), before = std::string(4088, 'x') + "\r\n",
                      blocker = r.docs.path() + "file";
    test::Spit(record, before);
    test::Spit(blocker, "x");
    const auto cw = [&] { return r.t.SetCWmode(V(1000).get(), V(11).get(), V(0).get(), V(2).get()); };
    for (const bool wasSet : {false, true}) {
        SCOPED_TRACE(wasSet ? "a plan set before" : "no plan set before");
        ASSERT_EQ(r.m().Plan.SweepSet, wasSet);
        {
            test::FileSizeLimit limit(4096);
            EXPECT_EQ(r.Plan(100, 10, 51 + 2 * wasSet), "Error (invalid value)");
            EXPECT_EQ(r.vi.Plan.size(), 51u + 2 * wasSet);
            EXPECT_EQ(r.m().Plan.SweepSet, wasSet);
            try {
                cw();
                ADD_FAILURE() << "SetCWmode answered";
            } catch (const com::RunTimeError& e) {
                EXPECT_EQ(e.number(), 75);
                EXPECT_STREQ(e.what(), (record + ": File too large").c_str());
            }
            EXPECT_EQ(r.m().Plan.SweepSet, wasSet);
        }
        EXPECT_EQ(test::Slurp(record), before);
        setenv("TAMBREL_DOCS_DIR", (blocker + "/docs").c_str(), 1);
        EXPECT_EQ(r.Plan(100, 10, 51), "Error (invalid value)");
        EXPECT_THROW(cw(), com::RunTimeError);
        EXPECT_EQ(r.m().Plan.SweepSet, wasSet);
        setenv("TAMBREL_DOCS_DIR", r.docs.path().c_str(), 1);
        ASSERT_EQ(r.Plan(100, 10, 51), "OK");
        EXPECT_TRUE(r.m().Plan.SweepSet);
        ASSERT_EQ(test::Slurp(record).substr(0, before.size()), before);
        EXPECT_EQ(test::Slurp(record).find("Sweeppoints = 51 "), before.size());
        test::Spit(record, before);
    }
}

// A CW upload whose record cannot be written leaves the plan in force as it was, to be loaded again
// before the next measurement: it was left with the CW points but without CW mode, measured with
// the terms of the plan before.
TEST(LibraryPlan, ACWUploadThatFailsLeavesThePlanInForce) {
    LibRig r;
    r.MeasureS21(sim::Attenuator(6));
    const std::string plan = r.t.GetInfo("FREQPLAN");
    test::Spit(DocsPath("XYZ.dat"), std::string(4088, 'x') + "\r\n");
    {
        test::FileSizeLimit limit(4096);
        EXPECT_THROW(r.t.SetCWmode(V(300).get(), V(11).get(), V(0).get(), V(2).get()), com::RunTimeError);
    }
    EXPECT_EQ(r.t.GetInfo("FREQPLAN"), plan);
    EXPECT_EQ(r.t.GetInfo("CWMODE"), "False");
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    ASSERT_EQ(Split(r.GetData("S21", "REAL", 26))[0], "350000000");
    EXPECT_NEAR(std::stod(Split(r.GetData("S21", "LOGMAG", 51))[1]), -6, 0.1);
    EXPECT_NEAR(r.vi.Plan.back().Freq, 600e6, 1);
}

// A silent instrument does not hold the plan: the plan operations say so and nothing may be
// measured against the plan.
TEST(LibraryPlan, SilentInstrumentTakesNoPlan) {
    LibRig r;
    r.Open();
    r.CalibrateS21();
    r.vi.Silent = true;
    EXPECT_EQ(r.Plan(100, 10, 51), "No Response");
    EXPECT_FALSE(r.m().Plan.SweepSet);
    EXPECT_EQ(r.t.SetCWmode(V(300).get(), V(11).get(), V(0).get(), V(2).get()).get().vt, TL_VT_BSTR);
    EXPECT_EQ(com::VarText(r.t.SetCWmode(V(300).get(), V(11).get(), V(0).get(), V(2).get()).get()),
              "No Response");
    EXPECT_FALSE(r.m().Plan.CWMode);
    EXPECT_EQ(r.t.Measure(V("S21").get()), "No sweep set");
    r.vi.Silent = false;
    EXPECT_EQ(r.Plan(100, 10, 51), "OK");
    EXPECT_EQ(r.t.Measure(V("S21").get()), "OK");
}

TEST(LibraryPlan, CWModeToASilentInstrumentLeavesThePlanInForce) {
    LibRig r;
    r.Open(100, 10, 51);
    r.CalibrateS21();
    const std::string plan = r.t.GetInfo("FREQPLAN");
    r.vi.Silent = true;
    EXPECT_EQ(com::VarText(r.t.SetCWmode(V(300).get(), V(11).get(), V(-5).get(), V(2).get()).get()),
              "No Response");
    EXPECT_EQ(r.t.GetInfo("FREQPLAN"), plan);
    EXPECT_EQ(r.t.GetInfo("INTERPOL"), "No"); // the terms as they were
    EXPECT_FALSE(r.m().Plan.CWMode);
    EXPECT_TRUE(r.m().Plan.SweepSet);
    r.vi.Silent = false;
    r.vi.Dut = sim::Attenuator(6);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_EQ(r.GetData("S21", "REAL", 26).substr(0, 9), "350000000");
    EXPECT_NEAR(std::stod(Split(r.GetData("S21", "LOGMAG", 51))[1]), -6, 0.1);
}

TEST(LibraryPlan, CalibrationKeptRegriddedOrRestored) {
    LibRig r;
    r.Open(100, 18, 51); // 100 MHz to 1 GHz
    r.CalibrateS21();
    struct Case {
        const char* what;
        double start, step;
        int points;
        int bw;
        bool keep;
        const char* box;
        double startAfter;
    } cases[] = {
        // A bandwidth that is in no table is not even looked at while calibrated.
        {"inside: re-gridded", 200, 7, 101, 20000, true, nullptr, 200e6},
        {"its own plan: restored", 100, 18, 51, 1000, false, nullptr, 100e6},
        {"start below: notice and its plan", 50, 10, 51, 1000, false,
         "Start frequency outside existing calibration span. Calibration values will be restored", 100e6},
        {"stop above: notice and its plan", 200, 20, 51, 1000, false,
         "Stop frequency outside existing calibration span. Calibration values will be restored", 100e6},
    };
    for (const auto& c : cases) {
        r.host().shown.clear();
        EXPECT_EQ(r.Plan(c.start, c.step, c.points, 0, c.bw), "OK") << c.what;
        EXPECT_EQ(r.m().Cal.KeepCal, c.keep) << c.what;
        EXPECT_EQ(r.t.GetInfo("INTERPOL"), c.keep ? "Yes" : "No") << c.what;
        EXPECT_DOUBLE_EQ(r.m().Plan.StartFreq, c.startAfter) << c.what;
        EXPECT_EQ(r.m().Enh.BWIndex, 4) << c.what << ": the bandwidth stays while calibrated";
        const auto boxes = r.Boxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0], c.box);
            EXPECT_EQ(r.st.CalWindow().c.Text1.Text, "100.0000");
            EXPECT_EQ(r.st.CalWindow().c.Text2.Text, "1000.0000");
            EXPECT_EQ(r.st.CalWindow().c.Text3.Text, "18.0000");
            EXPECT_EQ(r.m().Plan.NumPoints, 51);
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
    }
}

// A count rounded up plays a point past the stop the count as given makes: 2.6 points from 100 MHz
// in 500 MHz steps stop at 900 MHz but play 1100 MHz, beyond a calibration up to 1 GHz. That point
// brings the notice and the calibration's plan, as a count of 3 does.
TEST(LibraryPlan, ARoundedCountIsJudgedByThePointsItPlays) {
    LibRig r;
    r.Open(100, 18, 51); // 100 MHz to 1 GHz
    r.CalibrateS21();
    for (const double i : {2.6, 3.0}) {
        SCOPED_TRACE(i);
        r.host().shown.clear();
        EXPECT_EQ(r.t.SetFreqPlan(V(100).get(), V(500).get(), V(i).get(), V(0).get(), V(10000).get()), "OK");
        EXPECT_EQ(r.Boxes(), std::vector<std::string>{
                                 "Stop frequency outside existing calibration span. Calibration values will be restored"});
        EXPECT_EQ(r.m().Plan.NumPoints, 51);
        EXPECT_EQ(r.t.GetInfo("INTERPOL"), "No");
        ASSERT_EQ(r.vi.Plan.size(), 51u);
        EXPECT_NEAR(r.vi.Plan.back().Freq, 1e9, 1);
    }
}

// A calibration on 10.5 points stops at 195 MHz but was measured up to 190 MHz: a plan playing
// 195 MHz lies outside it.
TEST(LibraryPlan, ThePointsPlayedAreJudgedByTheLastPointCalibrated) {
    LibRig r;
    r.Open();
    ASSERT_EQ(r.t.SetFreqPlan(V(100).get(), V(10).get(), V(10.5).get(), V(0).get(), V(10000).get()), "OK");
    ASSERT_EQ(r.m().Plan.StopFreq, 195e6);
    r.CalibrateS21();
    r.host().shown.clear();
    EXPECT_EQ(r.Plan(100, 5, 20), "OK");
    EXPECT_EQ(r.Boxes(), std::vector<std::string>{
                             "Stop frequency outside existing calibration span. Calibration values will be restored"});
    EXPECT_EQ(r.m().Plan.NumPoints, 10);
    ASSERT_EQ(r.vi.Plan.size(), 10u);
    EXPECT_NEAR(r.vi.Plan.back().Freq, 190e6, 1);
    // Inside the points calibrated the plan is taken and re-gridded.
    r.host().shown.clear();
    EXPECT_EQ(r.Plan(100, 5, 19), "OK");
    EXPECT_TRUE(r.Boxes().empty());
    EXPECT_EQ(r.m().Plan.NumPoints, 19);
}

// SetFreqPlan leaves the hidden window's plan boxes as they are. An "Apply" in that window with
// the boxes unedited reads what they show, not the plan they were written for: here a file's plan
// at 300.00004 MHz, shown as "300.0000" by its load.
TEST(LibraryPlan, TheWindowsApplyReadsBoxesTheClientsPlanHasLeft) {
    LibRig r;
    r.Open(300.00004, 1, 51);
    const std::string path = r.docs.path() + "/plan.cal";
    ASSERT_EQ(r.t.SaveCal(V(path.c_str()).get()), "OK");
    ASSERT_EQ(r.t.LoadCal(V(path.c_str()).get()), "OK");
    CalWindowEngine& w = r.st.CalWindow();
    ASSERT_EQ(w.c.Text1.Text, "300.0000");
    ASSERT_EQ(w.c.Text2.Text, "350.0000");
    ASSERT_EQ(r.Plan(300.00001, 1, 51), "OK");
    ASSERT_EQ(w.c.Text1.Text, "300.0000");
    w.Command1_Click();
    const SweepPlan& p = r.m().Plan;
    EXPECT_EQ(p.StartFreq, 300e6);
    EXPECT_EQ(p.StopFreq, 350e6);
    EXPECT_EQ(p.NumPoints, 51);
    ASSERT_EQ(r.vi.Plan.size(), 51u);
    EXPECT_NEAR(r.vi.Plan.front().Freq, 300e6, 1.5);
}

// The calibration window's "Centre/Span format" after a client's plan of 100 to 600 MHz shows that
// plan's centre and span (not the 3000.15 and 5999.7 MHz of the open's plan); an Apply with the
// boxes unedited makes the plan shown, and one with only the span edited keeps its centre. (The
// point list, which the client's plan leaves as the window does its boxes, shows the open's 101.)
TEST(LibraryPlan, TheWindowsCentreAndSpanAreTheClientsPlans) {
    const struct Case {
        const char* span; // typed into the span box, or nothing
        double start, stop;
    } cases[] = {{nullptr, 100e6, 600e6}, {"250", 225e6, 475e6}};
    for (const Case& c : cases) {
        LibRig r;
        r.Open(100, 10, 51);
        CalWindowEngine& w = r.st.CalWindow();
        w.Check1_Click(true);
        EXPECT_EQ(w.c.Text1.Text, "350.0000");
        EXPECT_EQ(w.c.Text2.Text, "500.0000");
        if (c.span) w.c.Text2.Text = c.span;
        w.Command1_Click();
        const SweepPlan& p = r.m().Plan;
        EXPECT_EQ(p.StartFreq, c.start) << (c.span ? c.span : "unedited");
        EXPECT_EQ(p.StopFreq, c.stop) << (c.span ? c.span : "unedited");
        EXPECT_EQ(p.NumPoints, 101);
    }
}

// Standards measured on the plan in force stay measured through a plan call that keeps its points
// (another level or bandwidth), and count no longer once the points change.
TEST(LibraryPlan, StepsMeasuredOnThePlansPointsStayMeasured) {
    LibRig r;
    r.Open(100, 10, 51);
    r.vi.Dut = sim::Thru();
    ASSERT_EQ(r.t.MeasCal("S21", "THRU"), "OK");
    ASSERT_EQ(r.Plan(100, 10, 51, -5, 1000), "OK");
    EXPECT_TRUE(r.st.Calibration().ThruDone);
    EXPECT_EQ(r.t.AppCal("S21"), "OK");
    ASSERT_EQ(r.t.MeasCal("S21", "THRU"), "OK");
    ASSERT_EQ(r.Plan(100, 5, 101), "OK");
    EXPECT_FALSE(r.st.Calibration().ThruDone);
}

// Under a calibration CW mode corrects its points with the calibration's terms at its own
// frequency, re-gridded as a plan inside the span is (point k took the terms of the calibration's
// point k, at another frequency, and from point 52 on terms of no point). A frequency whose points
// leave the span is refused with nothing changed.
TEST(LibraryPlan, CWModeUnderACalibrationCorrectsAtItsFrequency) {
    LibRig r;
    r.vi.Errors = sim::DefaultErrorModel();
    r.MeasureS21(sim::Attenuator(6)); // calibrated on 100 MHz to 600 MHz
    auto cw = [&](double mhz, int steps) {
        return com::VarText(r.t.SetCWmode(V(mhz).get(), V(steps).get(), V(0).get(), V(2).get()).get());
    };
    EXPECT_EQ(cw(300, 101), "OK");
    EXPECT_EQ(r.t.GetInfo("INTERPOL"), "Yes");
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    for (int pnt : {1, 51, 101}) {
        EXPECT_NEAR(std::stod(Split(r.GetData("S21", "LOGMAG", pnt))[1]), -6, 0.05) << pnt;
        EXPECT_NEAR(std::stod(Split(r.GetData("S21", "PHASE", pnt))[1]), 0, 0.5) << pnt;
    }
    const std::string plan = r.t.GetInfo("FREQPLAN");
    for (const double mhz : {99.0, 600.5, 8000.0}) EXPECT_EQ(cw(mhz, 101), "Invalid Frq parameter") << mhz;
    EXPECT_EQ(r.t.GetInfo("FREQPLAN"), plan);
    // The calibration's own plan again.
    EXPECT_EQ(r.Plan(100, 10, 51), "OK");
    EXPECT_EQ(r.t.GetInfo("INTERPOL"), "No");
}

TEST(LibraryPlan, CWModeChecksAndPlan) {
    LibRig r;
    r.Open(100, 10, 51);
    struct Case {
        Variant f, i, u, t;
        const char* answer;
    } cases[] = {
        {V(8000), V(101), V(0), V(2), "OK"}, // above MaxFreq but within the CW range
        {V(0.29), V(101), V(0), V(2), "Invalid Frq parameter"},
        {V(8100.1), V(101), V(0), V(2), "Invalid Frq parameter"},
        {V(1000), V(1), V(0), V(2), "Invalid steps parameter"},
        {V(1000), V(101), V(0), V(0.49), "Invalid time parameter"},
        {V(1000), V(101), V(0), V(65.1), "Invalid time parameter"},
        {V(1000), V(101), V(0), V(0.5), "OK"},
        {V(1000), V(101), V(0), V(65), "OK"},
        {V(1000), V(101), V(7), V(2), "Invalid power parameter"},
        {V(1000), V(1), V(7), V(99), "Invalid steps parameter"}, // the first failing one, in the order f, i, T, U
    };
    for (auto& c : cases)
        EXPECT_EQ(com::VarText(r.t.SetCWmode(c.f.get(), c.i.get(), c.u.get(), c.t.get()).get()), c.answer);
    EXPECT_TRUE(r.m().Plan.CWMode);
    EXPECT_DOUBLE_EQ(r.m().Plan.StopFreq, 600e6); // still the swept plan's stop
    EXPECT_EQ(r.t.GetInfo("FREQPLAN"), "1000000000,101,0,65");
    EXPECT_THROW(r.t.SetCWmode(V("abc").get(), V(101).get(), V(0).get(), V(2).get()), com::RunTimeError);
}

} // namespace
} // namespace tam::test
