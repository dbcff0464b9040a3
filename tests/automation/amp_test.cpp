// The amplifier tests by automation: a known amplifier on the bench recovered through the
// operations, the refusals and a lost instrument.

#include <map>

#include "lib_rig.h"
#include "model/textfmt.h"
#include "service/core/ampm.h"
#include "service/core/p1db.h"
#include "sim/service_player.h"
#include "sim/stored_memory.h"

namespace tam::test {
namespace {

// A client host that answers every box and plugs the amplifier in when asked for the device.
struct AmpBench {
    // The plan (MHz, points) on which the instrument is opened and calibrated for S21.
    explicit AmpBench(LibRig& r, double startMHz = 1000, double stepMHz = 100, int points = 11) : rig(r) {
        sim::WriteReceiverScalePowerTable(r.vi.Store);
        r.Open(startMHz, stepMHz, points); // by default 1 to 2 GHz
        r.CalibrateS21();
        host.context = this;
        host.MessageBox = [](void* ctx, const char* text, const char*, int32_t, int32_t) -> int32_t {
            auto* b = static_cast<AmpBench*>(ctx);
            b->boxes.push_back(text);
            if (std::string(text) == "Connect DUT") {
                b->rig.vi.LevelDut = sim::Amplifier(15, 10, 2);
                if (b->loseAtDut) b->rig.vi.UnplugAfterOutput(1); // after the alive check's answer
                if (b->atDut) b->atDut(b->rig);
            }
            if (std::string(text).rfind("Connect through", 0) == 0) {
                b->rig.vi.LevelDut = nullptr;
                if (b->silentAtThru) b->rig.vi.Silent = true;
                if (b->atThru) b->atThru(b->rig);
            }
            return 0;
        };
        r.host().SetHost(&host);
    }
    ~AmpBench() { rig.host().SetHost(nullptr); }
    LibRig& rig;
    TambrelinkUiHost host{};
    std::vector<std::string> boxes;
    bool loseAtDut = false; // the instrument goes silent once it has answered the check after "Connect DUT"
    bool silentAtThru = false; // the instrument is silent from "Connect through" on
    std::function<void(LibRig&)> atThru; // what else happens at "Connect through"
    std::function<void(LibRig&)> atDut;  // and at "Connect DUT"
};

TEST(LibraryP1dB, KnownAmplifierAtOnePointAndOverThePlan) {
    LibRig r;
    AmpBench bench(r);
    EXPECT_EQ(r.t.DoP1dBMeas(), "No cal");
    ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(1549.9).get()), "OK");
    const std::string one = r.t.DoP1dBMeas();
    EXPECT_NEAR(LeadingNumber(one), 10, 0.25) << one;
    EXPECT_EQ(one.find('?'), std::string::npos);
    EXPECT_EQ(bench.boxes.front(), "Connect through (exclude DUT and IN/OUT attenuators)");

    ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(0).get()), "OK");
    const std::string all = r.t.DoP1dBMeas();
    const auto items = Split(all);
    ASSERT_EQ(items.size(), 23u) << all; // eleven pairs and the empty tail after ", "
    EXPECT_EQ(items[0], "1000.000");
    EXPECT_EQ(items[20], " 2000.000");
    for (size_t k = 1; k < 22; k += 2) EXPECT_NEAR(LeadingNumber(items[k]), 10, 0.25) << all;
    EXPECT_EQ(all.substr(all.size() - 2), ", ");
}

TEST(LibraryP1dB, RefusedCalibrationsAndTheNextMeasurement) {
    LibRig r;
    AmpBench bench(r);
    ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(1500).get()), "OK");
    // A frequency beyond the limits changes nothing else: the calibration in force still serves.
    struct Case {
        double ftest;
        const char* answer;
    } cases[] = {{6010.1, "Error (invalid freq)"}, {0.2, "Error (invalid freq)"}, {-5, "Error (invalid freq)"}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.t.DoP1dBCal(V(1).get(), V(1).get(), V(c.ftest).get()), c.answer) << c.ftest;
        EXPECT_NEAR(LeadingNumber(r.t.DoP1dBMeas()), 10, 0.25) << c.ftest;
    }
    // So does a frequency beyond the plan.
    EXPECT_EQ(r.t.DoP1dBCal(V(1).get(), V(1).get(), V(2100).get()), "Error (freq outside current cal span)");
    EXPECT_NEAR(LeadingNumber(r.t.DoP1dBMeas()), 10, 0.25);
    EXPECT_EQ(r.st.P1dB().InputAtten, 0);
    r.m().Cal.UTCalOn = true;
    EXPECT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(1500).get()), "Error");
    r.m().Cal.UTCalOn = false;
    r.m().Cal.S21CalOn = false;
    EXPECT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(1500).get()), "Error");
    EXPECT_THROW(r.t.DoP1dBCal(V(0).get(), V(0).get(), V("fast").get()), com::RunTimeError);
}

TEST(LibraryP1dB, RefusedFrequencyLeavesTheEveryPointMeasurement) {
    // Every point calibrated on 1 to 3 GHz (21 points), then on 1 to 2 GHz (11): point 12 keeps
    // its through of 2.1 GHz. A refused single point must not make the next measurement one of
    // point 12, beyond the plan.
    LibRig r;
    AmpBench bench(r, 1000, 100, 21);
    ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(0).get()), "OK");
    ASSERT_EQ(r.Plan(1000, 100, 11), "OK");
    ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(0).get()), "OK");
    const std::pair<double, const char*> refused[] = {{99999, "Error (invalid freq)"},
                                                      {2100, "Error (freq outside current cal span)"}};
    for (auto [ftest, answer] : refused) {
        EXPECT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(ftest).get()), answer);
        const std::string all = r.t.DoP1dBMeas();
        EXPECT_EQ(Split(all).size(), 23u) << ftest << ": " << all;
    }
}

TEST(LibraryP1dB, ThroughsTakenOnAnotherPlanAreNoCalibration) {
    // The S21 calibration spans 1 to 4 GHz and is kept over the plans below. Throughs taken on one
    // plan, then a measurement on another: the same point numbers at other frequencies, or a test
    // point beyond the plan.
    struct Case {
        double ftest;
        double calStart;
        int calPoints;
        double measStart;
        int measPoints;
    } cases[] = {{1500, 1000, 11, 3000, 11}, {0, 1000, 11, 3000, 11}, {3500, 1000, 31, 1000, 11}};
    for (const Case& c : cases) {
        LibRig r;
        AmpBench bench(r, 1000, 100, 31);
        ASSERT_EQ(r.Plan(c.calStart, 100, c.calPoints), "OK");
        ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(c.ftest).get()), "OK") << c.ftest;
        ASSERT_EQ(r.Plan(c.measStart, 100, c.measPoints), "OK");
        EXPECT_EQ(r.t.DoP1dBMeas(), "No valid cal") << c.ftest;
        // Back on the plan of the throughs they serve again.
        ASSERT_EQ(r.Plan(c.calStart, 100, c.calPoints), "OK");
        const auto items = Split(r.t.DoP1dBMeas());
        ASSERT_FALSE(items.empty()) << c.ftest;
        EXPECT_NEAR(LeadingNumber(items[c.ftest == 0 ? 1 : 0]), 10, 0.25) << c.ftest;
    }
}

TEST(LibraryP1dB, ThroughsServeOnlyUnderATransmissionCorrection) {
    // Throughs taken at 300 MHz under an S21 calibration of 100 to 600 MHz. Without the
    // calibration every corrected reading is zero and the answer would be a number made of it;
    // on a plan that puts 250 MHz on the through's point the through is one of another frequency.
    struct Case {
        const char* what;
        std::function<void(LibRig&)> change;
    } cases[] = {
        {"calibration gone",
         [](LibRig& r) {
             ASSERT_EQ(r.t.InitVar(), "OK");
             ASSERT_EQ(r.Plan(100, 10, 51), "OK");
             ASSERT_FALSE(r.m().Cal.TransmissionCorrection());
         }},
        {"plan moved", [](LibRig& r) { ASSERT_EQ(r.Plan(150, 5, 51), "OK"); }},
    };
    for (const Case& c : cases) {
        LibRig r;
        AmpBench bench(r, 100, 10, 51);
        ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(300).get()), "OK") << c.what;
        ASSERT_NEAR(LeadingNumber(r.t.DoP1dBMeas()), 10, 0.25) << c.what;
        c.change(r);
        bench.boxes.clear();
        r.vi.ClearTranscript();
        EXPECT_EQ(r.t.DoP1dBMeas(), "No valid cal") << c.what;
        EXPECT_TRUE(bench.boxes.empty()) << c.what;
        if (r.m().Cal.TransmissionCorrection()) continue;
        // Nor does the window's Start on the same test, at the point of the through.
        P1dBTest& w = r.st.P1dB();
        w.c.Text1 = "300";
        w.StartClick();
        EXPECT_EQ(bench.boxes, std::vector<std::string>{"No S21 Calibration"});
        EXPECT_TRUE(r.vi.Commands().empty());
    }
}

TEST(LibraryP1dB, WindowStartAfterACalibrationOverThePlan) {
    // The calibration over the plan leaves the calibrated point one past the last; the hidden
    // window's single point, answered Yes to the question, measures against a through that was
    // taken, not the empty one beyond the plan.
    LibRig r;
    AmpBench bench(r);
    ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(0).get()), "OK");
    P1dBTest& w = r.st.P1dB();
    w.c.Text1 = "1500";
    bench.boxes.clear();
    w.StartClick();
    EXPECT_EQ(bench.boxes, (std::vector<std::string>{"Cal Not at Correct Freq. Continue?", "Connect DUT"}));
    EXPECT_NEAR(LeadingNumber(w.c.Text6), 15, 0.1) << w.c.Text6;
    EXPECT_NEAR(LeadingNumber(w.c.Text4), 10, 0.25) << w.c.Text4;
    EXPECT_EQ(w.c.Text4.find('?'), std::string::npos) << w.c.Text4;
}

TEST(LibraryP1dB, PointsOutsideTheCalibrationAreNotMeasured) {
    LibRig r;
    AmpBench bench(r);
    ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(0).get()), "OK");
    ASSERT_EQ(r.Plan(1000, 50, 21), "OK"); // ten points more than the calibration holds
    bench.boxes.clear();
    r.vi.ClearTranscript();
    EXPECT_EQ(r.t.DoP1dBMeas(), "No valid cal");
    EXPECT_TRUE(bench.boxes.empty());
    EXPECT_TRUE(r.vi.Commands().empty());
}

TEST(LibraryP1dB, InstrumentLostDuringThePointsIsNoResult) {
    // The instrument answers the check before the points and then no more: no point's value is
    // answered as a measurement. The calibration stays in force for the next measurement.
    for (double ftest : {1500.0, 0.0}) {
        LibRig r;
        AmpBench bench(r);
        ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(ftest).get()), "OK") << ftest;
        bench.loseAtDut = true;
        EXPECT_EQ(r.t.DoP1dBMeas(), "No Response (P1dB Test)") << ftest;
        EXPECT_TRUE(r.st.P1dB().CalDone) << ftest;
        EXPECT_EQ(r.st.P1dB().TestPoint, ftest == 0 ? 0 : 5) << ftest;
    }
}

TEST(LibraryAmplifierTests, CalibrationThatDoesNotCompleteChangesNothing) {
    // Calibrated; then calibrated again through a 3 dB pad with other attenuations, and the run does
    // not complete: the instrument is lost part-way (within the point's levels, or once three points
    // are done), or a reading comes cut short while it still answers. "Error", and the first
    // calibration serves the next measurement as it was.
    auto lostAfter = [](sim::Bytes yn, int n) {
        return [yn, n](LibRig& rig) { SilentAfter(rig.vi, "YN", yn, n); };
    };
    auto cutShort = [](int reading) { return [reading](LibRig& rig) { CutShortAt(rig.vi, "YU", reading, 16, 16); }; };
    struct Case {
        bool p1db;
        double ftest;
        std::function<void(LibRig&)> fault;
        const char* what;
    } cases[] = {
        // Point 6 at its fourth level (0 to -3 dBm), or point 4 selected.
        {true, 1500, lostAfter({0, 6}, 5), "P1dB lost within the point"},
        {true, 0, lostAfter({0, 4}, 1), "P1dB lost at the fourth point"},
        {true, 1500, cutShort(1), "P1dB cut short at 0 dBm"},
        {true, 0, cutShort(3 * 21 + 1), "P1dB cut short at the fourth point"},
        {false, 1500, lostAfter({0, 6}, 5), "AM to PM lost within the point"},
        {false, 1200, lostAfter({0, 3}, 5), "AM to PM lost at another point"},
        {false, 1500, cutShort(1), "AM to PM cut short at 0 dBm"},
        {false, 1500, cutShort(21), "AM to PM cut short at -20 dBm"},
    };
    for (const Case& c : cases) {
        LibRig r;
        AmpBench bench(r);
        auto calibrate = [&r, &c](double loss, double ftest) {
            return c.p1db ? r.t.DoP1dBCal(V(loss).get(), V(loss).get(), V(ftest).get())
                          : r.t.DoAMPMCal(V(loss).get(), V(loss).get(), V(ftest).get());
        };
        auto measure = [&r, &c] { return c.p1db ? r.t.DoP1dBMeas() : r.t.DoAMPMMeas(V(0).get()); };
        ASSERT_EQ(calibrate(0, c.p1db ? c.ftest : 1500), "OK") << c.what;
        const std::string before = measure();
        ASSERT_NE(LeadingNumber(before), 0) << c.what << ": " << before;
        bench.atThru = [&c](LibRig& rig) {
            rig.vi.Dut = sim::Attenuator(3);
            c.fault(rig);
        };
        EXPECT_EQ(calibrate(10, c.ftest), "Error") << c.what;
        bench.atThru = nullptr;
        r.vi.Silent = false;
        EXPECT_EQ(measure(), before) << c.what;
    }
}

TEST(LibraryAmplifierTests, MeasurementReadingCutShortAnswersNoValue) {
    // The instrument answers every check, but one reading of the measurement comes cut short: its
    // port 2 values would read as zeros. No value is answered for it; the calibration stays.
    struct Case {
        bool p1db;
        double ftest;
        int reading;
        const char* answer;
    } cases[] = {{true, 1500, 1, "No Response (P1dB Test)"},
                 {true, 0, 3 * 21 + 5, "No Response (P1dB Test)"},
                 {false, 1500, 2, ""}};
    for (const Case& c : cases) {
        LibRig r;
        AmpBench bench(r);
        const std::string what = std::string(c.p1db ? "P1dB " : "AM to PM ") + NumText(c.ftest);
        ASSERT_EQ(c.p1db ? r.t.DoP1dBCal(V(0).get(), V(0).get(), V(c.ftest).get())
                         : r.t.DoAMPMCal(V(0).get(), V(0).get(), V(c.ftest).get()),
                  "OK")
            << what;
        auto measure = [&r, &c] { return c.p1db ? r.t.DoP1dBMeas() : r.t.DoAMPMMeas(V(0).get()); };
        bench.atDut = [&c](LibRig& rig) { CutShortAt(rig.vi, "YU", c.reading, 16, 16); };
        EXPECT_EQ(measure(), c.answer) << what;
        bench.atDut = nullptr;
        const std::string again = measure();
        EXPECT_NE(LeadingNumber(again), 0) << what << ": " << again;
    }
}

TEST(LibraryP1dB, PlanResultsAreSavedOnlyOnTheirPlan) {
    // Measured at every point of 1 to 2 GHz by automation, under an S21 calibration of 1 to 4 GHz;
    // the window's Save on a plan of 3 to 4 GHz would write the rows at the new plan's frequencies.
    LibRig r;
    AmpBench bench(r, 1000, 100, 31);
    ASSERT_EQ(r.Plan(1000, 100, 11), "OK");
    ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(0).get()), "OK");
    ASSERT_EQ(Split(r.t.DoP1dBMeas()).size(), 23u);
    P1dBTest& w = r.st.P1dB();
    ASSERT_EQ(r.Plan(3000, 100, 11), "OK");
    bench.boxes.clear();
    w.SaveClick();
    EXPECT_EQ(bench.boxes, std::vector<std::string>{"No valid measurement to save."});
    ASSERT_EQ(r.Plan(1000, 100, 11), "OK");
    bench.boxes.clear();
    w.SaveClick(); // the file dialog, cancelled by the host
    EXPECT_TRUE(bench.boxes.empty());
    EXPECT_EQ(r.host().shown.back().kind, "FileSave");
}

TEST(LibraryP1dB, PlanResultsFileHoldsTheAttenuationsMeasuredWith) {
    // Measured at every point by automation with 1 dB ahead of and 2 dB behind the 15 dB
    // amplifier; then calibrated again with 10 dB each. The window's results file holds the gains
    // as measured, 18 dB, not ones with attenuations never measured with.
    LibRig r;
    AmpBench bench(r);
    ASSERT_EQ(r.t.DoP1dBCal(V(1).get(), V(2).get(), V(0).get()), "OK");
    ASSERT_EQ(Split(r.t.DoP1dBMeas()).size(), 23u);
    ASSERT_EQ(r.t.DoP1dBCal(V(10).get(), V(10).get(), V(0).get()), "OK");
    const std::string file = r.st.P1dB().ResultsFileText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    const std::string head = "Frequency(MHz)  Gain(dB)   P1dB(dBm)\r\n";
    const size_t at = file.find(head);
    ASSERT_NE(at, std::string::npos) << file;
    const std::vector<std::string> rows = Split(file.substr(at + head.size()), '\n');
    ASSERT_EQ(rows.size(), 12u) << file; // and the empty tail
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(rows[i].substr(17, 4), "18.0") << rows[i];
}

TEST(LibraryP1dB, LostInstrument) {
    LibRig r;
    AmpBench bench(r);
    ASSERT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(0).get()), "OK");
    // Silent at the check before the points.
    bench.host.MessageBox = [](void* ctx, const char* text, const char*, int32_t, int32_t) -> int32_t {
        auto* b = static_cast<AmpBench*>(ctx);
        if (std::string(text) == "Connect DUT") b->rig.vi.Silent = true;
        return 0;
    };
    r.host().SetHost(&bench.host);
    EXPECT_EQ(r.t.DoP1dBMeas(), "No Response (P1dB Test)");
    r.vi.Silent = false;
    // A calibration that loses the instrument puts nothing in force: the one before stays.
    bench.host.MessageBox = [](void* ctx, const char* text, const char*, int32_t, int32_t) -> int32_t {
        auto* b = static_cast<AmpBench*>(ctx);
        if (std::string(text).rfind("Connect through", 0) == 0) b->rig.vi.UnplugAfterOutput(1);
        return 0;
    };
    r.host().SetHost(&bench.host);
    EXPECT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(0).get()), "Error");
    r.vi.Replug();
    EXPECT_EQ(Split(r.t.DoP1dBMeas()).size(), 23u);
}

TEST(LibraryAmPm, KnownAmplifierAndRefusals) {
    LibRig r;
    EXPECT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(1500).get()), "Error"); // MaxFreq 0 before opening
    AmpBench bench(r);
    EXPECT_EQ(r.t.DoAMPMMeas(V(-10).get()), "No calibration (AM to PM)");
    EXPECT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(0.29).get()), "Error");
    EXPECT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(2100).get()), "Error");
    ASSERT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(1500).get()), "OK");
    for (double p : {-60.5, 30.5}) EXPECT_EQ(r.t.DoAMPMMeas(V(p).get()), "Invalid level (AM to PM)");
    const std::string v = r.t.DoAMPMMeas(V(-10).get());
    EXPECT_NEAR(LeadingNumber(v), 2, 0.05) << v;
    // A refused frequency changes nothing: the calibration at 1500 MHz still serves.
    EXPECT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(2100).get()), "Error");
    EXPECT_NEAR(LeadingNumber(r.t.DoAMPMMeas(V(-10).get())), 2, 0.05);
    ASSERT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(1500).get()), "OK");

    // Losing the instrument at the measurement gives the empty text.
    bench.host.MessageBox = [](void* ctx, const char* text, const char*, int32_t, int32_t) -> int32_t {
        auto* b = static_cast<AmpBench*>(ctx);
        if (std::string(text) == "Connect DUT") b->rig.vi.Silent = true;
        return 0;
    };
    r.host().SetHost(&bench.host);
    EXPECT_EQ(r.t.DoAMPMMeas(V(-10).get()), "");
    r.vi.Silent = false;
}

TEST(LibraryAmplifierTests, SilentCalibrationChangesNothing) {
    // Calibrated at 1500 MHz, then a calibration refused for a silent instrument ("Error"): the one
    // in force serves the next measurement as it was, with its point, attenuations and mode.
    struct Case {
        bool p1db;
        double loss1, loss2, ftest;
    } cases[] = {{true, 10, 10, 1200}, {true, 10, 10, 0}, {false, 10, 10, 1500}, {false, 3, 0, 1200}};
    for (const Case& c : cases) {
        LibRig r;
        AmpBench bench(r);
        auto calibrate = [&r, &c](double loss1, double loss2, double ftest) {
            return c.p1db ? r.t.DoP1dBCal(V(loss1).get(), V(loss2).get(), V(ftest).get())
                          : r.t.DoAMPMCal(V(loss1).get(), V(loss2).get(), V(ftest).get());
        };
        auto measure = [&r, &c] { return c.p1db ? r.t.DoP1dBMeas() : r.t.DoAMPMMeas(V(0).get()); };
        const std::string what = std::string(c.p1db ? "P1dB " : "AM to PM ") + NumText(c.ftest);
        ASSERT_EQ(calibrate(0, 0, 1500), "OK") << what;
        const std::string before = measure();
        ASSERT_NE(LeadingNumber(before), 0) << what << ": " << before;
        bench.silentAtThru = true;
        EXPECT_EQ(calibrate(c.loss1, c.loss2, c.ftest), "Error") << what;
        bench.silentAtThru = false;
        r.vi.Silent = false;
        EXPECT_EQ(measure(), before) << what;
    }
}

TEST(LibraryAmplifierTests, SilentWindowCommandChangesNothing) {
    // Calibrated by automation at 1500 MHz; then the test's window calibrates or starts at another
    // frequency, or with another attenuation (the output one of the gain-compression test, the
    // input one of AM to PM), and finds the instrument silent. The next measurement by automation
    // is the one before, not "No valid cal" nor one taken with the window's attenuation.
    struct Case {
        bool p1db;
        const char* freq;
        const char* loss;
    } cases[] = {{true, "1200", "0"}, {true, "1500", "10"}, {false, "1200", "0"}, {false, "1500", "3"}};
    for (bool start : {false, true}) {
        for (const Case& c : cases) {
            LibRig r;
            AmpBench bench(r);
            const std::string what = std::string(start ? "Start " : "Calibrate ") + (c.p1db ? "P1dB " : "AM to PM ") +
                                     c.freq + " MHz, " + c.loss + " dB";
            auto measure = [&r, &c] { return c.p1db ? r.t.DoP1dBMeas() : r.t.DoAMPMMeas(V(0).get()); };
            ASSERT_EQ(c.p1db ? r.t.DoP1dBCal(V(0).get(), V(0).get(), V(1500).get())
                             : r.t.DoAMPMCal(V(0).get(), V(0).get(), V(1500).get()),
                      "OK")
                << what;
            const std::string before = measure();
            ASSERT_NE(LeadingNumber(before), 0) << what << ": " << before;
            (start ? bench.atDut : bench.atThru) = [](LibRig& rig) { rig.vi.Silent = true; };
            bench.boxes.clear();
            if (c.p1db) {
                P1dBTest& w = r.st.P1dB();
                w.c.Text1 = c.freq;
                w.c.Text3 = c.loss;
                start ? w.StartClick() : w.CalibrateClick();
            } else {
                AmPmTest& w = r.st.AmPm();
                w.c.Text1 = c.freq;
                w.c.Text2 = c.loss;
                start ? w.StartClick() : w.CalibrateClick();
            }
            bench.atDut = bench.atThru = nullptr;
            r.vi.Silent = false;
            ASSERT_EQ(bench.boxes.back(), "No Response") << what;
            EXPECT_EQ(measure(), before) << what;
        }
    }
}

TEST(LibraryAmplifierTests, LevelSweepThatFailsLeavesMeasureAtThePlanLevel) {
    // The plan plays at 0 dBm. A calibration or measurement of either test fails at the level
    // step of -6 dBm: the instrument falls silent there and answers again afterwards, or the step's
    // reading comes cut short while it answers. The next Measure plays every point at 0 dBm, and
    // the test level is 0 dBm again.
    auto silentAt = [](int yn) { return [yn](LibRig& rig) { SilentAfter(rig.vi, "YN", sim::Bytes{0, 6}, yn); }; };
    auto cutShortAt = [](int reading) {
        return [reading](LibRig& rig) { CutShortAt(rig.vi, "YU", reading, 16, 16); };
    };
    struct Case {
        const char* what;
        bool p1db, measure;
        std::function<void(LibRig&)> fault;
    } cases[] = {
        // The "YN" before the sweep, then one a level from 0 dBm down: the 8th at -6 dBm.
        {"P1dB calibration lost", true, false, silentAt(8)},
        {"P1dB calibration cut short", true, false, cutShortAt(7)},
        {"P1dB measurement lost", true, true, silentAt(8)},
        {"P1dB measurement cut short", true, true, cutShortAt(7)},
        {"AM to PM calibration lost", false, false, silentAt(8)},
        {"AM to PM calibration cut short", false, false, cutShortAt(7)},
        {"AM to PM measurement lost", false, true, silentAt(8)},
        {"AM to PM measurement cut short", false, true, cutShortAt(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibRig r;
        AmpBench bench(r);
        auto calibrate = [&r, &c] {
            return c.p1db ? r.t.DoP1dBCal(V(0).get(), V(0).get(), V(1500).get())
                          : r.t.DoAMPMCal(V(0).get(), V(0).get(), V(1500).get());
        };
        if (c.measure) {
            ASSERT_EQ(calibrate(), "OK");
        }
        (c.measure ? bench.atDut : bench.atThru) = c.fault;
        const std::string answer = !c.measure ? calibrate() : c.p1db ? r.t.DoP1dBMeas() : r.t.DoAMPMMeas(V(0).get());
        EXPECT_EQ(answer, !c.measure ? "Error" : c.p1db ? "No Response (P1dB Test)" : "");
        bench.atDut = bench.atThru = nullptr;
        r.vi.Silent = false;
        EXPECT_FLOAT_EQ(r.m().Plan.TestLevel, 0);

        std::map<double, double> played; // dBm at each frequency
        r.vi.LevelDut = [&played](double f, double inputDbm) {
            played[f] = inputDbm;
            sim::SParams thru{};
            thru.S21 = thru.S12 = 1;
            return thru;
        };
        ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
        ASSERT_EQ(played.size(), 11u);
        for (auto [f, dbm] : played) EXPECT_NEAR(dbm, 0, 0.1) << f / 1e6 << " MHz";
    }
}

TEST(LibraryAmPm, CalibrationOfAnotherPlanIsNoCalibration) {
    // The S21 calibration spans 1 to 4 GHz and is kept over the plans below: the through's point
    // number at another frequency, or beyond the plan.
    struct Case {
        double ftest, measStart;
    } cases[] = {{1500, 3000}, {3500, 1000}};
    for (const Case& c : cases) {
        LibRig r;
        AmpBench bench(r, 1000, 100, 31);
        ASSERT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(c.ftest).get()), "OK") << c.ftest;
        ASSERT_EQ(r.Plan(c.measStart, 100, 11), "OK");
        EXPECT_EQ(r.t.DoAMPMMeas(V(-10).get()), "No valid cal (AM to PM)") << c.ftest;
        ASSERT_EQ(r.Plan(1000, 100, 31), "OK");
        EXPECT_NEAR(LeadingNumber(r.t.DoAMPMMeas(V(-10).get())), 2, 0.05) << c.ftest;
    }
}

TEST(LibraryAmPm, RefusedWithoutATransmissionCorrection) {
    // Without S21 terms every corrected reading is zero, and so would be the answer.
    LibRig r;
    sim::WriteReceiverScalePowerTable(r.vi.Store);
    r.Open(1000, 100, 11);
    r.vi.LevelDut = sim::Amplifier(15, 10, 2);
    EXPECT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(1500).get()), "Error");
    EXPECT_EQ(r.t.DoAMPMMeas(V(-10).get()), "No calibration (AM to PM)");
    // Calibrated with one, measured once it is no longer in force.
    r.vi.LevelDut = nullptr;
    r.CalibrateS21();
    ASSERT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(1500).get()), "OK");
    r.vi.LevelDut = sim::Amplifier(15, 10, 2);
    r.m().Cal.S21CalOn = false;
    EXPECT_EQ(r.t.DoAMPMMeas(V(-10).get()), "No valid cal (AM to PM)");
}

} // namespace
} // namespace tam::test
