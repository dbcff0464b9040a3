// Each calibration type made only through the window's controls, against the virtual instrument
// with a known error box and the kits' true standards: the plan applied (uploaded and played by
// the instrument), the type chosen, every step measured with what its prompt asks for, the
// calibration applied; a device then measures as its truth. A kept plan change re-grids the
// calibration, and a stop beyond it restores the calibrated plan.
//
// Tolerance: receiver noise 1e-4 rms at 140 kHz, at the 10 kHz bandwidth 2.7e-5 rms per receiver.
// Each corrected parameter carries the noise of the device's reading and of every standard's; the
// largest of some 800 such values (201 points, four parameters) reaches about 28 times the
// receiver noise here, so 40 times (1.1e-3) is allowed. A misplaced, unmeasured or wrongly solved
// standard misses by one to three orders of magnitude more (the box's terms are 0.05 to 1). The
// re-grid adds the spline's interpolation error of the smooth box between the 30 MHz calibration
// points, far below the noise at 10 MHz spacing: the same bound holds.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "caldialogs/core/cal_kit_form_engine.h"
#include "caldialogs/kit_fixture.h"
#include "calibration/cal_rig.h"
#include "instrument/point_processing.h"
#include "window_rig.h"

namespace tam {
namespace {

using namespace calrig;

const double kReceiverNoise = 1e-4 * std::sqrt(10e3 / 140e3);
const double kTol = 40 * kReceiverNoise;

using Standard = std::function<cdouble(double)>;
using Network = std::function<sim::SParams(double)>;

sim::SParams ToSim(const SParams& s) { return {s.m11, s.m21, s.m12, s.m22}; }
SParams Attenuator(double f) {
    const cdouble t = std::polar(0.5, -kTwoPi * f * 250e-12);
    return {0, t, t, 0};
}

struct TypeCase {
    const char* name;
    CalKind kind;
    const char* panel3;
    const char* calType;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class Proof : public ::testing::TestWithParam<TypeCase> {
protected:
    void SetUp() override {
        const CalKind k = GetParam().kind;
        r.vi.NoiseAt140k = 1e-4;
        r.vi.SeedNoise(2024);
        MakeKit(m().P1, 1.0);
        MakeKit(m().P2, 1.4);
        SetThruData(m(), DefinedThru);
        m().Enh.MiscCorrOff = true; // the rig's instrument has its high-band paths off
        const bool eightTerm = k == CalKind::UnknownThru;
        const bool matched2 = k == CalKind::S21 || k == CalKind::S11S21;
        r.vi.Errors = [eightTerm, matched2](double f) {
            const Box b = BoxAt(f, eightTerm);
            sim::TwelveTerms e{b.ED,    b.ES,    b.ERT,    b.EX,    b.EL,    b.ETT,
                               b.EDRev, b.ESRev, b.ERTRev, b.EXRev, b.ELRev, b.ETTRev, 0, 0};
            if (matched2) e.EL = e.ELRev = 0;
            if (eightTerm) {
                e.GammaF = std::polar(0.1, 1.0 - f * 1e-9);
                e.GammaR = std::polar(0.12, -0.5 + f * 1e-9);
            }
            return e;
        };
        r.vi.Dut = [this](double f) { return connected(f); };
        // The user connects what each prompt names.
        r.ts.dialogs.onShow = [this](const ShownDialog& d) { Connect(d.text); };
        // And works the step dialogs: both standards measured, then "Close".
        r.ts.shell.onShowForm = [this](const std::string& name, bool) {
            StepDialogState* d = name == "MatchCal" ? &r.w.MatchCal
                                 : name == "ShortCal" ? &r.w.ShortCal
                                 : name == "ThruCalForm" ? &r.w.ThruCalForm
                                                          : nullptr;
            ASSERT_TRUE(d) << name;
            r.w.DialogMeasure(*d, true);
            if (d != &r.w.ThruCalForm) r.w.DialogMeasure(*d, false);
            r.w.DialogClose(*d);
        };
    }
    DataModel& m() { return r.m(); }

    Standard Load(const CalKitPort& kit) { return [&kit](double f) { return kit.LoadAvail ? LoadTruth(f) : cdouble{}; }; }
    Standard Short(const CalKitPort& kit) { return [this, &kit](double f) { return ShortTruth(kit, f, m().Emb.SysZo); }; }
    Standard Open(const CalKitPort& kit) { return [this, &kit](double f) { return OpenTruth(kit, f, m().Emb.SysZo); }; }
    static Network Ports(Standard a, Standard b) { return [a, b](double f) { return sim::SParams{a(f), 0, 0, b(f)}; }; }
    static Network TwoPort(std::function<SParams(double)> s) { return [s](double f) { return ToSim(s(f)); }; }

    void Connect(const std::string& prompt) {
        const CalKitPort &k1 = m().P1, &k2 = GetParam().kind == CalKind::Insertable ? m().P2 : m().P1;
        auto starts = [&](const char* p) { return prompt.rfind(p, 0) == 0; };
        if (starts("Matched Load on Port 1 / Short on Port 2")) connected = Ports(Load(k1), Short(k1));
        else if (starts("Matched Load on Port 2 / Short on Port 1")) connected = Ports(Short(k1), Load(k1));
        else if (starts("Short on Port 1 / Open on Port 2")) connected = Ports(Short(k1), Open(k1));
        else if (starts("Open on Port 1 / Short on Port 2")) connected = Ports(Open(k1), Short(k1));
        else if (starts("Matched Load on Ports 1 & 2")) connected = Ports(Load(k1), Load(k2));
        else if (starts("Matched Load on Port 1")) connected = Ports(Load(k1), Load(k2));
        else if (starts("Short Circuit on Ports 1 and 2")) connected = Ports(Short(k1), Short(k2));
        else if (starts("Short Circuit on Port 1")) connected = Ports(Short(k1), Load(k2));
        else if (starts("Open Circuit on Ports 1 and 2")) connected = Ports(Open(k1), Open(k2));
        else if (starts("Open Circuit on Port 1")) connected = Ports(Open(k1), Load(k2));
        else if (starts("Short on Port 1, Open on Port 2")) connected = Ports(Short(k1), Open(k2));
        else if (starts("Terminate Ports 1 & 2") || starts("Termination or DUT")) connected = Ports(Load(k1), Load(k2));
        else if (prompt == "Connect through using Through Standard") connected = TwoPort(DefinedThru);
        else if (prompt == "Connect through") connected = TwoPort([](double f) { return LineThru(f, 16); });
        else if (starts("Connect Through")) connected = TwoPort([](double) { return SParams{0, 1, 1, 0}; });
    }

    // Presses every enabled step button of the type, in the window's order.
    void MeasureAllSteps() {
        for (StepButton b : {StepButton::Load, StepButton::Short, StepButton::Open, StepButton::Isolation,
                             StepButton::Through}) {
            r.w.StepClick(b);
        }
    }

    // Largest error of the corrected device over the plan, swept as the type's sweep loop does.
    double DeviceError() {
        const CalKind k = GetParam().kind;
        const MeasuredData& d = m().Meas;
        SweepRun run = Run(k);
        connected = run.device;
        test::RunSweep(r.rig, run.command, run.process, *run.counter);
        double e = 0;
        for (int i = 0; i < m().Plan.NumPoints; ++i) {
            const double f = PlanFreq(m().Plan, i);
            const SParams want = run.truth(f);
            if (k != CalKind::S11) e = std::max(e, std::abs(d.S21[i] - want.m21));
            if (k != CalKind::S21) e = std::max(e, std::abs(d.S11[i] - want.m11));
            if (k == CalKind::Insertable || k == CalKind::NonInsertable || k == CalKind::UnknownThru)
                e = std::max({e, std::abs(d.S12[i] - want.m12), std::abs(d.S22[i] - want.m22)});
        }
        return e;
    }
    struct SweepRun {
        Network device;
        std::function<SParams(double)> truth;
        const char* command;
        test::Processor process;
        int16_t* counter;
    };
    SweepRun Run(CalKind k) {
        SweepRunState& s = m().Run;
        switch (k) {
        case CalKind::S11: {
            auto truth = [](double f) { return SParams{std::polar(0.4, 1.0 - f * 1e-9), 0, 0, 0}; };
            return {Ports([truth](double f) { return truth(f).m11; }, Open(m().P1)), truth, "F", ProcessS11Data,
                    &s.PointIndex};
        }
        case CalKind::S21: return {TwoPort(Attenuator), Attenuator, "F", ProcessS21Data, &s.PointIndexS21};
        case CalKind::S11S21: return {TwoPort(Attenuator), Attenuator, "F", ProcessS11S21Data, &s.PointIndex2};
        case CalKind::UnknownThru: return {TwoPort(Device), Device, "A", ProcessAllDataUT, &s.PointIndex2};
        default: return {TwoPort(Device), Device, "A", ProcessAllData, &s.PointIndex2};
        }
    }

    test::WindowRig r;
    Network connected = sim::Thru();
};

TEST_P(Proof, CalibratedFromTheWindowAMeasuredDeviceIsItsTruth) {
    const TypeCase& c = GetParam();
    r.w.Form_Load();
    r.w.Show();
    r.ts.shell.panels[5] = "Sweep Off";
    // 201 points from 300 kHz to 6000.3 MHz: on the kits' data grid.
    r.ApplyPlan("0.3", "6000.3", 2);
    ASSERT_TRUE(m().Plan.SweepSet);
    ASSERT_EQ(r.vi.Plan.size(), 201u);
    ASSERT_NEAR(r.vi.Plan[200].Freq, 6000.3e6, 1.5);

    r.w.SelectType(c.kind);
    ASSERT_EQ(r.w.c.Type, c.kind);
    MeasureAllSteps();
    r.ts.dialogs.Clear();
    r.w.App_Cal_Click();
    for (const ShownDialog& d : r.ts.dialogs.shown) EXPECT_NE(d.title, "Apply Calibration") << d.text;
    EXPECT_FALSE(r.w.c.Visible);
    EXPECT_EQ(r.ts.shell.panels[3], c.panel3);
    EXPECT_EQ(m().Cal.CalType, c.calType);
    EXPECT_EQ(m().Cal.UTCalOn, c.kind == CalKind::UnknownThru);
    EXPECT_EQ(m().Terms.SavedNumPoints, 201);
    EXPECT_DOUBLE_EQ(m().Terms.SavedStopFreq, 6000.3e6);
    std::ifstream log(r.docs.path() + "0012-log.txt", std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str().rfind(std::string("Cal complete: ") + c.panel3 + " - Sweep Off. ", 0), 0u);

    EXPECT_LT(DeviceError(), kTol);

    // A kept change to 1 to 2 GHz re-grids the calibration.
    r.w.Show();
    r.ApplyPlan("1000", "2000", 1);
    ASSERT_TRUE(m().Cal.KeepCal);
    ASSERT_EQ(r.vi.Plan.size(), 101u);
    EXPECT_LT(DeviceError(), kTol);

    // A stop of 6.02 GHz lies beyond the calibration: its plan comes back, exactly as calibrated.
    r.ApplyPlan("1000", "6020", 1);
    EXPECT_FALSE(m().Cal.KeepCal);
    EXPECT_EQ(m().Plan.NumPoints, 201);
    EXPECT_DOUBLE_EQ(m().Plan.StartFreq, 300e3);
    EXPECT_EQ(r.w.c.Text2.Text, "6000.3000");
    ASSERT_EQ(r.vi.Plan.size(), 201u);
    EXPECT_LT(DeviceError(), kTol);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, Proof,
    ::testing::Values(TypeCase{"S11", CalKind::S11, "S11 Cal", "S11"},
                      TypeCase{"S21", CalKind::S21, "S21 Cal", "S21"},
                      TypeCase{"S11S21", CalKind::S11S21, "S11+S21 Cal", "both"},
                      TypeCase{"Insertable", CalKind::Insertable, "12 Term Cal", "All"},
                      TypeCase{"NonInsertable", CalKind::NonInsertable, "12 Term Cal", "All"},
                      TypeCase{"UnknownThru", CalKind::UnknownThru, "12 Term Cal (U/T)", "All"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every step of the one-kit type measured, the window closed; a port 1 kit without thru data
// loaded in the kit window moves the window to the insertable type, whose steps start afresh:
// "Apply Cal" then finds the calibration incomplete instead of solving from standards its steps
// never measured.
using KitWithoutThruAfterSteps = Proof;

TEST_P(KitWithoutThruAfterSteps, LeavesNoStepDone) {
    r.w.Form_Load();
    r.w.Show();
    r.ApplyPlan("0.3", "6000.3", 2);
    r.w.SelectType(CalKind::NonInsertable);
    MeasureAllSteps();
    ASSERT_TRUE(r.w.cal().LoadDone && r.w.cal().ShortDone && r.w.cal().ThruDone);
    r.w.Cls_Cal_Click();

    CalKitFormEngine kit{r.ts.s};
    kit.FormLoad();
    r.ts.dialogs.fileAnswers.push_back(
        test::WriteFile(r.docs.path() + "nothru.kit", test::KitHead() + "\"False\"\r\n\"False\"\r\nEOF\r\n"));
    ASSERT_TRUE(kit.LoadKit(1));

    r.w.Show();
    EXPECT_EQ(r.w.c.Type, CalKind::Insertable);
    EXPECT_EQ(r.w.c.M_Cal.Caption, "Load");
    EXPECT_EQ(r.w.c.Thru_Cal.Caption, "Through");
    r.ts.dialogs.Clear();
    r.w.App_Cal_Click();
    ASSERT_EQ(r.ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.ts.dialogs.shown[0].text, "Calibration Not Complete");
    EXPECT_EQ(r.ts.dialogs.shown[0].title, "Apply Calibration");
    EXPECT_FALSE(m().Cal.FullCalOn);
    EXPECT_NE(r.ts.shell.panels[3], "12 Term Cal");
}

INSTANTIATE_TEST_SUITE_P(
    OneKit, KitWithoutThruAfterSteps,
    ::testing::Values(TypeCase{"NonInsertable", CalKind::NonInsertable, "12 Term Cal", "All"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tam
