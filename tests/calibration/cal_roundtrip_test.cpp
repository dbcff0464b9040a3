// Calibration end to end: the virtual instrument measures the standards of each calibration type
// through a known error box, the steps acquire them, the solver of the type recovers the terms,
// and a device measured afterwards by the sweep's point processing comes out as its truth.
//
// Tolerance: the instrument adds receiver noise of 1e-4 rms at the 140 kHz bandwidth, falling
// with the square root of the bandwidth; at the 10 kHz bandwidth used here that is 2.7e-5 rms per
// receiver. The calibration carries the noise of every standard's reading into the terms, and
// the device's own reading adds its own; the tests allow 20 times the receiver noise (5.3e-4) on
// every corrected parameter, which a calibration that misplaced or misaveraged a reading misses by
// orders of magnitude.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "cal_rig.h"
#include "calibration/cal_engine.h"
#include "instrument/point_processing.h"
#include "instrument/sweep_rig.h"

namespace tam {
namespace {

using namespace calrig;

constexpr int kBW = 4;                                                   // 10 kHz
const double kReceiverNoise = 1e-4 * std::sqrt(10e3 / 140e3);            // rms, per receiver
const double kRoundTripTol = 20 * kReceiverNoise;

sim::SParams ToSim(const SParams& s) { return {s.m11, s.m21, s.m12, s.m22}; }

using Standard = std::function<cdouble(double)>;

class RoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        ts.s.InitGlobals();
        m().Inst.InstrumentOpen = true;
        vi.NoiseAt140k = 1e-4;
        vi.SeedNoise(2024);
        rig.SetBandwidthIndex(kBW);
        // 21 points from 300 kHz (a raw-sample point) to 6 GHz, on the kits' data grid.
        rig.Plan(21, KitRowFreq(0), 300e6);
        MakeKit(m().P1, 1.0);
        MakeKit(m().P2, 1.4);
        vi.Dut = [this](double f) { return connected(f); };
        UseBox(false, false);
    }
    DataModel& m() { return ts.m(); }
    int n() { return m().Plan.NumPoints; }

    // The instrument's error box: the rig's box, with port 2 perfectly matched for the response
    // types (whose correction leaves the load match out), and with switch terms for the unknown
    // thru (whose readings take them out); the plain readings of the other types contain them.
    void UseBox(bool eightTerm, bool matchedPort2) {
        vi.Errors = [eightTerm, matchedPort2](double f) {
            const Box b = BoxAt(f, eightTerm);
            sim::TwelveTerms e{b.ED,    b.ES,    b.ERT,    b.EX,    b.EL,    b.ETT,
                               b.EDRev, b.ESRev, b.ERTRev, b.EXRev, b.ELRev, b.ETTRev, 0, 0};
            if (matchedPort2) e.EL = e.ELRev = 0;
            if (eightTerm) {
                e.GammaF = std::polar(0.1, 1.0 - f * 1e-9);
                e.GammaR = std::polar(0.12, -0.5 + f * 1e-9);
            }
            return e;
        };
    }

    // The standards of a port's kit as they really are.
    Standard Load(const CalKitPort& kit) {
        return [&kit](double f) { return kit.LoadAvail ? LoadTruth(f) : cdouble{}; };
    }
    Standard Short(const CalKitPort& kit) {
        return [this, &kit](double f) { return ShortTruth(kit, f, m().Emb.SysZo); };
    }
    Standard Open(const CalKitPort& kit) {
        return [this, &kit](double f) { return OpenTruth(kit, f, m().Emb.SysZo); };
    }
    static std::function<sim::SParams(double)> Ports(Standard g1, Standard g2) {
        return [g1, g2](double f) { return sim::SParams{g1(f), 0, 0, g2(f)}; };
    }
    static std::function<sim::SParams(double)> TwoPort(std::function<SParams(double)> s) {
        return [s](double f) { return ToSim(s(f)); };
    }

    // Connects the standards and runs the step as the window's handler does: the step is marked
    // done when it completes.
    void Step(std::function<sim::SParams(double)> standards, const std::function<bool()>& step,
              bool* mark = nullptr) {
        connected = std::move(standards);
        ASSERT_TRUE(step());
        if (mark) *mark = true;
    }

    // One sweep of the device through the point processing of the calibration type.
    void Sweep(std::function<sim::SParams(double)> device, const char* command, test::Processor process,
               int16_t& counter) {
        connected = std::move(device);
        test::RunSweep(rig, command, process, counter);
    }
    // Largest error of a device's corrected parameters over the plan.
    double DeviceError(const std::function<SParams(double)>& device, bool transmissionOnly = false) {
        const MeasuredData& d = m().Meas;
        double e = 0;
        for (int k = 0; k < n(); ++k) {
            const SParams want = device(PlanFreq(m().Plan, k));
            e = std::max({e, std::abs(d.S21[k] - want.m21)});
            if (!transmissionOnly)
                e = std::max({e, std::abs(d.S11[k] - want.m11), std::abs(d.S12[k] - want.m12),
                              std::abs(d.S22[k] - want.m22)});
        }
        return e;
    }
    double DeviceError12(bool unknownThru = false) {
        Sweep(TwoPort(Device), "A", unknownThru ? ProcessAllDataUT : ProcessAllData, m().Run.PointIndex2);
        return DeviceError(Device);
    }
    static double Distance(const SParams& a, const SParams& b) {
        return std::max({std::abs(a.m11 - b.m11), std::abs(a.m12 - b.m12), std::abs(a.m21 - b.m21),
                         std::abs(a.m22 - b.m22)});
    }

    test::SweepRig rig;
    test::TestSession& ts = rig.ts;
    sim::VirtualInstrument& vi = rig.vi;
    CalibrationEngine e{ts.s};
    std::function<sim::SParams(double)> connected = sim::Thru();
};

// A matched attenuator, for the response types.
SParams Attenuator(double f) {
    const cdouble t = std::polar(0.5, -kTwoPi * f * 250e-12);
    return {0, t, t, 0};
}

TEST_F(RoundTripTest, S11) {
    const CalKitPort& k1 = m().P1;
    Step(Ports(Load(k1), Load(k1)), [&] { return e.Match_Cal(); });
    Step(Ports(Short(k1), Load(k1)), [&] { return e.Short_Cal(); });
    Step(Ports(Open(k1), Load(k1)), [&] { return e.Open_Cal(); });
    e.CalcS11Terms();

    const Standard dut = [](double f) { return std::polar(0.4, 1.0 - f * 1e-9); };
    Sweep(Ports(dut, Open(k1)), "F", ProcessS11Data, m().Run.PointIndex);
    double err = 0;
    for (int k = 0; k < n(); ++k) err = std::max(err, std::abs(m().Meas.S11[k] - dut(PlanFreq(m().Plan, k))));
    EXPECT_LT(err, kRoundTripTol);
}

TEST_F(RoundTripTest, S21) {
    UseBox(false, true);
    const CalKitPort& k1 = m().P1;
    Step(TwoPort([](double) { return SParams{0, 1, 1, 0}; }), [&] { return e.ThruCal(); }, &e.ThruDone);
    Step(Ports(Load(k1), Load(k1)), [&] { return e.IsoCal(); }, &e.IsoDone);
    e.TakeStepReadings(false, false);
    e.CalcS21Terms();

    Sweep(TwoPort(Attenuator), "F", ProcessS21Data, m().Run.PointIndexS21);
    EXPECT_LT(DeviceError(Attenuator, true), kRoundTripTol);
}

TEST_F(RoundTripTest, S11S21WithAndWithoutEnhancedIsolation) {
    UseBox(false, true);
    const CalKitPort& k1 = m().P1;
    for (const int check3 : {0, 1}) {
        SCOPED_TRACE(check3);
        ts.calWindow.check3 = check3;
        Step(Ports(Load(k1), Load(k1)), [&] { return e.Match_Cal3(); });
        Step(Ports(Short(k1), Load(k1)), [&] { return e.Short_Cal3(); });
        Step(Ports(Open(k1), Load(k1)), [&] { return e.Open_Cal3(); });
        Step(TwoPort([](double) { return SParams{0, 1, 1, 0}; }), [&] { return e.ThruCal3(); });
        e.TakeStepReadings(false, true);
        e.CalcS11Terms();
        e.CalcS11S21Terms();
        EXPECT_EQ(m().Cal.EnhIso, check3);

        Sweep(TwoPort(Attenuator), "F", ProcessS11S21Data, m().Run.PointIndex2);
        double err = DeviceError(Attenuator, true);
        for (int k = 0; k < n(); ++k) err = std::max(err, std::abs(m().Meas.S11[k]));
        EXPECT_LT(err, kRoundTripTol);
    }
}

TEST_F(RoundTripTest, InsertableTwelveTerm) {
    const CalKitPort &k1 = m().P1, &k2 = m().P2;
    for (const int check3 : {0, 1}) {
        SCOPED_TRACE(check3);
        ts.calWindow.check3 = check3;
        Step(Ports(Load(k1), Load(k2)), [&] { return e.Match_Cal2(); }, &e.LoadDone);
        Step(Ports(Short(k1), Short(k2)), [&] { return e.Short_Cal2(); }, &e.ShortDone);
        Step(Ports(Open(k1), Open(k2)), [&] { return e.Open_Cal2(); }, &e.OpenDone);
        Step(TwoPort([](double) { return SParams{0, 1, 1, 0}; }), [&] { return e.ThruCal2(); }, &e.ThruDone);
        // Ticked, the isolation step is the short/open pair that completes the model's states.
        Step(check3 ? Ports(Short(k1), Open(k2)) : Ports(Load(k1), Load(k2)), [&] { return e.IsoCal2(); },
             &e.IsoDone);
        e.TakeStepReadings(true, true);
        e.Calc12Terms();
        EXPECT_EQ(m().Cal.EnhIso, check3);
        EXPECT_LT(DeviceError12(), kRoundTripTol);
        e.LoadDone = e.ShortDone = e.OpenDone = e.ThruDone = e.IsoDone = false; // "Apply Cal"
    }
}

// "Enhanced isolation" in force from an earlier calibration, and this calibration without the
// enhanced isolation step: its model would be fitted from leakage readings of another time (here
// plainly wrong ones). The calibration keeps to the measured isolation instead.
TEST_F(RoundTripTest, InsertableWithoutTheEnhancedStepIgnoresAStaleEnhancedIsolation) {
    const CalKitPort &k1 = m().P1, &k2 = m().P2;
    ts.calWindow.check3 = 1;
    Step(Ports(Short(k1), Open(k2)), [&] { return e.IsoCal2(); }, &e.IsoDone);
    e.IsoDone = false; // that calibration was applied
    for (CVec* v : {&e.LeakFwdSO, &e.LeakRevSO, &e.LeakFwdShort, &e.LeakRevShort})
        std::fill(v->begin(), v->end(), cdouble(0.05, -0.02));
    m().Cal.EnhIso = 1;

    Step(Ports(Load(k1), Load(k2)), [&] { return e.Match_Cal2(); }, &e.LoadDone);
    Step(Ports(Short(k1), Short(k2)), [&] { return e.Short_Cal2(); }, &e.ShortDone);
    Step(Ports(Open(k1), Open(k2)), [&] { return e.Open_Cal2(); }, &e.OpenDone);
    Step(TwoPort([](double) { return SParams{0, 1, 1, 0}; }), [&] { return e.ThruCal2(); }, &e.ThruDone);
    e.TakeStepReadings(true, true);
    e.Calc12Terms();
    EXPECT_EQ(m().Cal.EnhIso, 0);
    EXPECT_LT(DeviceError12(), kRoundTripTol);
}

TEST_F(RoundTripTest, NonInsertableWithTheKitsThru) {
    SetThruData(m(), DefinedThru);
    const CalKitPort& k1 = m().P1; // one kit serves both ports
    for (const int check3 : {0, 1}) {
        SCOPED_TRACE(check3);
        ts.calWindow.check3 = check3;
        Step(Ports(Load(k1), Short(k1)), [&] { return e.Match_Cal4(true); });
        Step(Ports(Short(k1), Load(k1)), [&] { return e.Match_Cal4(false); }, &e.LoadDone);
        Step(Ports(Short(k1), Open(k1)), [&] { return e.ShortOpen_Cal(true); });
        Step(Ports(Open(k1), Short(k1)), [&] { return e.ShortOpen_Cal(false); }, &e.ShortDone);
        Step(TwoPort(DefinedThru), [&] { return e.ThruCal4(); }, &e.ThruDone);
        // Ticked, the model replaces the isolation step (the window disables it).
        if (!check3) Step(Ports(Load(k1), Load(k1)), [&] { return e.IsoCal2(); }, &e.IsoDone);
        e.TakeStepReadings(true, false);
        e.Calc12TermsN();
        EXPECT_EQ(m().Cal.EnhIso, check3);
        EXPECT_LT(DeviceError12(), kRoundTripTol);
    }
}

TEST_F(RoundTripTest, NonInsertableWithAnUnknownThru) {
    UseBox(true, false);
    m().Enh.MiscCorrOff = true; // no stored high-band corrections in this instrument
    const CalKitPort& k1 = m().P1;
    Step(Ports(Load(k1), Short(k1)), [&] { return e.Match_Cal5(true); });
    Step(Ports(Short(k1), Load(k1)), [&] { return e.Match_Cal5(false); });
    Step(Ports(Short(k1), Open(k1)), [&] { return e.ShortOpen_Cal2(true); });
    Step(Ports(Open(k1), Short(k1)), [&] { return e.ShortOpen_Cal2(false); });
    m().Cal.ThruApproxLen = 16; // as the unknown-thru dialog sets them
    m().Cal.ThruApproxEr = 1.0;
    Step(TwoPort([](double f) { return LineThru(f, 16); }), [&] { return e.ThruCal5(); });
    EXPECT_TRUE(m().Cal.ThruCalDone);
    Step(Ports(Load(k1), Load(k1)), [&] { return e.IsoCal2(); });
    e.TakeStepReadings(true, false);
    e.Calc12TermsUT(); // its question on the thru's length is answered Yes

    EXPECT_LT(DeviceError12(true), kRoundTripTol);
}

} // namespace
} // namespace tam
