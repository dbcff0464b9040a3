// Reference plane, system impedance and impedance conversion.

#include "lib_rig.h"
#include "model/textfmt.h"

namespace tam::test {
namespace {

std::string Ref(LibRig& r, const char* p, Variant k) { return r.t.SetRef(V(p).get(), k.get()); }

TEST(LibraryRefPlane, SetAndQuery) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    r.m().Ref.EffEr = 4;
    EXPECT_EQ(Ref(r, "S21", V(0.05)), "0");
    EXPECT_FLOAT_EQ(r.m().Ref.RefLenS21, 0.1f);
    EXPECT_FLOAT_EQ(r.m().Ref.RefDelayS21, static_cast<float>(0.1f / 299792458.0));
    EXPECT_NEAR(std::stod(Ref(r, "s21", V("?"))), 0.05, 1e-8);
    struct Case {
        Variant k;
        const char* answer;
    } cases[] = {{V(10), "Error"}, {V(-10), "Error"}, {V(9.99), "0"}, {V("abc"), "Error"}, {V("auto"), "No Cal"}};
    for (auto& c : cases) EXPECT_EQ(Ref(r, "S11", c.k), c.answer);
    EXPECT_EQ(Ref(r, "S33", V(1)), "Error");
}

TEST(LibraryRefPlane, NumberBeforeAnyOpenIsStored) {
    LibRig r;
    ASSERT_EQ(r.m().Ref.EffEr, 0); // nothing opened yet
    EXPECT_EQ(Ref(r, "S11", V(0.05)), "0");
    EXPECT_EQ(r.m().Ref.RefLenS11, 0);
    EXPECT_EQ(Ref(r, "S11", V(12)), "Error");
}

TEST(LibraryRefPlane, ReflectionsAreHeldInDoublePrecision) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    r.m().Ref.EffEr = 2;
    // The length is the single 0.05 times the root of 2; S11 and S22 keep all of it, so the query
    // gives the single back.
    for (const char* p : {"S11", "S22"}) {
        ASSERT_EQ(Ref(r, p, V(0.05)), "0");
        EXPECT_EQ(Ref(r, p, V("?")), NumText(static_cast<double>(0.05f))) << p;
    }
    EXPECT_EQ(r.m().Ref.RefLenS11, static_cast<double>(0.05f) * std::sqrt(2.0));
    EXPECT_EQ(r.m().Ref.RefDelayS11, r.m().Ref.RefLenS11 / 299792458.0);
}

// S21 falling 36 degrees per 10 MHz step: 10 ns; the reflection travels the extension twice.
TEST(LibraryRefPlane, AutoFromThePhaseSlope) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    r.m().Cal.S21CalOn = true;
    auto slope = [](int k) {
        const double ph = -36.0 * (k - 1) * 3.141592653589793 / 180;
        return cdouble(std::cos(ph), std::sin(ph));
    };
    r.SetTrace(1024, 100e6, 10e6, r.m().Meas.S21, slope);
    r.SetTrace(1024, 100e6, 10e6, r.m().Meas.S11, slope);
    EXPECT_NEAR(std::stod(Ref(r, "S21", V("AUTO"))), 2.99792458, 1e-5);
    EXPECT_NEAR(r.m().Ref.RefPlaneLen, 2.99792458, 1e-5);
    EXPECT_NEAR(std::stod(Ref(r, "S11", V("AUTO"))), 2.99792458 / 2, 1e-5);
    // A fall of exactly 360 degrees per step wraps to no delay.
    r.SetTrace(20, 100e6, 10e6, r.m().Meas.S12, [](int) { return cdouble(1, 0); });
    EXPECT_EQ(Ref(r, "S12", V("AUTO")), "0");
}

// The present length L0 joins the mean delay's length before the halving of a reflection and
// before the dielectric factor: (L0 + tau x c) / 2 x sqrt(EffEr) for S11, without the halving for S21.
TEST(LibraryRefPlane, AutoAddsThePresentLengthBeforeHalvingAndDielectric) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    r.m().Cal.FullCalOn = true;
    r.m().Ref.EffEr = 4;
    auto slope = [](int k) {
        const double ph = -36.0 * (k - 1) * 3.141592653589793 / 180;
        return cdouble(std::cos(ph), std::sin(ph));
    };
    r.SetTrace(101, 100e6, 10e6, r.m().Meas.S11, slope);
    r.SetTrace(101, 100e6, 10e6, r.m().Meas.S21, slope);
    r.m().Ref.RefLenS11 = 0.5;
    r.m().Ref.RefLenS21 = 0.5f;
    const double s11 = (0.5 + 2.99792458) / 2 * 2, s21 = (0.5 + 2.99792458) * 2;
    EXPECT_NEAR(std::stod(Ref(r, "S11", V("AUTO"))), s11, 1e-5);
    EXPECT_NEAR(r.m().Ref.RefLenS11, s11, 1e-5);
    EXPECT_EQ(r.m().Ref.RefDelayS11, static_cast<double>(static_cast<float>(r.m().Ref.RefLenS11 / 299792458.0)));
    EXPECT_NEAR(std::stod(Ref(r, "S21", V("AUTO"))), s21, 1e-5);
    EXPECT_NEAR(r.m().Ref.RefPlaneLen, s21, 1e-5);
}

// The walk holds 1024 points: on a longer sweep AUTO answers "Error" with the lengths unchanged and
// the working length at the present one.
TEST(LibraryRefPlane, AutoOnMoreThan1024PointsIsAnError) {
    LibRig r;
    ASSERT_EQ(r.t.FND(), 42);
    r.m().Cal.S21CalOn = true;
    r.SetTrace(1025, 100e6, 1e6, r.m().Meas.S21, [](int k) { return std::polar(1.0, -0.1 * k); });
    r.m().Ref.RefLenS21 = 0.25f;
    r.m().Ref.RefDelayS21 = 1e-9f;
    r.m().Ref.RefPlaneLen = 7;
    EXPECT_EQ(Ref(r, "S21", V("AUTO")), "Error");
    EXPECT_EQ(r.m().Ref.RefLenS21, 0.25f);
    EXPECT_EQ(r.m().Ref.RefDelayS21, 1e-9f);
    EXPECT_EQ(r.m().Ref.RefPlaneLen, 0.25f);
}

// AUTO takes the phase slope of data measured on the plan in force: data of another plan, whose
// points lie another step apart, would give another length (here twice the true one); "Error" with
// the lengths unchanged until a measurement.
TEST(LibraryRefPlane, AutoNeedsDataOfThePlanInForce) {
    LibRig r;
    r.MeasureS21(sim::Attenuator(0, 2e-9), 100, 10, 101);
    ASSERT_EQ(r.Plan(100, 5, 101), "OK");
    EXPECT_EQ(Ref(r, "S21", V("AUTO")), "Error");
    EXPECT_EQ(r.m().Ref.RefLenS21, 0);
    EXPECT_EQ(r.m().Ref.RefDelayS21, 0);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_NEAR(std::stod(Ref(r, "S21", V("AUTO"))), 2e-9 * 299792458, 0.01);
}

// The extension found by AUTO stays when AUTO runs again on a measurement made with it in place.
TEST(LibraryRefPlane, AutoTwiceOnMeasuredDataKeepsTheExtension) {
    LibRig r;
    r.Open(100, 10, 101);
    r.CalibrateS21();
    r.vi.Dut = sim::Attenuator(0, 2e-9);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const double first = std::stod(Ref(r, "S21", V("AUTO")));
    EXPECT_NEAR(first, 2e-9 * 299792458, 0.01);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_NEAR(std::stod(Ref(r, "S21", V("AUTO"))), first, 0.01);
}

TEST(LibrarySysZo, To75AndBackTo50) {
    LibRig r;
    const cdouble s11(0.2, -0.1), s21(0.7, 0.2), s12(0.69, 0.21), s22(-0.15, 0.05);
    r.SetTrace(3, 1e6, 1e6, r.m().Meas.S11, [&](int) { return s11; });
    r.SetTrace(3, 1e6, 1e6, r.m().Meas.S21, [&](int) { return s21; });
    r.SetTrace(3, 1e6, 1e6, r.m().Meas.S12, [&](int) { return s12; });
    r.SetTrace(3, 1e6, 1e6, r.m().Meas.S22, [&](int) { return s22; });
    r.m().Emb.SysZo = 50;
    r.m().Cal.FullCalOn = true;
    EXPECT_EQ(r.t.SetSysZo(10, V(0).get()), "Error");
    EXPECT_EQ(r.t.SetSysZo(200, V(0).get()), "Error");
    EXPECT_EQ(r.t.SetSysZo(75, V("False").get()), "OK");
    EXPECT_TRUE(r.m().Emb.ConvertZo);
    EXPECT_GT(std::abs(r.m().Meas.S11[0] - s11), 0.05);
    EXPECT_EQ(r.t.SetSysZo(50, V(0).get()), "OK");
    EXPECT_FALSE(r.m().Emb.ConvertZo);
    for (auto [got, want] : {std::pair{r.m().Meas.S11[2], s11}, {r.m().Meas.S21[2], s21}, {r.m().Meas.S12[2], s12},
                             {r.m().Meas.S22[2], s22}})
        EXPECT_NEAR(std::abs(got - want), 0, 1e-6);
    // External match: flags set, data untouched.
    EXPECT_EQ(r.t.SetSysZo(75, V(1).get()), "OK");
    EXPECT_TRUE(r.m().Emb.ExtZoMatch);
    EXPECT_NEAR(std::abs(r.m().Meas.S11[0] - s11), 0, 1e-12);
    // From the external match to converted: the data are in 50 ohms and go to 75 from there.
    EXPECT_EQ(r.t.SetSysZo(75, V(0).get()), "OK");
    EXPECT_EQ(r.t.SetSysZo(50, V(0).get()), "OK");
    EXPECT_NEAR(std::abs(r.m().Meas.S11[0] - s11), 0, 1e-6);
    EXPECT_EQ(r.t.SetSysZo(11, V(0).get()), "OK");
    EXPECT_EQ(r.t.SetSysZo(199, V(0).get()), "OK");
}

// The data held are re-expressed whole, whatever plan is in force: a 51-point measurement
// renormalised while a 21-point plan is set reads on its own plan as one renormalised on it (its
// points 22 to 51 stayed in 50 ohms under the 75 ohms in force).
TEST(LibrarySysZo, DataOfAnotherPlanAreRenormalisedWhole) {
    LibRig here, away;
    here.MeasureS21(sim::MismatchedAttenuator(6));
    ASSERT_EQ(here.t.SetSysZo(75, V(0).get()), "OK");
    away.MeasureS21(sim::MismatchedAttenuator(6));
    ASSERT_EQ(away.Plan(200, 5, 21), "OK");
    ASSERT_EQ(away.t.SetSysZo(75, V(0).get()), "OK");
    ASSERT_EQ(away.Plan(100, 10, 51), "OK");
    EXPECT_EQ(away.GetData("S21", "REAL", 0), here.GetData("S21", "REAL", 0));
    EXPECT_EQ(away.GetData("S21", "IMAG", 0), here.GetData("S21", "IMAG", 0));
}

// A full calibration on ideal standards of the present plan.
void CalibrateFull(LibRig& r) {
    IdealKits(r);
    for (const auto& [standard, dut] : std::vector<std::pair<const char*, sim::DutModel>>{
             {"OPEN", sim::Reflects(1, 1)}, {"SHORT", sim::Reflects(-1, -1)}, {"LOAD", sim::Reflects(0, 0)},
             {"THRU", sim::Thru()}}) {
        r.vi.Dut = dut;
        ASSERT_EQ(r.t.MeasCal("ALL", standard), "OK");
    }
    ASSERT_EQ(r.t.AppCal("ALL"), "OK");
}

// Under an S21 calibration the conversion puts its placeholders (a 50-ohm match and no reverse
// path) in S11, S12 and S22: those traces then hold no measurement. After a full measurement they
// answered, as that measurement's, the match's reflection in 75 ohms (-0.2) and, back at 50 ohms,
// about 0; they now answer "Error" for each point, and S21 comes back to its 50-ohm values.
TEST(LibrarySysZo, TracesAPartialCalibrationDoesNotMeasureHoldNoMeasurementOnceConverted) {
    LibRig r;
    r.Open();
    CalibrateFull(r);
    r.vi.Dut = sim::MismatchedAttenuator(6);
    ASSERT_EQ(r.t.Measure(V("ALL").get()), "OK");
    r.CalibrateS21();
    r.vi.Dut = sim::MismatchedAttenuator(6);
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    const std::string s21 = r.GetData("S21", "REAL", 0);
    const std::string s11 = r.GetData("S11", "REAL", 0);
    ASSERT_NE(Split(s11)[1], "Error"); // the full measurement's, on this plan
    ASSERT_EQ(r.t.SetSysZo(75, V(0).get()), "OK");
    EXPECT_NE(r.GetData("S21", "REAL", 0), s21);
    for (const char* p : {"S11", "S12", "S22"}) {
        EXPECT_EQ(r.GetData(p, "REAL", 1), "Error") << p;
        EXPECT_EQ(r.t.SaveToMem(V(p).get()), "Error") << p;
    }
    ASSERT_EQ(r.t.SetSysZo(50, V(0).get()), "OK");
    const auto back = Split(r.GetData("S21", "REAL", 0)), want = Split(s21);
    ASSERT_EQ(back.size(), want.size());
    for (size_t i = 1; i < want.size(); i += 2) EXPECT_NEAR(std::stod(back[i]), std::stod(want[i]), 1e-6);
    EXPECT_EQ(r.GetData("S11", "REAL", 1), "Error");
    // A measurement the calibration makes is read again.
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_NE(Split(r.GetData("S21", "REAL", 1))[1], "Error");
}

// So also where a sweep converts: an S21 measurement at 75 ohms writes the placeholders over the
// others, which then hold no measurement.
TEST(LibrarySysZo, ASweepOfAPartialCalibrationLeavesTheOthersWithoutMeasurement) {
    LibRig r;
    r.Open();
    CalibrateFull(r);
    ASSERT_EQ(r.t.SetSysZo(75, V(0).get()), "OK");
    r.vi.Dut = sim::MismatchedAttenuator(6);
    ASSERT_EQ(r.t.Measure(V("ALL").get()), "OK");
    ASSERT_NE(Split(r.GetData("S11", "REAL", 1))[1], "Error");
    r.CalibrateS21();
    ASSERT_EQ(r.t.Measure(V("S21").get()), "OK");
    EXPECT_NE(Split(r.GetData("S21", "REAL", 1))[1], "Error");
    for (const char* p : {"S11", "S12", "S22"}) EXPECT_EQ(r.GetData(p, "REAL", 1), "Error") << p;
}

TEST(LibraryZConversion, SameImpedanceGivesTheParts) {
    LibRig r;
    Variant a11i = V(-0.1), a21r = V(0.7), a21i = V(0.2), a12r = V(0.69);
    const std::string same = r.t.ZConversion(V(50).get(), V(50).get(), V(0.2).get(), a11i.get(), a21r.get(),
                                             a21i.get(), a12r.get(), 0.21, -0.15, 0.05);
    const auto parts = Split(same);
    ASSERT_EQ(parts.size(), 8u);
    const double want[8] = {0.2, -0.1, 0.7, 0.2, 0.69, 0.21, -0.15, 0.05};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(std::stod(parts[i]), want[i], 1e-9) << i;
    EXPECT_EQ(com::VarText(a11i.get()), "-0.1"); // never written back
    // A matched load stays matched: 50 ohm seen from 75 ohm reflects -0.2.
    const auto to75 = Split(r.t.ZConversion(V(50).get(), V(75).get(), V(0).get(), V(0).get(), V(0).get(),
                                            V(0).get(), V(0).get(), 0, 0, 0));
    EXPECT_NEAR(std::stod(to75[0]), -0.2, 1e-5);
    EXPECT_EQ(r.t.ZConversion(V("x").get(), V(75).get(), V(0).get(), V(0).get(), V(0).get(), V(0).get(), V(0).get(),
                              0, 0, 0),
              "Error");
}

} // namespace
} // namespace tam::test
