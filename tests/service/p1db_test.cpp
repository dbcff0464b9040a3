#include <gtest/gtest.h>

#include <QDateTime>

#include "model/textfmt.h"
#include "platform/text_file.h"
#include "service/core/p1db.h"
#include "service_rig.h"

using namespace tam;
using test::ServiceRig;

namespace {

// A cable losing 2 dB per GHz, alone or ahead of a device.
using LevelDevice = std::function<sim::SParams(double, double)>;
LevelDevice Cable(LevelDevice device = nullptr) {
    return [device](double f, double inputDbm) {
        const double loss = 2 * f / 1e9;
        sim::SParams sp{};
        sp.S21 = 1;
        if (device)
            sp = device(f, inputDbm - loss);
        sp.S21 *= std::pow(10.0, -loss / 20);
        return sp;
    };
}

struct P1dBRig : ServiceRig {
    explicit P1dBRig(Profile p = Profile::Program) : ServiceRig(p) {
        ReceiverScaleTable();
        LoadPlan(1e9, 2e9, 11);
        test = std::make_unique<P1dBTest>(s(), w);
        test->now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
    }
    // Calibrated through a cable, at 1500 MHz or over the plan.
    bool CalibratedThroughCable(bool overPlan) {
        test->c.Check1 = overPlan;
        test->c.Text1 = "1500";
        OnBox("Connect through (exclude DUT and IN/OUT attenuators)", [this] { vi.LevelDut = Cable(); });
        test->CalibrateClick();
        return test->CalDone;
    }
    // Through calibration, then the amplifier plugged in when "Connect DUT" shows.
    void CalibrateThenConnect(std::function<sim::SParams(double, double)> dut) {
        test->CalibrateClick();
        OnBox("Connect DUT", [this, dut] { vi.LevelDut = dut; });
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string p = docs.path() + "/" + name;
        EXPECT_TRUE(SaveTextFile(p, text).error.empty());
        return p;
    }
    // An attenuation file of the plan's points with these magnitudes.
    std::string AttFile(const std::string& name, std::vector<double> mags) {
        std::string text;
        for (size_t i = 0; i < mags.size(); ++i)
            text += NumText(1000 + 100.0 * static_cast<double>(i)) + "," + NumText(mags[i]) + ",0\r\n";
        return Write(name, text);
    }
    test::TempDocs docs;
    std::unique_ptr<P1dBTest> test;
};

double Val(const std::string& t) {
    return LeadingNumber(t);
}

} // namespace

TEST(P1dB, LoadDefaults) {
    P1dBRig r;
    const P1dBControls& c = r.test->c;
    EXPECT_EQ(c.Text1, "1600.0000"); // Int(11 / 2 + 0.5) = 6
    EXPECT_EQ(c.Text2, "0.0");
    EXPECT_EQ(c.Text4, "-99.00");
    EXPECT_EQ(c.Text7, "P1dB Test");
    EXPECT_EQ(c.Command5Caption, "Calibrate");
    EXPECT_EQ(r.test->Levels(), 24);
    EXPECT_EQ(r.test->ThruResponse[0][23], std::complex<float>(1, 0));
    P1dBRig lib(Profile::Library);
    EXPECT_EQ(lib.test->Levels(), 21);
}

TEST(P1dB, KnownAmplifierRecoveredAtOnePoint) {
    for (Profile p : {Profile::Program, Profile::Library}) {
        P1dBRig r(p);
        r.test->c.Text1 = "1549.9";
        r.test->c.Text3 = "3.004"; // rounded to 3.00
        r.CalibrateThenConnect(sim::Amplifier(15, 10, 0));
        EXPECT_TRUE(r.test->CalDone);
        EXPECT_EQ(r.test->CalPoint, 5);
        EXPECT_EQ(r.test->c.Command5Caption, "Calibrate*");
        EXPECT_EQ(r.test->c.Text1, "1500.0000");
        EXPECT_EQ(r.test->c.Text3, "3.00");
        r.ts.dialogs.Clear();
        r.test->StartClick();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Connect DUT"});
        EXPECT_NEAR(Val(r.test->c.Text4), 13.0, 0.25) << r.test->c.Text4; // includes the output attenuation
        EXPECT_EQ(r.test->c.Text4.find('?'), std::string::npos);
        EXPECT_NEAR(Val(r.test->c.Text6), 18.0, 0.05);
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);
        // The graph: calls in order, one point per level on each trace.
        const std::vector<std::string> head = {"clear",           "x:Pin (dBm)", "y:(dB/dBm)", "range",
                                               "colour:16711680", "name:Gain",   "add",        "colour:255",
                                               "name:Pout",       "names:on"};
        EXPECT_EQ(r.w.calls, head);
        EXPECT_EQ(r.w.points[0].size(), static_cast<size_t>(r.test->Levels()));
        EXPECT_NEAR(r.w.points[0].front().first, -20, 0.05); // k = last first: -20 dBm in
        EXPECT_NEAR(r.w.points[1].front().second, -2, 0.05); // output -5 dBm + 3 dB
        EXPECT_EQ(r.w.range[0], -22);
        EXPECT_EQ(r.w.range[1], 4);
        // One level setting per level and one to restore the test level.
        EXPECT_EQ(r.CommandsOf("YK").size(), 2 * static_cast<size_t>(r.test->Levels() + 1)); // cal and test
    }
}

TEST(P1dB, LinearDeviceIsDoubtful) {
    P1dBRig r;
    r.test->c.Text1 = "1500";
    r.CalibrateThenConnect(sim::Amplifier(10, 60, 0));
    r.test->StartClick();
    EXPECT_TRUE(r.test->ResultDoubtful);
    EXPECT_EQ(r.test->c.Text4.substr(r.test->c.Text4.size() - 2), " ?");
}

TEST(P1dB, CompressionSearchAndFitWindow) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> gains; // level index, gain (all others 10 dB)
        int comp, low, high;
        bool doubtful;
    };
    const std::vector<Case> cases = {
        {"never falls", {}, 23, 21, 23, true},
        {"tie goes to the lower input level", {{10, 8.5}, {12, 9.5}}, 12, 10, 14, false},
        {"exactly 0.5 dB is not doubtful", {{7, 9.5}}, 7, 5, 9, false},
        {"at the top level", {{0, 9.0}}, 0, 0, 2, false},
        {"next to the bottom", {{22, 9.0}}, 22, 20, 23, false},
    };
    P1dBRig r;
    for (const Case& c : cases) {
        std::fill(r.test->GainDb.begin(), r.test->GainDb.end(), 10.0);
        for (auto [k, g] : c.gains)
            r.test->GainDb[static_cast<size_t>(k)] = g;
        for (int k = 0; k < 24; ++k)
            r.test->Port2Dbm[static_cast<size_t>(k)] = 1000.0 * (24 - k);
        r.test->Evaluate();
        EXPECT_EQ(r.test->CompIndex, c.comp) << c.name;
        EXPECT_EQ(r.test->FitLow, c.low) << c.name;
        EXPECT_EQ(r.test->FitHigh, c.high) << c.name;
        EXPECT_EQ(r.test->ResultDoubtful, c.doubtful) << c.name;
    }
}

TEST(P1dB, GraphRangeBounds) {
    const std::pair<double, double> mins[] = {{1.5, -0.5}, {-0.8, -2}, {1.2, -0.5}, {-20.4, -22}};
    for (auto [v, want] : mins)
        EXPECT_EQ(AxisMin(v), want) << v;
    const std::pair<double, double> maxs[] = {{-0.5, 0.5}, {1.8, 2}, {0.6, 1}};
    for (auto [v, want] : maxs)
        EXPECT_EQ(AxisMax(v), want) << v;
}

TEST(P1dB, OverloadAboveExactly48000) {
    P1dBRig r;
    WarnPort2Overload(r.s(), 48000);
    EXPECT_EQ(r.ts.shell.StatusPanel(3), "");
    WarnPort2Overload(r.s(), 48000.5);
    EXPECT_EQ(r.ts.shell.StatusPanel(3), "Port 2 Overload!");
    EXPECT_EQ(r.ts.shell.beeps, 1);
    EXPECT_TRUE(r.ts.shell.timer2);
    WarnPort2Overload(r.s(), 50000); // Timer2 runs: no second beep
    EXPECT_EQ(r.ts.shell.beeps, 1);
    P1dBRig lib(Profile::Library);
    WarnPort2Overload(lib.s(), 60000);
    EXPECT_EQ(lib.ts.shell.StatusPanel(3), "");
}

TEST(P1dB, CalibrationRefusals) {
    struct Case {
        const char* name;
        std::function<void(P1dBRig&)> set;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"unknown thru", [](P1dBRig& r) { r.m().Cal.UTCalOn = true; },
         "This utility cannot run with the current calibration (Unknown-Thru). Please carry out a valid S21 "
         "or full "
         "calibration (not Unknown Thru). Aborting."},
        {"no S21 calibration", [](P1dBRig& r) { r.m().Cal.S21CalOn = false; },
         "This utility requires valid S21 or full calibration (not Unknown-Thru). Aborting."},
        {"202 points", [](P1dBRig& r) { r.test->c.Check1 = true, r.m().Plan.NumPoints = 202; },
         "This utility only supports up to 201 measurement points. Change your sweep plan."},
        {"bandwidth 7 on the plan", [](P1dBRig& r) { r.test->c.Check1 = true, r.m().Enh.BWIndex = 7; },
         "This utility only supports bandwidths of 1kHz or higher. Adjust the measurement bandwidth."},
        {"above the maximum", [](P1dBRig& r) { r.test->c.Text1 = "6021"; }, "Max Freq exceeded"},
        {"outside the plan", [](P1dBRig& r) { r.test->c.Text1 = "2050.1"; },
         "Test Frequency Outisde Cal Range"},
        {"demo", [](P1dBRig& r) { r.m().Inst.DemoActive = true; },
         "This function is not available in demo mode."},
    };
    for (const Case& c : cases) {
        P1dBRig r;
        c.set(r);
        r.test->CalibrateClick();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{c.text}) << c.name;
        EXPECT_TRUE(r.vi.Commands().empty()) << c.name;
        EXPECT_TRUE(r.ts.shell.timer1) << c.name;
    }
    P1dBRig r;
    r.m().Enh.BWIndex = 7; // accepted at a single point
    r.test->c.Text1 = "1500";
    r.test->CalibrateClick();
    EXPECT_TRUE(r.test->CalDone);
}

TEST(P1dB, CalibrationCutShortIsNotDone) {
    P1dBRig r;
    r.test->c.Text1 = "1500";
    r.m().Plan.TestLevel = -4;
    r.OnBox("Connect through (exclude DUT and IN/OUT attenuators)", [&r] { r.vi.UnplugAfterOutput(300); });
    r.test->CalibrateClick();
    EXPECT_FALSE(r.test->CalDone);
    EXPECT_EQ(r.test->c.Command5Caption, "Calibrate");
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "No Response");
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -4);
    EXPECT_TRUE(r.ts.shell.timer1);

    // Over the plan every point is tried in turn, each one telling of the silence; the test point
    // stays as it was.
    P1dBRig q;
    q.test->c.Check1 = true;
    q.OnBox("Connect through (exclude DUT and IN/OUT attenuators)", [&q] { q.vi.UnplugAfterOutput(1); });
    q.test->CalibrateClick();
    const std::vector<std::string> boxes = q.ts.dialogs.MessageTexts();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "No Response"), 11);
    EXPECT_EQ(q.test->c.ProgressBar1, 100);
    EXPECT_EQ(q.test->TestPoint, 0);
    EXPECT_FALSE(q.test->CalDone);
    EXPECT_EQ(q.test->c.Command5Caption, "Calibrate");
}

TEST(P1dB, CalibrationTheInstrumentNeverAnsweredLeavesTheOneInForce) {
    // Calibrated at 1500 MHz; a calibration at 1200 MHz with other losses finds the instrument
    // silent at its check and takes no through: the one at 1500 MHz is still in force, with the
    // point and losses it was taken with.
    P1dBRig r;
    r.test->c.Text1 = "1500";
    r.test->CalibrateClick();
    ASSERT_TRUE(r.test->CalDone);
    r.test->c.Text1 = "1200";
    r.test->c.Text2 = "7";
    r.test->c.Text3 = "8";
    r.test->c.Text5 = "9";
    r.OnBox("Connect through (exclude DUT and IN/OUT attenuators)", [&r] { r.vi.Silent = true; });
    r.ts.dialogs.Clear();
    r.test->CalibrateClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "No Response");
    EXPECT_EQ(r.ts.dialogs.shown.back().title, "P1dB Calibrate.");
    EXPECT_TRUE(r.test->CalDone);
    EXPECT_EQ(r.test->c.Command5Caption, "Calibrate*");
    EXPECT_EQ(r.test->CalPoint, 5);
    EXPECT_EQ(r.test->TestPoint, 6);
    EXPECT_EQ(r.test->InputAtten, 0);
    EXPECT_EQ(r.test->OutputAtten, 0);
    EXPECT_EQ(r.test->CableLoss, 0);
    EXPECT_TRUE(r.ts.shell.timer1);
}

TEST(P1dB, CalibrationLostPartWayChangesNothing) {
    // Calibrated through a cable, at 1500 MHz or over the plan; then calibrated again through a
    // plain thru with other losses in the boxes, the instrument lost part-way: within the point's
    // levels, or once three points are done. None of its throughs is put in force, and the first
    // calibration stays as it was: Start measures the amplifier behind the cable against it.
    for (bool overPlan : {false, true}) {
        SCOPED_TRACE(overPlan ? "over the plan" : "at 1500 MHz");
        P1dBRig r;
        ASSERT_TRUE(r.CalibratedThroughCable(overPlan));
        const int32_t testPoint = r.test->TestPoint, calPoint = r.test->CalPoint;
        const auto thrus = r.test->ThruResponse;
        const std::vector<bool> taken = r.test->ThruValid;
        r.ts.dialogs.onShow = nullptr;
        r.OnBox("Connect through (exclude DUT and IN/OUT attenuators)", [&r, overPlan] {
            r.vi.LevelDut = nullptr;
            // Point 4 selected, or point 6 at its fourth level (+3 to 0 dBm).
            test::SilentAfter(r.vi, "YN", overPlan ? sim::Bytes{0, 4} : sim::Bytes{0, 6}, overPlan ? 1 : 5);
        });
        r.test->c.Text2 = "7";
        r.test->c.Text3 = "8";
        r.test->c.Text5 = "9";
        r.test->CalibrateClick();
        EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "No Response");
        EXPECT_TRUE(r.test->CalDone);
        EXPECT_EQ(r.test->c.Command5Caption, "Calibrate*");
        EXPECT_EQ(r.test->TestPoint, testPoint);
        EXPECT_EQ(r.test->CalPoint, calPoint);
        EXPECT_EQ(r.test->InputAtten, 0);
        EXPECT_EQ(r.test->OutputAtten, 0);
        EXPECT_EQ(r.test->CableLoss, 0);
        EXPECT_TRUE(r.test->ThruResponse == thrus);
        EXPECT_TRUE(r.test->ThruValid == taken);
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);
        EXPECT_TRUE(r.ts.shell.timer1);

        r.vi.Silent = false;
        r.test->c.Text2 = r.test->c.Text3 = r.test->c.Text5 = "0";
        r.ts.dialogs.onShow = nullptr;
        r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = Cable(sim::Amplifier(15, 10, 0)); });
        r.ts.dialogs.Clear();
        r.test->StartClick();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Connect DUT"});
        EXPECT_NEAR(Val(r.test->c.Text6), 15, 0.1) << r.test->c.Text6;
        if (overPlan) {
            ASSERT_EQ(r.w.points[0].size(), 11u);
            for (auto [f, g] : r.w.points[0])
                EXPECT_NEAR(g, 15, 0.1) << f;
        }
    }
}

TEST(P1dB, StartRefusals) {
    P1dBRig r;
    r.test->c.Text1 = "6010.5";
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "Max Freq is 6010 MHz");
    P1dBRig lib(Profile::Library);
    lib.test->c.Text1 = "8192.5";
    lib.test->StartClick();
    EXPECT_EQ(lib.ts.dialogs.MessageTexts().back(), "Max Freq is 8192 MHz");

    // Calibrated at 1500 MHz, started at 1200 MHz.
    r.ts.dialogs.Clear();
    r.test->c.Text1 = "1500";
    r.test->CalibrateClick();
    r.test->c.Text1 = "1200";
    r.ts.dialogs.Clear();
    r.vi.ClearTranscript();
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              std::vector<std::string>{"Cal Not at Correct Freq. Unable to continue"});
    EXPECT_TRUE(r.vi.Commands().empty());

    lib.ts.dialogs.Clear();
    lib.test->c.Text1 = "1500";
    lib.test->CalibrateClick();
    lib.test->c.Text1 = "1200";
    lib.ts.dialogs.Clear();
    lib.OnBox("Connect DUT", [&lib] { lib.vi.LevelDut = sim::Amplifier(15, 10, 0); });
    lib.test->StartClick(); // Yes: 1200 MHz measured against the through of 1500 MHz
    EXPECT_EQ(lib.ts.dialogs.MessageTexts().front(), "Cal Not at Correct Freq. Continue?");
    EXPECT_NEAR(Val(lib.test->c.Text6), 15, 0.1) << lib.test->c.Text6;
    EXPECT_EQ(lib.test->c.Text4.find('?'), std::string::npos) << lib.test->c.Text4;
}

TEST(P1dB, YesToAnotherPointMeasuresAgainstTheCalibratedThrough) {
    // The library's window: a through calibrated at 1300 MHz alone, a start at 1500 MHz (never
    // calibrated) answered Yes, a through as the device: no gain, not the floor of -200 dB.
    P1dBRig r(Profile::Library);
    r.test->c.Text1 = "1300";
    r.test->CalibrateClick();
    ASSERT_TRUE(r.test->CalDone);
    ASSERT_EQ(r.test->CalPoint, 3);
    const auto thrus = r.test->ThruResponse;
    r.test->c.Text1 = "1500";
    r.ts.dialogs.Clear();
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{"Cal Not at Correct Freq. Continue?", "Connect DUT"}));
    EXPECT_EQ(r.test->c.Text1, "1500.0000");
    EXPECT_NEAR(Val(r.test->c.Text6), 0, 0.05) << r.test->c.Text6;
    for (int k = 0; k < 21; ++k)
        EXPECT_NEAR(r.test->GainDb[static_cast<size_t>(k)], 0, 0.05) << k;
    EXPECT_TRUE(r.test->ThruResponse == thrus); // no stored through changes
    EXPECT_EQ(r.test->ThruResponse[5][0], std::complex<float>(0, 0));
}

TEST(P1dB, StartAtAPointNeverCalibratedIsMeasuredAgainstTheFloor) {
    // A fresh window holds a through for point 1 alone; 1500 MHz is point 6, whose through is zero.
    P1dBRig r;
    r.test->c.Text1 = "1500";
    r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 10, 0); });
    r.test->StartClick(); // Yes to "Cal Not Done. Continue?"
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{"Cal Not Done. Continue?", "Connect DUT"}));
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(r.test->GainDb[static_cast<size_t>(k)], -220) << k;
    EXPECT_TRUE(r.test->ResultDoubtful);
    EXPECT_EQ(r.test->c.Text4.substr(r.test->c.Text4.size() - 2), " ?");
    EXPECT_EQ(r.test->c.Text6, "-220.00");
    EXPECT_TRUE(r.ts.shell.timer1);
}

TEST(P1dB, YesToAnotherPointLeavesEveryStoredThroughAsCalibrated) {
    // The library's window: plan calibrated, then 1300 MHz alone through a 3 dB, 30 degree piece;
    // a start at 1500 MHz answered Yes measures point 6 against that piece and leaves its own
    // through as it was.
    P1dBRig r(Profile::Library);
    r.test->c.Check1 = true;
    r.test->CalibrateClick();
    ASSERT_TRUE(r.test->CalDone);
    const std::vector<std::complex<float>> point6 = r.test->ThruResponse[5];
    EXPECT_NEAR(std::abs(point6[0] - std::complex<float>(1, 0)), 0, 1e-3);
    r.test->c.Check1 = false;
    r.test->c.Text1 = "1300";
    r.OnBox("Connect through (exclude DUT and IN/OUT attenuators)",
            [&r] { r.vi.LevelDut = sim::Amplifier(3, 30, 0, 30); });
    r.test->CalibrateClick();
    ASSERT_EQ(r.test->CalPoint, 3);
    EXPECT_GT(std::abs(r.test->ThruResponse[3][0] - point6[0]), 0.5);
    r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 10, 0); });
    r.test->c.Text1 = "1500";
    r.ts.dialogs.Clear();
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{"Cal Not at Correct Freq. Continue?", "Connect DUT"}));
    EXPECT_NEAR(Val(r.test->c.Text6), 12, 0.1); // against the 3 dB piece of 1300 MHz
    EXPECT_EQ(r.test->ThruResponse[5], point6);
    // A later start over the plan measures point 6 against its own through too.
    r.test->c.Check1 = true;
    r.test->StartClick();
    EXPECT_NEAR(r.test->GainList[5], 15, 0.1);
}

TEST(P1dB, SweepPlanUsesFilesAndLeavesPointsNotCalibratedOut) {
    P1dBRig r;
    r.test->c.Check1 = true;
    r.test->Check1Click();
    EXPECT_FALSE(r.test->c.Text1Enabled);
    r.CalibrateThenConnect(sim::Amplifier(15, 10, 0));
    ASSERT_TRUE(r.test->CalDone);
    EXPECT_EQ(r.test->TestPoint, 11);

    std::vector<double> in(11, 10), out(11, -5);
    in[3] = -30;
    r.ts.dialogs.fileAnswers = {r.AttFile("in.dat", in), r.AttFile("out.dat", out)};
    r.test->c.Check2 = true;
    r.test->AttenFileClick(2);
    r.test->c.Check3 = true;
    r.test->AttenFileClick(3);
    EXPECT_FALSE(r.test->c.Text2Enabled);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{
                  "Connect through (exclude DUT and IN/OUT attenuators)",
                  "Note: data file must match (number of points and frequency) sweep plan exactly."}));
    r.ts.dialogs.Clear();
    r.test->StartClick();
    // Point 4 (30 dB in) has the highest gain; every P1dB carries the output attenuation.
    ASSERT_EQ(r.w.points[0].size(), 11u);
    EXPECT_NEAR(r.w.points[0][3].second, 15 + 30 + 5, 0.1);
    EXPECT_NEAR(r.w.points[0][0].second, 15 + 10 + 5, 0.1);
    EXPECT_NEAR(r.w.points[1][0].second, 15, 0.3);
    const double best = Val(r.test->c.Text4);
    for (auto [f, p1] : r.w.points[1])
        EXPECT_LE(p1, best + 0.005);
    EXPECT_NEAR(
        Val(r.test->c.Text6),
        Val(Format(r.w.points[0][static_cast<size_t>((Val(r.test->c.Text1) - 1000) / 100)].second, "#0.00")),
        1e-9);
    const std::string file = r.test->ResultsFileText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_NE(file.find("\r\n 1300            50.0"), std::string::npos);

    // A fresh window calibrated at 1500 MHz alone, then started over the plan: only point 1 (the
    // unit through of the load) and point 6 have a through of their own.
    P1dBRig q;
    q.test->c.Text1 = "1500";
    q.test->CalibrateClick();
    q.test->c.Check1 = true;
    q.OnBox("Connect DUT", [&q] { q.vi.LevelDut = sim::Amplifier(15, 10, 0); });
    q.ts.dialogs.Clear();
    q.test->StartClick();
    EXPECT_EQ(q.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{"Points not calibrated are left out.", "Connect DUT"}));
    ASSERT_EQ(q.w.points[0].size(), 2u);
    EXPECT_NEAR(q.w.points[0][0].second, 15, 0.1); // point 1
    EXPECT_NEAR(q.w.points[0][1].second, 15, 0.1); // point 6
    EXPECT_EQ(q.w.points[0][1].first, 1500);
    const std::string qfile = q.test->ResultsFileText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(std::count(qfile.begin(), qfile.end(), '\n'), 3 + 1 + 2);
}

TEST(P1dB, PlanLongerThanItsCalibrationLeavesTheNewPointsOut) {
    // Calibrated over 11 points from 1000 to 2000 MHz, then the plan grows to 21 points up to
    // 3000 MHz: points 12 to 21 (2100 to 3000 MHz) have no through, and would come out at about
    // -220 dB.
    P1dBRig r;
    r.test->c.Check1 = true;
    r.test->CalibrateClick();
    ASSERT_TRUE(r.test->CalDone);
    r.LoadPlan(1e9, 3e9, 21);
    r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 10, 0); });
    r.ts.dialogs.Clear();
    r.vi.ClearTranscript();
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              (std::vector<std::string>{"Points not calibrated are left out.", "Connect DUT"}));
    // Only the points with a through are swept: 25 level settings each.
    EXPECT_EQ(r.CommandsOf("YK").size(), 11u * 25u);
    for (int trace : {0, 1}) {
        ASSERT_EQ(r.w.points[trace].size(), 11u) << trace;
        EXPECT_EQ(r.w.points[trace].back().first, 2000) << trace;
    }
    for (auto [f, g] : r.w.points[0])
        EXPECT_NEAR(g, 15, 0.1) << f;
    EXPECT_GE(r.w.range[2], -1); // no floor values in the range
    EXPECT_NEAR(Val(r.test->c.Text4), 10, 0.25) << r.test->c.Text4;
    EXPECT_NEAR(Val(r.test->c.Text6), 15, 0.1) << r.test->c.Text6;
    const std::string file = r.test->ResultsFileText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 + 1 + 11) << file;
    EXPECT_NE(file.find("\r\n 2000 "), std::string::npos) << file;
    EXPECT_EQ(file.find("\r\n 2100 "), std::string::npos) << file;

    // A calibration of point 3 that lost the instrument part-way changes nothing: the point keeps
    // the through of the calibration over the plan, which stays in force.
    r.LoadPlan(1e9, 2e9, 11);
    r.test->c.Check1 = false;
    r.test->c.Text1 = "1200";
    r.OnBox("Connect through (exclude DUT and IN/OUT attenuators)", [&r] { r.vi.UnplugAfterOutput(300); });
    r.test->CalibrateClick();
    ASSERT_TRUE(r.test->CalDone);
    r.vi.Replug();
    r.test->c.Check1 = true;
    r.ts.dialogs.Clear();
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Connect DUT"});
    EXPECT_EQ(r.w.points[0].size(), 11u);
}

TEST(P1dB, ThroughsOfAnotherPlanAreNotUsed) {
    // Throughs taken over 1 to 2 GHz through a cable; then a plan of 3 to 4 GHz, the S21
    // calibration kept: the same point numbers at other frequencies, where the cable loses 4 dB
    // more. Back on the first plan the throughs serve again.
    for (bool overPlan : {true, false}) {
        P1dBRig r;
        ASSERT_TRUE(r.CalibratedThroughCable(overPlan));
        r.LoadPlan(3e9, 4e9, 11);
        r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = Cable(sim::Amplifier(15, 10, 0)); });
        r.test->c.Text1 = "3500";
        r.w.points.assign(4, {});
        r.test->StartClick();
        if (overPlan) {
            EXPECT_EQ(r.ts.dialogs.MessageTexts(),
                      (std::vector<std::string>{"Points not calibrated are left out.", "Connect DUT"}));
            EXPECT_TRUE(r.w.points[0].empty()) << r.test->c.Text6;
        } else {
            EXPECT_EQ(r.ts.dialogs.MessageTexts(),
                      std::vector<std::string>{"Cal Not at Correct Freq. Unable to continue"})
                << r.test->c.Text6;
            EXPECT_TRUE(r.vi.Commands().empty());
        }
        r.LoadPlan(1e9, 2e9, 11);
        r.test->c.Text1 = "1500";
        r.test->StartClick();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Connect DUT"}) << overPlan;
        EXPECT_NEAR(Val(r.test->c.Text6), 15, 0.1) << overPlan; // the plan's best, or the point
    }
}

TEST(P1dB, StartWithoutCalibrationTakesNoThroughOfAnotherPlan) {
    // Answered Yes to "Cal Not Done. Continue?", a start measures against the throughs the test
    // holds, but not one of another plan: a through at 1500 MHz, point 6, held by a test not
    // calibrated, and a start at 3500 MHz on a plan of 3 to 4 GHz, point 6 again.
    P1dBRig r;
    ASSERT_TRUE(r.CalibratedThroughCable(false));
    r.test->CalDone = false;
    r.LoadPlan(3e9, 4e9, 11);
    r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = Cable(sim::Amplifier(15, 10, 0)); });
    r.test->c.Text1 = "3500";
    r.ts.dialogs.Clear();
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), (std::vector<std::string>{"Cal Not Done. Continue?",
                                                                      "Points not calibrated are left out.",
                                                                      "Connect DUT"}))
        << r.test->c.Text6;
    EXPECT_EQ(r.test->c.Text6, "");
}

TEST(P1dB, PointsThatFailShowNoResult) {
    // Point 4 (1300 MHz) of eleven finds the instrument silent; the other ten measure 10 dBm. The
    // P1dB 100 and gain -99 it was given before its measurement are no reading of it.
    P1dBRig r;
    r.test->c.Check1 = true;
    r.CalibrateThenConnect(sim::Amplifier(15, 10, 0));
    sim::VirtualInstrument::Command yn = *r.vi.FindCommand("YN");
    yn.Run = [silenced = false, run = yn.Run](sim::VirtualInstrument& vi, const sim::Bytes& args) mutable {
        run(vi, args);
        if (!silenced && args == sim::Bytes{0, 4})
            vi.Silent = silenced = true;
    };
    r.vi.AddCommand(yn);
    r.OnBox("No Response", [&r] { r.vi.Silent = false; });
    r.ts.dialogs.Clear();
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), (std::vector<std::string>{"Connect DUT", "No Response"}));
    EXPECT_NEAR(Val(r.test->c.Text4), 10, 0.25) << r.test->c.Text4;
    EXPECT_NEAR(Val(r.test->c.Text6), 15, 0.1) << r.test->c.Text6;
    EXPECT_NE(r.test->c.Text1, "1300.0000");
    for (int trace : {0, 1}) {
        EXPECT_EQ(r.w.points[trace].size(), 10u) << trace;
        for (auto [f, v] : r.w.points[trace])
            EXPECT_NE(f, 1300) << trace;
    }
    EXPECT_GE(r.w.range[2], -1); // no -99 in the range
    EXPECT_LE(r.w.range[3], 30); // nor 100
    const std::string file = r.test->ResultsFileText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 + 1 + 10) << file;
    EXPECT_EQ(file.find("\r\n 1300 "), std::string::npos) << file;

    // Silent after the check before the points: no point has a result, and no box a number.
    for (bool overPlan : {true, false}) {
        P1dBRig q;
        q.test->c.Check1 = overPlan;
        q.test->c.Text1 = "1500";
        q.test->CalibrateClick();
        q.OnBox("Connect DUT", [&q] { q.vi.UnplugAfterOutput(1); });
        q.test->StartClick();
        EXPECT_EQ(q.test->c.Text4, "") << overPlan;
        EXPECT_EQ(q.test->c.Text6, "") << overPlan;
        EXPECT_TRUE(q.w.points[0].empty() && q.w.points[1].empty()) << overPlan;
    }
}

TEST(P1dB, AliveChecksOfTheMeasurementRunWithTimer1Off) {
    // The level setting of a point switches Timer1 on at its end; the measurement of the next
    // point switches it off again before its first alive check, as before every later one.
    P1dBRig r;
    r.test->c.Check1 = true;
    r.CalibrateThenConnect(sim::Amplifier(15, 10, 0));
    std::vector<std::pair<std::string, bool>> seen; // command letters, Timer1 on
    for (const char* letters : {"Q", "YN"}) {
        sim::VirtualInstrument::Command cmd = *r.vi.FindCommand(letters);
        cmd.Run = [&seen, &r, letters, run = cmd.Run](sim::VirtualInstrument& vi, const sim::Bytes& args) {
            seen.emplace_back(letters, r.ts.shell.timer1);
            run(vi, args);
        };
        r.vi.AddCommand(cmd);
    }
    r.test->StartClick();
    int checks = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].first == "Q" && seen[i - 1].first == "YN") {
            ++checks;
            EXPECT_FALSE(seen[i].second) << "check " << checks;
        }
    }
    EXPECT_EQ(checks, 11 * (1 + 24)); // per point: the entry check and one per level
}

TEST(P1dB, SweepWithEveryP1dBAtOrBelowZeroShowsZeros) {
    P1dBRig r;
    r.test->c.Check1 = true;
    r.CalibrateThenConnect(sim::Amplifier(15, -2, 0));
    r.test->StartClick();
    EXPECT_NEAR(r.test->P1dBList[0], -2, 0.5);
    EXPECT_EQ(r.test->c.Text4, "0.00");
    EXPECT_EQ(r.test->c.Text6, "0.00");
    EXPECT_EQ(r.test->c.Text1, "1600.0000"); // as loaded
}

TEST(P1dB, AttenuationFileRefusals) {
    P1dBRig r;
    std::vector<double> first(11, 20);
    r.ts.dialogs.fileAnswers = {r.AttFile("a.dat", first)};
    r.test->c.Check2 = true;
    r.test->AttenFileClick(2);
    ASSERT_TRUE(r.test->c.Check2);
    EXPECT_EQ(r.test->AttInList[4], 20);

    // Entries above 60 dB keep their earlier values; the box comes once for the file.
    std::vector<double> suspect(11, 10);
    suspect[2] = 60; // accepted
    suspect[4] = 75;
    suspect[6] = -61;
    r.ts.dialogs.fileAnswers = {r.AttFile("b.dat", suspect)};
    r.ts.dialogs.Clear();
    r.test->AttenFileClick(2);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              std::vector<std::string>{"Suspect attenuation value (>60 dB). Check file data."});
    EXPECT_TRUE(r.test->c.Check2);
    EXPECT_FALSE(r.test->c.Text2Enabled);
    EXPECT_EQ(r.test->AttInList[2], 60);
    EXPECT_EQ(r.test->AttInList[3], 10);
    EXPECT_EQ(r.test->AttInList[4], 20);
    EXPECT_EQ(r.test->AttInList[6], 20);

    suspect[4] = -60;
    r.ts.dialogs.fileAnswers = {r.AttFile("c.dat", suspect)};
    r.ts.dialogs.Clear();
    r.test->AttenFileClick(2);
    EXPECT_EQ(r.ts.dialogs.MessageTexts(),
              std::vector<std::string>{"Suspect attenuation value (>60 dB). Check file data."});
    EXPECT_EQ(r.test->AttInList[4], 60);

    r.ts.dialogs.fileAnswers = {r.AttFile("short.dat", std::vector<double>(5, 1))};
    r.ts.dialogs.Clear();
    r.test->c.Check3 = true;
    r.test->AttenFileClick(3);
    EXPECT_FALSE(r.test->c.Check3);
    ASSERT_EQ(r.ts.dialogs.shown.size(), 2u); // the file dialog, then the reading error
    EXPECT_EQ(r.ts.dialogs.shown[1].title, "Read AttIn");

    r.ts.dialogs.Clear();
    r.test->c.Check3 = true;
    r.test->AttenFileClick(3); // cancelled dialog
    EXPECT_FALSE(r.test->c.Check3);
    EXPECT_EQ(r.ts.dialogs.MessageTexts().size(), 0u);
}

TEST(P1dB, ResultsFiles) {
    P1dBRig r;
    r.LoadPlan(300e3, 300e3 + 999.7e6, 2);
    r.test = std::make_unique<P1dBTest>(r.s(), r.w);
    P1dBTest& t = *r.test;
    t.c.Check1 = true;
    t.c.Text7 = "Amp 1";
    t.GainList[0] = 20.5, t.P1dBList[0] = 14.3;
    t.GainList[1] = 20.5, t.P1dBList[1] = 14.3;
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    const std::string head =
        "Amp 1\r\n" + PrintRecord().Text(DateText(when.date())).Zone().Text(TimeText(when.time())).Line() +
        "\r\r\n";
    EXPECT_EQ(t.ResultsFileText(when), head + "Frequency(MHz)  Gain(dB)   P1dB(dBm)\r\n"
                                              " .3              20.5       14.3\r\n"
                                              " 1000            20.5       14.3\r\n");
    t.c.Check1 = false;
    t.c.Text1 = "1000";
    t.PointP1dB = 12.345;
    t.ResultDoubtful = true;
    t.InputAtten = 1;
    t.OutputAtten = 2;
    for (int k = 0; k < 24; ++k)
        t.GainDb[k] = 10, t.Port2Dbm[k] = 3 - k + 9;
    const std::string single = t.ResultsFileText(when);
    const std::string want = "Test Frequency (MHz)=1000.0000\r\nMeasured P1dB (dBm)=12.35 ?\r\n\r\n"
                             "  Pin(dBm)   Gain(dB)    Pout(dBm)\r\n";
    EXPECT_EQ(single.substr(head.size(), want.size()), want);
    EXPECT_NE(single.find("\r\n-22.00        13.00         -9.00\r\n"), std::string::npos); // -20 dBm first
    EXPECT_EQ(std::count(single.begin(), single.end(), '\n'), 3 + 4 + 24);
}

TEST(P1dB, PlanResultsAreSavedOnlyOnTheirPlan) {
    // Measured over 1 to 2 GHz; on a plan of 3 to 4 GHz, or of 21 points, the rows would be written
    // at the new plan's frequencies (and past the eleven measured, rows of no measurement). Back on
    // their plan they are saved at their own frequencies.
    P1dBRig r;
    r.test->c.Check1 = true;
    r.CalibrateThenConnect(sim::Amplifier(15, 10, 0));
    r.test->StartClick();
    const std::string path = r.docs.path() + "/p.dat";
    for (auto [start, stop, points] : {std::tuple{3e9, 4e9, 11}, std::tuple{1e9, 3e9, 21}}) {
        r.LoadPlan(start, stop, points);
        r.ExpectNothingToSave([&r] { r.test->SaveClick(); }, path, "P1dB Test", std::to_string(points));
    }
    r.LoadPlan(1e9, 2e9, 11);
    r.ts.dialogs.Clear();
    r.ts.dialogs.fileAnswers = {path};
    r.test->SaveClick();
    std::string file, err;
    ASSERT_TRUE(ReadTextFile(path, file, err)) << err;
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 + 1 + 11) << file;
    EXPECT_NE(file.find("\r\n 1000 "), std::string::npos) << file;
    EXPECT_NE(file.find("\r\n 2000 "), std::string::npos) << file;
}

TEST(P1dB, SaveNeedsAMeasurementOfItsKind) {
    // Before any test, after a test that failed, after a calibration (which resets the point's
    // result), or with results of the other kind than the file would hold, there is nothing to save:
    // the file would hold the 100 and -99 placeholders, or rows of another test.
    auto refused = [](P1dBRig& r, const char* what) {
        r.ExpectNothingToSave([&r] { r.test->SaveClick(); }, r.docs.path() + "/p.dat", "P1dB Test", what);
    };
    auto saved = [](P1dBRig& r) {
        r.ts.dialogs.Clear();
        const std::string path = r.docs.path() + "/saved.dat";
        r.ts.dialogs.fileAnswers = {path};
        r.test->SaveClick();
        std::string text, err;
        EXPECT_TRUE(ReadTextFile(path, text, err)) << err;
        return text;
    };
    for (bool overPlan : {false, true}) {
        P1dBRig r;
        r.test->c.Check1 = overPlan;
        r.test->c.Text1 = "1500";
        refused(r, "fresh");
        r.OnBox("Connect DUT", [&r] { r.vi.UnplugAfterOutput(1); });
        r.test->StartClick(); // "Cal Not Done. Continue?" Yes; silent after the check
        refused(r, "failed");
        r.vi.Replug();
        r.ts.dialogs.onShow = nullptr;
        r.CalibrateThenConnect(sim::Amplifier(15, 10, 0));
        r.test->StartClick();
        const std::string file = saved(r);
        if (overPlan) {
            EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 + 1 + 11) << file;
        } else {
            const size_t at = file.find("Measured P1dB (dBm)=");
            ASSERT_NE(at, std::string::npos) << file;
            EXPECT_NEAR(Val(file.substr(at + 20)), 10, 0.25) << file;
        }
        // The other kind of file has nothing to hold.
        r.test->c.Check1 = !overPlan;
        refused(r, "other kind");
        r.test->c.Check1 = overPlan;
        r.test->CalibrateClick();
        if (overPlan)
            saved(r); // the plan's results are not reset by a calibration
        else
            refused(r, "calibrated since");
    }
}

TEST(P1dB, PlanResultsFileHoldsTheAttenuationsMeasuredWith) {
    // Measured over the plan with 1 dB ahead of and 2 dB behind a 15 dB amplifier: a gain of 18 dB
    // at every point. Attenuations put in force after the run were never measured with: the file
    // holds the gains as measured.
    struct Case {
        const char* what;
        std::function<void(P1dBRig&)> after;
    };
    const std::vector<Case> cases = {
        {"calibrated again with other boxes",
         [](P1dBRig& r) {
             r.test->c.Text2 = "5";
             r.test->c.Text3 = "6";
             r.test->CalibrateClick();
             ASSERT_TRUE(r.test->CalDone);
         }},
        {"input attenuation file ticked",
         [](P1dBRig& r) {
             r.ts.dialogs.fileAnswers = {r.AttFile("in.dat", std::vector<double>(11, 20))};
             r.test->c.Check2 = true;
             r.test->AttenFileClick(2);
             ASSERT_TRUE(r.test->c.Check2);
         }},
    };
    for (const Case& c : cases) {
        P1dBRig r;
        r.test->c.Check1 = true;
        r.test->c.Text2 = "1";
        r.test->c.Text3 = "2";
        r.CalibrateThenConnect(sim::Amplifier(15, 10, 0));
        r.test->StartClick();
        c.after(r);
        const std::string file = r.test->ResultsFileText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        const std::string head = "Frequency(MHz)  Gain(dB)   P1dB(dBm)\r\n";
        const size_t at = file.find(head);
        ASSERT_NE(at, std::string::npos) << c.what;
        const std::vector<std::string> rows = SplitAt(file.substr(at + head.size()), '\n');
        ASSERT_EQ(rows.size(), 12u) << c.what << "\n" << file; // and the empty tail
        for (size_t i = 0; i < 11; ++i)
            EXPECT_EQ(rows[i].substr(17, 4), "18.0") << c.what << ": " << rows[i];
    }
}

TEST(P1dB, ReadingCutShortIsNoReading) {
    // The instrument answers every check, but one single-point reading comes cut short: its port 2
    // values never arrive and would read as zeros, a through of about 0, a gain at the floor. A
    // calibration with such a point does not complete; a measurement shows no result for it.
    P1dBRig r;
    r.test->c.Text1 = "1500";
    r.OnBox("Connect through (exclude DUT and IN/OUT attenuators)",
            [&r] { test::CutShortAt(r.vi, "YU", 1, 16, 16); }); // at +3 dBm
    r.test->CalibrateClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "No Response");
    EXPECT_FALSE(r.test->CalDone);
    EXPECT_EQ(r.test->c.Command5Caption, "Calibrate");
    EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);

    // Calibrated over the plan; in the start the first reading of point 4 (1300 MHz) is cut short.
    P1dBRig q;
    q.test->c.Check1 = true;
    q.CalibrateThenConnect(sim::Amplifier(15, 10, 0));
    ASSERT_TRUE(q.test->CalDone);
    q.OnBox("Connect DUT", [&q] { test::CutShortAt(q.vi, "YU", 3 * 24 + 1, 16, 16); });
    q.ts.dialogs.Clear();
    q.test->StartClick();
    EXPECT_EQ(q.ts.dialogs.MessageTexts(), (std::vector<std::string>{"Connect DUT", "No Response"}));
    for (int trace : {0, 1}) {
        EXPECT_EQ(q.w.points[trace].size(), 10u) << trace;
        for (auto [f, v] : q.w.points[trace])
            EXPECT_NE(f, 1300) << trace;
    }
    EXPECT_NEAR(Val(q.test->c.Text6), 15, 0.1) << q.test->c.Text6;
}
