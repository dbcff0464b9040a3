#include <gtest/gtest.h>

#include <QDateTime>

#include "model/textfmt.h"
#include "platform/text_file.h"
#include "service/core/ampm.h"
#include "service_rig.h"

using namespace tam;
using test::ServiceRig;

namespace {

struct AmPmRig : ServiceRig {
    explicit AmPmRig(Profile p = Profile::Program) : ServiceRig(p) {
        ReceiverScaleTable();
        LoadPlan(1e9, 2e9, 11);
        test = std::make_unique<AmPmTest>(s(), w);
        test->now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
    }
    void CalibrateThenConnect(std::function<sim::SParams(double, double)> dut) {
        test->CalibrateClick();
        OnBox("Connect DUT", [this, dut] { vi.LevelDut = dut; });
    }
    test::TempDocs docs;
    std::unique_ptr<AmPmTest> test;
};

} // namespace

TEST(AmPm, LoadDefaults) {
    AmPmRig r;
    EXPECT_EQ(r.test->c.Text1, "1600.0000");
    EXPECT_EQ(r.test->c.Text4, "0.00");
    EXPECT_EQ(r.test->c.Text6, "-6.00");
    EXPECT_EQ(r.test->c.Text7, "AM-PM Test");
    EXPECT_EQ(r.test->CalPoint, -1);
    EXPECT_EQ(r.w.calls, (std::vector<std::string>{"clear", "x:Pin (dBm)", "y:(deg/dB)"}));
}

TEST(AmPm, KnownFiguresRecoveredInBothProfiles) {
    struct Case {
        Profile profile;
        double amPm, phase;
    };
    // The last runs through the +-180 degree boundary between levels 2 dB apart.
    const Case cases[] = {
        {Profile::Program, 0.5, 30}, {Profile::Library, 0.5, 30}, {Profile::Program, 6, 140}};
    for (const Case& c : cases) {
        AmPmRig r(c.profile);
        r.test->c.Text1 = "1500";
        r.test->c.Text2 = "2.005"; // halves to even: 2.00
        r.m().Plan.TestLevel = -3;
        r.CalibrateThenConnect(sim::Amplifier(15, 10, c.amPm, c.phase));
        EXPECT_TRUE(r.test->CalDone);
        EXPECT_EQ(r.test->c.Command5Caption, "Calibrate*");
        EXPECT_EQ(r.test->c.Text2, "2.00");
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -3);
        r.test->c.Text6 = "-8"; // the amplifier sees the port 1 level less 2 dB of input attenuation
        r.test->StartClick();
        EXPECT_NEAR(r.test->AmPmResult, c.amPm, 0.02) << c.amPm;
        EXPECT_EQ(r.test->c.Text4, Format(r.test->AmPmResult, "#0.00"));
        for (int k = 0; k < kAmPmLevels; ++k)
            EXPECT_NEAR(r.test->AmPmPerLevel[k], c.amPm, 0.05) << k;
        EXPECT_NEAR(r.test->Pin(20), -22, 0.05);
        EXPECT_EQ(r.w.points[0].size(), 21u);
        EXPECT_EQ(r.CommandsOf("YK").size(), 44u); // 21 levels and the restore, twice
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, -3);
    }
}

TEST(AmPm, NearestLevelTieAndFitWindow) {
    AmPmRig r;
    AmPmTest& t = *r.test;
    t.InputAtten = 0;
    for (int k = 0; k < kAmPmLevels; ++k)
        t.Port2Dbm[k] = -k, t.GainDb[k] = 0, t.AmPmPerLevel[k] = 2;
    struct Case {
        double readout;
        int low, high;
    };
    const Case cases[] = {{-5.5, 4, 8}, {0.4, 0, 2}, {-1, 0, 3}, {-19, 17, 20}, {-25, 18, 20}, {-10, 8, 12}};
    for (const Case& c : cases) {
        EXPECT_NEAR(t.ReadOut(c.readout), 2, 1e-9);
        EXPECT_EQ(t.FitLow, c.low) << c.readout;
        EXPECT_EQ(t.FitHigh, c.high) << c.readout;
    }
}

TEST(AmPm, TinyPowerStepAndTheCopiedTopLevels) {
    AmPmRig r;
    AmPmTest& t = *r.test;
    t.TestPoint = 5;
    for (int k = 0; k < kAmPmLevels; ++k) {
        t.Port2Dbm[k] = 10000; // a magnitude of 1: 0 dBm on the rig's table
        t.PhaseMeas[k] = 0.5 * k;
        t.PhaseCal[k] = 0;
    }
    t.Port2Dbm[3] = 10000 * std::pow(10.0, 2e-6 / 20); // 2e-6 dB above level 5: a quotient again
    ASSERT_TRUE(t.ConvertLevels());
    EXPECT_NEAR(t.AmPmPerLevel[4], -1e6, 1);
    EXPECT_NEAR(t.AmPmPerLevel[3], -1 / 2e-6, 1e3);
    EXPECT_EQ(t.AmPmPerLevel[19], t.AmPmPerLevel[18]);
    EXPECT_EQ(t.AmPmPerLevel[20], t.AmPmPerLevel[18]);
}

TEST(AmPm, FrequencyChecksOfCalibrate) {
    struct Case {
        const char* text1;
        const char* box;
        int testPoint;
    };
    const Case cases[] = {
        {"6021", "Max Freq exceeds maximum allowed", 0},
        {"949.9", "Test Frequency Outisde Cal Range", -1},
        {"2050.1", "Test Frequency Outisde Cal Range", 11},
        {"1050", "Connect through (exclude DUT and IN/OUT attenuators)", 1}, // halfway: the higher point
        {"1000", "Connect through (exclude DUT and IN/OUT attenuators)", 0},
        {"2000", "Connect through (exclude DUT and IN/OUT attenuators)", 10},
    };
    for (const Case& c : cases) {
        AmPmRig r;
        r.test->c.Text1 = c.text1;
        r.test->CalibrateClick();
        EXPECT_EQ(r.ts.dialogs.MessageTexts().front(), c.box) << c.text1;
        EXPECT_EQ(r.test->TestPoint, c.testPoint) << c.text1;
        EXPECT_TRUE(r.ts.shell.timer1);
    }
    AmPmRig lib(Profile::Library);
    lib.test->c.Text1 = "6011";
    lib.test->CalibrateClick();
    EXPECT_EQ(lib.ts.dialogs.MessageTexts().front(), "Max Freq exceeded");
    EXPECT_EQ(lib.ts.dialogs.shown.front().title, "AM to PM Calibration");
}

TEST(AmPm, LostInstrumentGivesNoMarkAndNoResult) {
    AmPmRig r;
    r.test->c.Text1 = "1500";
    r.OnBox("Connect through (exclude DUT and IN/OUT attenuators)", [&r] { r.vi.UnplugAfterOutput(300); });
    r.test->CalibrateClick();
    EXPECT_FALSE(r.test->CalDone);
    EXPECT_EQ(r.test->c.Command5Caption, "Calibrate");
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "No Response");
    EXPECT_EQ(r.ts.dialogs.shown.back().title, "AM-PM Test");

    // Calibrated, then the cable is pulled during the measurement.
    r.ts.dialogs = ScriptedDialogs();
    r.vi.Replug();
    r.test->CalibrateClick();
    ASSERT_TRUE(r.test->CalDone);
    r.OnBox("Connect DUT", [&r] { r.vi.UnplugAfterOutput(300); });
    r.test->StartClick();
    EXPECT_EQ(r.test->AmPmResult, 100);
    EXPECT_EQ(r.test->c.Text4, "");
    EXPECT_EQ(r.w.calls.size(), 3u); // only the load's: no graph of a partial sweep
}

TEST(AmPm, CalibrationTheInstrumentNeverAnsweredLeavesTheOneInForce) {
    // Calibrated at 1500 MHz; a calibration at 1200 MHz with other attenuations finds the
    // instrument silent at its check: the one at 1500 MHz stays in force, caption, point and
    // attenuations as they were.
    AmPmRig r;
    r.test->c.Text1 = "1500";
    r.test->CalibrateClick();
    ASSERT_TRUE(r.test->CalDone);
    r.test->c.Text1 = "1200";
    r.test->c.Text2 = "3";
    r.test->c.Text3 = "4";
    r.OnBox("Connect through (exclude DUT and IN/OUT attenuators)", [&r] { r.vi.Silent = true; });
    r.ts.dialogs.Clear();
    r.test->CalibrateClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "No Response");
    EXPECT_TRUE(r.test->CalDone);
    EXPECT_EQ(r.test->c.Command5Caption, "Calibrate*");
    EXPECT_EQ(r.test->TestPoint, 5);
    EXPECT_EQ(r.test->CalPoint, 5);
    EXPECT_EQ(r.test->InputAtten, 0);
    EXPECT_EQ(r.test->OutputAtten, 0);
    EXPECT_TRUE(r.ts.shell.timer1);
}

TEST(AmPm, SaveNeedsAMeasurement) {
    // Before any measurement, after a calibration (which sets the result to 100) and after a
    // measurement that lost the instrument there is no result: the file would hold the 100.
    AmPmRig r;
    auto refused = [&r](const char* what) {
        r.ExpectNothingToSave([&r] { r.test->SaveClick(); }, r.docs.path() + "/a.dat", "AM to PM Test", what);
    };
    refused("fresh");
    r.test->c.Text1 = "1500";
    r.CalibrateThenConnect(sim::Amplifier(15, 10, 1));
    ASSERT_TRUE(r.test->CalDone);
    refused("calibrated");
    r.test->StartClick();
    r.ts.dialogs.Clear();
    r.ts.dialogs.fileAnswers = {r.docs.path() + "/b.dat"};
    r.test->SaveClick();
    std::string saved, err;
    ASSERT_TRUE(ReadTextFile(r.docs.path() + "/b.dat", saved, err)) << err;
    EXPECT_NE(saved.find("\r\nMeasured AM to PM (deg/dB)=" + Format(r.test->AmPmResult, "#0.00") + " at Pin="),
              std::string::npos)
        << saved;
    r.OnBox("Connect DUT", [&r] { r.vi.UnplugAfterOutput(300); });
    r.test->StartClick();
    refused("lost");
}

TEST(AmPm, ErasedPowerTableIsAnIOError) {
    // Measured at 1500 MHz; then, the power table erased, at 1200 MHz: the box does not keep the
    // value of 1500 MHz as if it were this run's.
    AmPmRig r;
    r.test->c.Text1 = "1500";
    r.CalibrateThenConnect(sim::Amplifier(15, 10, 1));
    r.test->StartClick();
    ASSERT_NEAR(LeadingNumber(r.test->c.Text4), 1, 0.05) << r.test->c.Text4;
    r.m().Tables.PwrTable.assign(7000, '\0');
    r.test->c.Text1 = "1200";
    r.test->StartClick(); // Yes to "Cal Not at Correct Freq. Continue?"
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "I/O File Error");
    EXPECT_EQ(r.ts.dialogs.shown.back().title, "AM to PM Test");
    EXPECT_EQ(r.test->c.Text4, "");
    EXPECT_TRUE(r.ts.shell.timer1);
}

TEST(AmPm, StartAtAnotherPointAndDoubtfulReadouts) {
    AmPmRig r;
    r.test->c.Text1 = "1500";
    r.CalibrateThenConnect(sim::Amplifier(15, 10, 1));
    r.test->c.Text1 = "1200";
    r.ts.dialogs.Clear();
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts().front(), "Cal Not at Correct Freq. Continue?");
    EXPECT_EQ(r.test->c.Text4.substr(r.test->c.Text4.size() - 2), " ?");
    EXPECT_FALSE(r.test->CalDone);
    EXPECT_EQ(r.test->c.Command5Caption, "Calibrate");

    // Without a calibration: "Cal Not Done. Continue?"; No ends without a command.
    r.ts.dialogs.Clear();
    r.vi.ClearTranscript();
    r.ts.dialogs.msgAnswers = {MsgResult::No};
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Cal Not Done. Continue?"});
    EXPECT_TRUE(r.vi.Commands().empty());

    // Read-outs beyond the measured input range are doubtful.
    for (const char* readout : {"-30", "10"}) {
        AmPmRig q;
        q.test->c.Text1 = "1500";
        q.CalibrateThenConnect(sim::Amplifier(15, 10, 1));
        q.test->c.Text6 = readout;
        q.test->StartClick();
        EXPECT_TRUE(q.test->ResultDoubtful) << readout;
    }
}

TEST(AmPm, CalibrationOfAnotherPlanIsNotAtTheTestFrequency) {
    // Calibrated at 1500 MHz, point 6; on a plan of 3 to 4 GHz point 6 is 3500 MHz.
    AmPmRig r;
    r.test->c.Text1 = "1500";
    r.CalibrateThenConnect(sim::Amplifier(15, 10, 1));
    ASSERT_TRUE(r.test->CalDone);
    r.LoadPlan(3e9, 4e9, 11);
    r.test->c.Text1 = "3500";
    r.ts.dialogs.msgAnswers = {MsgResult::No};
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Cal Not at Correct Freq. Continue?"});
    EXPECT_TRUE(r.vi.Commands().empty());
    // Yes: measured, doubtful, and no longer calibrated.
    r.test->StartClick();
    EXPECT_EQ(r.test->c.Text4.substr(r.test->c.Text4.size() - 2), " ?") << r.test->c.Text4;
    EXPECT_FALSE(r.test->CalDone);
}

TEST(AmPm, RefusedWithoutATransmissionCorrection) {
    // Without S21 terms every corrected reading is zero, and so would be the value shown.
    for (Profile p : {Profile::Program, Profile::Library}) {
        AmPmRig r(p);
        r.m().Cal.S21CalOn = false;
        r.test->c.Text1 = "1500";
        r.test->CalibrateClick();
        r.test->StartClick();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(),
                  (std::vector<std::string>{"No S21 Calibration", "No S21 Calibration"}));
        EXPECT_EQ(r.ts.dialogs.shown.back().title, "AM to PM Test");
        EXPECT_EQ(r.ts.dialogs.shown.back().icon, MsgIcon::Exclamation);
        EXPECT_TRUE(r.vi.Commands().empty());
        EXPECT_FALSE(r.test->CalDone);
        EXPECT_EQ(r.test->c.Text4, "0.00");
        EXPECT_TRUE(r.ts.shell.timer1);
    }
}

TEST(AmPm, ResultsFileAndGraphRange) {
    AmPmRig r;
    AmPmTest& t = *r.test;
    t.c.Text7 = "Amp 2";
    t.c.Text1 = "1500";
    t.c.Text6 = "-6";
    t.AmPmResult = 1.234;
    t.ResultValid = true;
    t.ResultDoubtful = true;
    for (int k = 0; k < kAmPmLevels; ++k) {
        t.Port2Dbm[k] = 15.6 - 1.05 * k;
        t.GainDb[k] = 15;
        t.AmPmPerLevel[k] = 1.2 + 0.6 * k / 20;
    }
    t.DrawGraph();
    EXPECT_EQ(r.w.range, (std::vector<double>{-22, 1, -0.5, 2}));
    EXPECT_EQ(r.w.points[0].front().first, t.Pin(20));

    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    const std::string text = t.ResultsFileText(when);
    const std::string head =
        "Amp 2\r\n" + PrintRecord().Text(DateText(when.date())).Zone().Text(TimeText(when.time())).Line() +
        "\r\r\n";
    const std::string body = "Test Frequency (MHz)=1500.0000\r\n"
                             "Measured AM to PM (deg/dB)=1.23 ? at Pin= -6.00 dBm\r\n"
                             "\r\n"
                             "  Pin(dBm)   AM to PM (deg/dB)\r\n"
                             "-20.40        1.80\r\n";
    EXPECT_EQ(text.substr(0, head.size() + body.size()), head + body);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 4 + 21);
    EXPECT_NE(text.find("\r\n0.60          1.20\r\n"), std::string::npos); // the top level last

    r.ts.dialogs.fileAnswers = {r.docs.path() + "/ampm.dat"};
    t.SaveClick();
    std::string saved, err;
    ASSERT_TRUE(ReadTextFile(r.docs.path() + "/ampm.dat", saved, err));
    EXPECT_EQ(saved.substr(head.size(), body.size()), body);
}

TEST(AmPm, CalibrationThatDoesNotCompleteChangesNothing) {
    // Calibrated at 1500 MHz and measured; then calibrated again at 1200 MHz with other
    // attenuations, or at 1500 MHz through a piece that turns the phase by 40 degrees, and the run
    // does not complete: the instrument is lost at the fourth level, or a reading comes cut short
    // (the instrument still answering). The calibration in force stays so, phases and all: the
    // next start measures as the first.
    struct Case {
        const char* what;
        const char* freq;
        const char* inputAtten;
        std::function<void(AmPmRig&)> fault;
    };
    const std::vector<Case> cases = {
        {"lost at 1200 MHz", "1200", "3",
         [](AmPmRig& r) { test::SilentAfter(r.vi, "YN", sim::Bytes{0, 3}, 5); }},
        {"lost at 1500 MHz", "1500", "0",
         [](AmPmRig& r) { test::SilentAfter(r.vi, "YN", sim::Bytes{0, 6}, 5); }},
        {"reading cut short at 0 dBm", "1500", "0",
         [](AmPmRig& r) { test::CutShortAt(r.vi, "YU", 1, 16, 16); }},
        {"reading cut short at -20 dBm", "1500", "0",
         [](AmPmRig& r) { test::CutShortAt(r.vi, "YU", 21, 16, 16); }},
    };
    for (const Case& c : cases) {
        AmPmRig r;
        r.test->c.Text1 = "1500";
        r.CalibrateThenConnect(sim::Amplifier(15, 10, 1));
        r.test->StartClick();
        const std::string first = r.test->c.Text4;
        ASSERT_NEAR(LeadingNumber(first), 1, 0.05) << c.what << ": " << first;
        const AmPmTest::Levels phases = r.test->PhaseCal;

        r.test->c.Text1 = c.freq;
        r.test->c.Text2 = c.inputAtten;
        r.ts.dialogs.onShow = nullptr;
        r.OnBox("Connect through (exclude DUT and IN/OUT attenuators)", [&r, &c] {
            r.vi.LevelDut = sim::Amplifier(0, 30, 0, 40);
            c.fault(r);
        });
        r.ts.dialogs.Clear();
        r.test->CalibrateClick();
        EXPECT_EQ(r.ts.dialogs.MessageTexts().back(), "No Response") << c.what;
        EXPECT_TRUE(r.test->CalDone) << c.what;
        EXPECT_EQ(r.test->c.Command5Caption, "Calibrate*") << c.what;
        EXPECT_EQ(r.test->CalPoint, 5) << c.what;
        EXPECT_EQ(r.test->TestPoint, 5) << c.what;
        EXPECT_EQ(r.test->InputAtten, 0) << c.what;
        EXPECT_TRUE(r.test->PhaseCal == phases) << c.what;
        EXPECT_TRUE(r.ts.shell.timer1) << c.what;

        r.vi.Silent = false;
        r.test->c.Text1 = "1500";
        r.test->c.Text2 = "0";
        r.ts.dialogs.onShow = nullptr;
        r.OnBox("Connect DUT", [&r] { r.vi.LevelDut = sim::Amplifier(15, 10, 1); });
        r.ts.dialogs.Clear();
        r.test->StartClick();
        EXPECT_EQ(r.ts.dialogs.MessageTexts(), std::vector<std::string>{"Connect DUT"}) << c.what;
        EXPECT_EQ(r.test->c.Text4, first) << c.what;
    }
}

TEST(AmPm, MeasurementReadingCutShortShowsNoResult) {
    // The instrument answers every check, but the reading at -10 dBm comes cut short: its port 2
    // values would read as zeros, a phase of 0 and a level at the floor.
    AmPmRig r;
    r.test->c.Text1 = "1500";
    r.CalibrateThenConnect(sim::Amplifier(15, 10, 1));
    ASSERT_TRUE(r.test->CalDone);
    r.OnBox("Connect DUT", [&r] { test::CutShortAt(r.vi, "YU", 11, 16, 16); });
    r.ts.dialogs.Clear();
    r.test->StartClick();
    EXPECT_EQ(r.ts.dialogs.MessageTexts(), (std::vector<std::string>{"Connect DUT", "No Response"}));
    EXPECT_EQ(r.test->c.Text4, "");
    EXPECT_EQ(r.w.calls.size(), 3u); // only the load's: no graph
    EXPECT_FALSE(r.test->ResultValid);
}
