// The amplifier tests by automation: a known amplifier on the bench recovered through the
// operations, the refusals and a lost instrument.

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
    explicit AmpBench(LibRig& r) : rig(r) {
        sim::WriteReceiverScalePowerTable(r.vi.Store);
        r.Open(1000, 100, 11); // 1 to 2 GHz
        r.CalibrateS21();
        host.context = this;
        host.MessageBox = [](void* ctx, const char* text, const char*, int32_t, int32_t) -> int32_t {
            auto* b = static_cast<AmpBench*>(ctx);
            b->boxes.push_back(text);
            if (std::string(text) == "Connect DUT") {
                b->rig.vi.LevelDut = sim::Amplifier(15, 10, 2);
                if (b->loseAtDut) b->rig.vi.UnplugAfterOutput(1); // after the alive check's answer
            }
            if (std::string(text).rfind("Connect through", 0) == 0) b->rig.vi.LevelDut = nullptr;
            return 0;
        };
        r.host().SetHost(&host);
    }
    ~AmpBench() { rig.host().SetHost(nullptr); }
    LibRig& rig;
    TambrelinkUiHost host{};
    std::vector<std::string> boxes;
    bool loseAtDut = false; // the instrument goes silent once it has answered the check after "Connect DUT"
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
    // A frequency beyond the plan has become the test point: no valid calibration for it.
    EXPECT_EQ(r.t.DoP1dBCal(V(1).get(), V(1).get(), V(2100).get()), "Error (freq outside current cal span)");
    EXPECT_EQ(r.t.DoP1dBMeas(), "No valid cal");
    r.m().Cal.UTCalOn = true;
    EXPECT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(1500).get()), "Error");
    r.m().Cal.UTCalOn = false;
    r.m().Cal.S21CalOn = false;
    EXPECT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(1500).get()), "Error");
    EXPECT_THROW(r.t.DoP1dBCal(V(0).get(), V(0).get(), V("fast").get()), com::RunTimeError);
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
    // A calibration that loses the instrument puts nothing in force.
    bench.host.MessageBox = [](void* ctx, const char* text, const char*, int32_t, int32_t) -> int32_t {
        auto* b = static_cast<AmpBench*>(ctx);
        if (std::string(text).rfind("Connect through", 0) == 0) b->rig.vi.UnplugAfterOutput(1);
        return 0;
    };
    r.host().SetHost(&bench.host);
    EXPECT_EQ(r.t.DoP1dBCal(V(0).get(), V(0).get(), V(0).get()), "Error");
    r.vi.Replug();
    EXPECT_EQ(r.t.DoP1dBMeas(), "No cal");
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
    // A frequency beyond the plan has become the test point: the calibration no longer serves.
    EXPECT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(2100).get()), "Error");
    EXPECT_EQ(r.t.DoAMPMMeas(V(-10).get()), "No valid cal (AM to PM)");
    ASSERT_EQ(r.t.DoAMPMCal(V(0).get(), V(0).get(), V(1500).get()), "OK");

    // Losing the instrument in the sweep gives the empty text, and a calibration "Error".
    bench.host.MessageBox = [](void* ctx, const char* text, const char*, int32_t, int32_t) -> int32_t {
        auto* b = static_cast<AmpBench*>(ctx);
        if (std::string(text) == "Connect DUT" || std::string(text).rfind("Connect through", 0) == 0)
            b->rig.vi.Silent = true;
        return 0;
    };
    r.host().SetHost(&bench.host);
    EXPECT_EQ(r.t.DoAMPMMeas(V(-10).get()), "");
    r.vi.Silent = false;
    EXPECT_EQ(r.t.DoAMPMCal(V(3).get(), V(0).get(), V(1200).get()), "Error");
    r.vi.Silent = false;
    // The silent calibration took 1200 MHz for the test point and 3 dB for the input: the one
    // at 1500 MHz no longer serves.
    EXPECT_EQ(r.st.AmPm().TestPoint, 2);
    EXPECT_EQ(r.st.AmPm().InputAtten, 3);
    r.host().SetHost(nullptr);
    EXPECT_EQ(r.t.DoAMPMMeas(V(-10).get()), "No valid cal (AM to PM)");
}

} // namespace
} // namespace tam::test
