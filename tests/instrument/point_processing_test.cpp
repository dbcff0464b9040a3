/*
 * Runs sweeps through the point processors against a simulated device behind a simulated error
 * box, and compares the corrected S-parameters with closed forms. A parameterised suite covers
 * each calibration mode, each with its own sweep command, point counter and expected parameters. A
 * fixture then adds reference planes, de-embedding and impedance conversion to the 12-term path.
 * The remaining tests check the loop around the correction: points per call, stopping at the
 * plan's end, points that break off, averaging, plot order and overlay redraws, and when window
 * events and timers run between points in the Program and Library profiles.
 */
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "instrument/point_processing.h"
#include "instrument/sweep_rig.h"
#include "instrument/usb_link.h"
#include "testsupport/near.h"

using namespace tam;
using test::ExpectNear;
using test::Processor;
using test::RunSweep;
using test::SweepRig;

namespace {

// Absolute tolerance on complex values, used with ExpectNear for the corrected points.
constexpr double kTol = 2e-6;
const cdouble kJ{0, 1};

// A band-pass with a mismatch that varies over the sweep, centred in it.
const sim::DutModel kFilter = sim::Bandpass(3e9, 1.5e9);

// Wraps the default error model with its switch terms removed and applies change to the terms at
// every frequency. A case can thus zero single terms such as ES or EX.
sim::ErrorModel Modified(std::function<void(sim::TwelveTerms&)> change) {
    return [base = test::WithoutSwitchTerms(sim::DefaultErrorModel()), change](double f) {
        sim::TwelveTerms e = base(f);
        change(e);
        return e;
    };
}

// Two frequency-dependent adapters for the unknown-thru case. Their transmission phases fall
// linearly, by 0.8 and 1.1 rad per GHz.
std::pair<sim::SParams, sim::SParams> Adapters(double f) {
    const double ghz = f / 1e9;
    const sim::SParams x{
        {0.05, 0.02 * ghz}, std::polar(0.95, -0.8 * ghz), std::polar(0.93, -0.8 * ghz), {0.07, -0.03}};
    const sim::SParams y{
        {-0.06, 0.04}, std::polar(0.9, -1.1 * ghz), std::polar(0.92, -1.1 * ghz), {0.03, 0.05 * ghz}};
    return {x, y};
}

struct ModeCase {
    const char* name;
    const char* command;
    Processor process;
    // Pointer to the SweepRunState counter that the processor advances. The test reads it through
    // r.m().Run and expects it to equal the plan's point count.
    int16_t SweepRunState::*counter;
    std::function<void(SweepRig&)> setUp;
    // What the corrected arrays must hold at point k: S11, S21, S12, S22 (unchecked when nullopt).
    std::function<std::array<std::optional<cdouble>, 4>(SweepRig&, int k)> expect;
};

// Expected values for the forward parameters only; S12 and S22 stay unchecked.
std::array<std::optional<cdouble>, 4> Forward(std::optional<cdouble> s11, std::optional<cdouble> s21) {
    return {s11, s21, std::nullopt, std::nullopt};
}
// Expected values for all four parameters, taken from the device's S-parameters.
std::array<std::optional<cdouble>, 4> All(const sim::SParams& d) {
    return {d.S11, d.S21, d.S12, d.S22};
}

const ModeCase kModes[] = {
    {"S11 one-port", "F", ProcessS11Data, &SweepRunState::PointIndex,
     [](SweepRig& r) {
         r.vi.Dut = sim::Reflects({0.3, -0.5}, {-0.2, 0.1});
         r.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
     },
     [](SweepRig& r, int k) { return Forward(r.Device(k).S11, std::nullopt); }},
    // A response calibration is exact when the box has no source and load match.
    {"S21 response", "F", ProcessS21Data, &SweepRunState::PointIndexS21,
     [](SweepRig& r) {
         r.vi.Dut = kFilter;
         r.Box(Modified([](sim::TwelveTerms& e) { e.ES = e.EL = 0; }));
     },
     [](SweepRig& r, int k) { return Forward(std::nullopt, r.Device(k).S21); }},
    // The enhanced response takes the source match out to first order: what is left of a port 1
    // reflection g is a factor 1 / (1 - (ES g)^2), the same that the S11+S21 solver leaves on its thru.
    {"S11+S21 enhanced response", "F", ProcessS11S21Data, &SweepRunState::PointIndex2,
     [](SweepRig& r) {
         r.vi.Dut = kFilter;
         r.Box(Modified([](sim::TwelveTerms& e) { e.EL = 0; }));
     },
     [](SweepRig& r, int k) {
         const sim::SParams d = r.Device(k);
         const cdouble esg = r.m().Terms.ES[k] * d.S11;
         // The expected S21 keeps the residual factor. For ES g = 0.1 it is S21 / (1 - 0.01),
         // about 1.0101 S21.
         return Forward(d.S11, d.S21 / (1.0 - esg * esg));
     }},
    {"12-term", "A", ProcessAllData, &SweepRunState::PointIndex2,
     [](SweepRig& r) {
         r.vi.Dut = kFilter;
         r.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
     },
     [](SweepRig& r, int k) { return All(r.Device(k)); }},
    // The unknown-thru correction works on switch-corrected readings, so the box may have switch terms.
    {"unknown thru", "A", ProcessAllDataUT, &SweepRunState::PointIndex2,
     [](SweepRig& r) {
         r.vi.Dut = kFilter;
         r.Box([](double f) {
             // The box is built from the two adapters with small leakage and switch terms.
             // UnknownThruTerms hands the calibration the same adapters, so the correction should
             // recover the device exactly.
             const auto [x, y] = Adapters(f);
             sim::TwelveTerms e = test::AdapterBox(x, y, {2e-4, 1e-4}, {-1e-4, 3e-4});
             e.GammaF = {0.1, 0.05}, e.GammaR = {-0.08, 0.12};
             return e;
         });
         r.UnknownThruTerms(Adapters);
         r.m().Cal.UTCalOn = true;
         r.m().Cal.NonInsCalOn = true;
         r.m().Cal.IsoCalDone = true; // the isolation step measured the box's leakage
     },
     [](SweepRig& r, int k) { return All(r.Device(k)); }},
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Modes, CorrectedPointsEqualTheDeviceBehindTheErrorBox) {
    const ModeCase& c = GetParam();
    SweepRig r;
    // A 300 kHz start with a 299.985 MHz step puts the 21st point at 300 kHz + 20 * 299.985 MHz =
    // 6 GHz.
    r.Plan(21, 300e3, 299.985e6); // the first point comes as raw-sample blocks
    c.setUp(r);
    RunSweep(r, c.command, c.process, r.m().Run.*c.counter);
    // The counter at 21 and an empty receive queue show that every point sent was taken.
    EXPECT_EQ(r.m().Run.*c.counter, 21);
    EXPECT_EQ(RxQueueCount(r.s()), 0);
    const MeasuredData& d = r.m().Meas;
    const char* names[] = {"S11", "S21", "S12", "S22"};
    for (int k = 0; k < 21; ++k) {
        const auto want = c.expect(r, k);
        const cdouble got[] = {d.S11[k], d.S21[k], d.S12[k], d.S22[k]};
        for (int p = 0; p < 4; ++p)
            if (want[p])
                ExpectNear(got[p], *want[p], kTol,
                           std::string(names[p]) + " at point " + std::to_string(k + 1));
    }
}

// Builds test names from case names by replacing each non-alphanumeric character, so "S11+S21
// enhanced response" becomes S11_S21_enhanced_response.
INSTANTIATE_TEST_SUITE_P(EveryCalibration, Modes, ::testing::ValuesIn(kModes), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// ---- What follows the correction, on the full two-port path: closed forms of each step.

class AfterCorrection : public ::testing::Test {
  protected:
    SweepRig r;
    void SetUp() override {
        // Eleven points from 100 MHz in 500 MHz steps, up to 5.1 GHz.
        r.Plan(11, 100e6, 500e6);
        r.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
    }
    // Every test in this fixture goes through the 12-term path with command A.
    void Sweep() { RunSweep(r, "A", ProcessAllData, r.m().Run.PointIndex2); }
    sim::SParams Corrected(int k) {
        const MeasuredData& d = r.m().Meas;
        return {d.S11[k], d.S21[k], d.S12[k], d.S22[k]};
    }
    void ExpectAll(const std::function<sim::SParams(int)>& want) {
        for (int k = 0; k < r.m().Plan.NumPoints; ++k) {
            const sim::SParams g = Corrected(k), w = want(k);
            const std::string at = " at point " + std::to_string(k + 1);
            ExpectNear(g.S11, w.S11, kTol, "S11" + at);
            ExpectNear(g.S21, w.S21, kTol, "S21" + at);
            ExpectNear(g.S12, w.S12, kTol, "S12" + at);
            ExpectNear(g.S22, w.S22, kTol, "S22" + at);
        }
    }
};

TEST_F(AfterCorrection, ReferencePlanesTurnEachParameterByItsOwnDelay) {
    r.vi.Dut = kFilter;
    ReferencePlane& p = r.m().Ref;
    p.RefLenS11 = 0.01f, p.RefDelayS11 = 40e-12f;
    p.RefLenS21 = 0.02f, p.RefDelayS21 = 75e-12f;
    p.RefLenS12 = 0.03f, p.RefDelayS12 = -30e-12f;
    p.RefLenS22 = 0, p.RefDelayS22 = 500e-12f; // no length: not rotated
    Sweep();
    ExpectAll([&](int k) {
        const sim::SParams d = r.Device(k);
        const double w = 2 * M_PI * r.Freq(k);
        // S11 turns by twice its delay and the transmissions turn once. At 100 MHz the S11 delay
        // of 40 ps gives 2 * 2π * 1e8 * 40e-12, about 0.050 rad.
        return sim::SParams{d.S11 * std::exp(kJ * (2 * w * p.RefDelayS11)),
                            d.S21 * std::exp(kJ * (w * p.RefDelayS21)),
                            d.S12 * std::exp(kJ * (w * p.RefDelayS12)), d.S22};
    });
}

TEST_F(AfterCorrection, DeEmbeddingRemovesTheFixturesOnBothSides) {
    const sim::SParams f1{{0.1, -0.05}, {0.7, -0.6}, {0.7, -0.6}, {-0.08, 0.1}};
    const sim::SParams f2{{0.05, 0.12}, {0.2, 0.9}, {0.2, 0.9}, {0.06, -0.02}};
    // The device at the ports is f1, the filter and f2 in cascade. Loading the same f1 and f2 into
    // the port networks at every point should leave the bare filter.
    r.vi.Dut = [&](double f) { return test::Chain(test::Chain(f1, kFilter(f)), f2); };
    EmbeddingNetworks& e = r.m().Emb;
    e.DeEmbedOn = e.Port1NetOn = e.Port2NetOn = true;
    for (int k = 0; k < 11; ++k) {
        e.Port1NetS11[k] = f1.S11, e.Port1NetS12[k] = f1.S12, e.Port1NetS21[k] = f1.S21,
        e.Port1NetS22[k] = f1.S22;
        e.Port2NetS11[k] = f2.S11, e.Port2NetS12[k] = f2.S12, e.Port2NetS21[k] = f2.S21,
        e.Port2NetS22[k] = f2.S22;
    }
    Sweep();
    ExpectAll([&](int k) { return kFilter(r.Freq(k)); });
}

TEST_F(AfterCorrection, ImpedanceConversionReReferencesASeriesImpedance) {
    // A series impedance z between the ports: S11 = z / (z + 2 Zo), S21 = 2 Zo / (z + 2 Zo).
    const cdouble z{30, 40};
    auto series = [z](double zo) {
        // For z = 30 + 40j at 50 ohm, S11 = (30 + 40j) / (130 + 40j).
        const cdouble s11 = z / (z + 2 * zo), s21 = 2 * zo / (z + 2 * zo);
        return sim::SParams{s11, s21, s21, s11};
    };
    r.vi.Dut = [&](double) { return series(50); };
    r.m().Emb.ConvertZo = true;
    r.m().Emb.SysZo = 75;
    Sweep();
    ExpectAll([&](int) { return series(75); });
    // An external match keeps the 50-ohm values.
    r.m().Emb.ExtZoMatch = true;
    Sweep();
    ExpectAll([&](int) { return series(50); });
}

TEST(PointProcessing, S11ConversionAlsoWritesThePlaceholdersOfTheOtherParameters) {
    SweepRig r;
    r.Plan(3, 1e9, 1e9);
    const cdouble g{0.2, 0.3};
    r.vi.Dut = sim::Reflects(g, 0);
    r.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
    r.m().Emb.ConvertZo = true;
    r.m().Emb.SysZo = 75;
    MeasuredData& d = r.m().Meas;
    // Prefilled with 7 so the test shows that the S11 path overwrites them.
    d.S21[1] = d.S12[1] = d.S22[1] = 7.0;
    RunSweep(r, "F", ProcessS11Data, r.m().Run.PointIndex);
    const cdouble zl = 50.0 * (1.0 + g) / (1.0 - g);
    ExpectNear(d.S11[1], (zl - 75.0) / (zl + 75.0), 1e-5, "S11 at 75 ohm");
    // The placeholders must equal the set {g, 1e-6, 1e-6, 1e-6} renormalised from 50 to 75 ohm.
    // The S11-only path thus converts as if the other three parameters were 1e-6.
    const cdouble tiny{0.000001, 0};
    const SParams want = RenormaliseS(50, 75, {g, tiny, tiny, tiny});
    ExpectNear(d.S21[1], want.m21, 1e-9, "S21 placeholder");
    ExpectNear(d.S12[1], want.m12, 1e-9, "S12 placeholder");
    ExpectNear(d.S22[1], want.m22, 1e-5, "S22 placeholder");
}

// ---- The skeleton: batches, the end of the plan, averaging, hand-off and redraws.

TEST(PointProcessing, BatchIsAHundredthOfThePlanRoundedHalfToEven) {
    // The batch is points / 100 rounded half to even, but at least 1: 150 gives 1.5 → 2, 250 gives
    // 2.5 → 2, 350 gives 3.5 → 4, and 50 gives 0.5 yet still 1.
    const std::pair<int, int> cases[] = {{2, 1},   {50, 1},  {101, 1},    {150, 2},
                                         {250, 2}, {350, 4}, {10001, 100}};
    for (auto [points, batch] : cases)
        EXPECT_EQ(PointsPerCall(points), batch) << points;
    SweepRig r;
    r.Plan(350, 1e6, 1e6);
    SendCommand(r.s(), "F");
    // One call takes 4 of the 350 points. Each point of the F command occupies 32 queued bytes, so
    // 346 * 32 remain.
    ProcessS11Data(r.s());
    EXPECT_EQ(r.m().Run.PointIndex, 4);
    EXPECT_EQ(RxQueueCount(r.s()), (350 - 4) * 32);
}

TEST(PointProcessing, StopsAtTheEndOfThePlanAndPurgesSurplus) {
    struct Case {
        int planPoints, sentPoints;
    };
    // The kMaxPoints case skips the sentinel, whose index would lie past the arrays.
    for (Case c : {Case{5, 8}, Case{kMaxPoints, kMaxPoints + 2}}) {
        SweepRig r;
        r.Plan(c.sentPoints, 1e9, 1e5);
        // The instrument sends more points than the plan holds; the extras must be purged rather
        // than stored.
        r.m().Plan.NumPoints = c.planPoints;
        r.vi.Dut = sim::Reflects({0.5, 0}, 0);
        r.Box(sim::IdealErrorModel());
        const cdouble sentinel{42, 42};
        if (c.planPoints < kMaxPoints)
            r.m().Meas.S11[c.planPoints] = r.m().Meas.S11Raw[c.planPoints] = sentinel;
        RunSweep(r, "F", ProcessS11Data, r.m().Run.PointIndex);
        for (int i = 0; i < 3; ++i)
            ProcessS11Data(r.s()); // further calls take nothing
        EXPECT_EQ(r.m().Run.PointIndex, c.planPoints);
        EXPECT_EQ(RxQueueCount(r.s()), 0) << "surplus left queued";
        EXPECT_GE(r.vi.link.Purges, 1);
        ExpectNear(r.m().Meas.S11[c.planPoints - 1], {0.5, 0}, kTol, "last point");
        if (c.planPoints < kMaxPoints) {
            EXPECT_EQ(r.m().Meas.S11Raw[c.planPoints], sentinel);
        }
    }
}

TEST(PointProcessing, APointThatBreaksOffIsNotTaken) {
    SweepRig r;
    r.Plan(5, 1e9, 1e9);
    r.vi.Dut = kFilter;
    r.Box(sim::IdealErrorModel());
    const cdouble sentinel{42, 42};
    r.m().Meas.S11Raw[2] = r.m().Meas.S11[2] = sentinel;
    SendCommand(r.s(), "F");
    r.vi.UnplugAfterOutput(2 * 32 + 20); // the cable is pulled within point 3
    r.m().Run.PointIndex = 0;
    for (int i = 0; i < 5; ++i)
        ProcessS11Data(r.s());
    // Points 1 and 2 are taken and plotted. Point 3 broke off after 20 of its 32 bytes, so its raw
    // and corrected slots keep the sentinel and later calls add nothing.
    EXPECT_EQ(r.m().Run.PointIndex, 2);
    EXPECT_EQ(r.m().Meas.S11Raw[2], sentinel);
    EXPECT_EQ(r.m().Meas.S11[2], sentinel);
    EXPECT_EQ(r.ts.graph.plots.size(), 2u);
}

TEST(PointProcessing, AveragingReplacesTheRawReadingsAndReportsItsCount) {
    SweepRig r;
    r.Plan(3, 1e9, 1e9);
    r.Box(sim::IdealErrorModel());
    r.m().Enh.NumAverages = 4;
    for (auto& av : r.m().MovAvObjects)
        av.emplace().init(3, 4);
    const cdouble first{0.2, 0.1}, second{-0.4, 0.3};
    std::vector<std::string> panel9;
    for (cdouble g : {first, second}) {
        r.vi.Dut = sim::Reflects(g, 0);
        RunSweep(r, "F", ProcessS11Data, r.m().Run.PointIndex);
        panel9.push_back(r.ts.shell.StatusPanel(9));
    }
    ExpectNear(r.m().Meas.S11Raw[2], (first + second) / 2.0, kTol, "averaged raw");
    ExpectNear(r.m().Meas.S11[2], (first + second) / 2.0, kTol, "corrected from the average");
    // Panel 9 reports how many sweeps have been averaged so far.
    EXPECT_EQ(panel9, (std::vector<std::string>{"Averages: 1", "Averages: 2"}));

    // Without averaging the raw arrays hold the single reading and panel 9 is left alone.
    r.m().Enh.NumAverages = 1;
    r.ts.shell.panels.clear();
    RunSweep(r, "F", ProcessS11Data, r.m().Run.PointIndex);
    ExpectNear(r.m().Meas.S11Raw[2], second, kTol, "single reading");
    EXPECT_EQ(r.ts.shell.StatusPanel(9), "");
}

TEST(PointProcessing, HandOffOrderAndOverlayRedraws) {
    struct Case {
        const char* command;
        Processor process;
        int16_t SweepRunState::*counter;
        bool deEmbed;
        std::vector<std::string> perPoint;
    };
    // Plot order per point for each processor. S11+S21 plots S11 twice without de-embedding and
    // once with it; the two-port paths plot the transmissions first.
    const Case cases[] = {
        {"F", ProcessS11Data, &SweepRunState::PointIndex, false, {"S11"}},
        {"F", ProcessS21Data, &SweepRunState::PointIndexS21, false, {"S21"}},
        {"F", ProcessS11S21Data, &SweepRunState::PointIndex2, false, {"S11", "S11", "S21"}},
        {"F", ProcessS11S21Data, &SweepRunState::PointIndex2, true, {"S11", "S21"}},
        {"A", ProcessAllData, &SweepRunState::PointIndex2, false, {"S21", "S12", "S11", "S22"}},
        {"A", ProcessAllDataUT, &SweepRunState::PointIndex2, false, {"S21", "S12", "S11", "S22"}},
    };
    for (const Case& c : cases) {
        SweepRig r;
        r.Plan(5, 1e9, 1e8);
        r.vi.Dut = kFilter;
        r.Box(sim::IdealErrorModel());
        // Identity adapters keep the unknown-thru processor exact with the ideal box.
        r.UnknownThruTerms([](double) {
            return std::pair{sim::SParams{0, 1, 1, 0}, sim::SParams{0, 1, 1, 0}};
        });
        r.m().Emb.DeEmbedOn = c.deEmbed;
        // Timer4 asks for a redraw while point 2 is taken.
        struct Graph : test::FakeGraph {
            DataModel* m = nullptr;
            void PlotPoint(double re, double im, int point, const std::string& p, int trace,
                           bool last) override {
                FakeGraph::PlotPoint(re, im, point, p, trace, last);
                // Setting RedrawDue during point 2 must bring an overlay redraw after that point
                // and leave the flag cleared at the end.
                if (point == 2)
                    m->Run.RedrawDue = true;
            }
        } graph;
        graph.m = &r.m();
        r.s().SetGraph(&graph);
        RunSweep(r, c.command, c.process, r.m().Run.*c.counter);
        ASSERT_EQ(graph.plots.size(), 5 * c.perPoint.size()) << c.perPoint.front();
        for (size_t i = 0; i < graph.plots.size(); ++i) {
            const test::PlotCall& call = graph.plots[i];
            EXPECT_EQ(call.parameter, c.perPoint[i % c.perPoint.size()]);
            EXPECT_EQ(call.point, static_cast<int>(i / c.perPoint.size()) + 1);
            EXPECT_EQ(call.trace, 0);
            EXPECT_FALSE(call.last);
        }
        // The last plot of a parameter carries the final corrected value.
        EXPECT_EQ(cdouble(graph.plots.back().re, graph.plots.back().im),
                  c.perPoint.back() == "S22"   ? r.m().Meas.S22[4]
                  : c.perPoint.back() == "S21" ? r.m().Meas.S21[4]
                                               : r.m().Meas.S11[4]);
        EXPECT_EQ(graph.overlays, 2); // after point 2 (due) and at the last point
        EXPECT_FALSE(r.m().Run.RedrawDue);
    }
}

// Window events pass after every point, so a handler that runs meanwhile (a setting changed, STOP)
// acts from the next point on. 300 points give 3 points per call. The library never yields.
TEST(PointProcessing, WindowEventsPassAfterEveryPoint) {
    // processEvents and queued invocations need a QCoreApplication, made here for this test only.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    struct Case {
        const char* command;
        Processor process;
        int16_t SweepRunState::*counter;
        Profile profile;
    };
    const Case cases[] = {
        {"F", ProcessS11Data, &SweepRunState::PointIndex, Profile::Program},
        {"F", ProcessS21Data, &SweepRunState::PointIndexS21, Profile::Program},
        {"F", ProcessS11S21Data, &SweepRunState::PointIndex2, Profile::Program},
        {"A", ProcessAllData, &SweepRunState::PointIndex2, Profile::Program},
        {"A", ProcessAllDataUT, &SweepRunState::PointIndex2, Profile::Program},
        {"A", ProcessAllData, &SweepRunState::PointIndex2, Profile::Library},
    };
    for (const Case& c : cases) {
        SweepRig r(c.profile);
        SCOPED_TRACE(c.profile == Profile::Library ? "library" : c.command);
        // For 300 points PointsPerCall gives 3, so one call takes points 1 to 3.
        r.Plan(300, 1e9, 1e6);
        r.Box(sim::IdealErrorModel());
        int16_t& counter = r.m().Run.*c.counter;
        // The point count each posted event finds when it runs.
        std::vector<std::pair<int, int>> ran; // (posted at point, counter then)
        auto post = [&](int point) {
            QMetaObject::invokeMethod(
                &app, [&ran, &counter, point] { ran.emplace_back(point, counter); }, Qt::QueuedConnection);
        };
        struct Graph : test::FakeGraph {
            std::function<void(int)> onPoint;
            void PlotPoint(double re, double im, int point, const std::string& p, int trace,
                           bool last) override {
                // onPoint fires once per point, on its first plot, and posts an event tagged with
                // that point.
                if (plots.empty() || plots.back().point != point)
                    onPoint(point);
                FakeGraph::PlotPoint(re, im, point, p, trace, last);
            }
        } graph;
        graph.onPoint = post;
        r.s().SetGraph(&graph);
        post(0); // posted before the call
        counter = 0;
        SendCommand(r.s(), c.command);
        c.process(r.s());
        EXPECT_EQ(counter, 3);
        if (c.profile == Profile::Library) {
            EXPECT_TRUE(ran.empty());
        } else {
            // The event posted before the call runs after point 1, and an event posted during
            // point n runs after point n with the counter at n. In the Library profile none of
            // them runs.
            EXPECT_EQ(ran, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 2}, {3, 3}}));
        }
        // Runs any remaining posted lambdas now, while the ran and counter they capture still
        // exist.
        QCoreApplication::processEvents(); // nothing posted here outlives the case
    }
}

// Input and timers come from outside the program: the pass after a point asks for them once a
// millisecond has gone by, so a timer that fell due while a point was taken runs after that point.
TEST(PointProcessing, TimersDueRunAfterThePointDuringWhichTheyFellDue) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    SweepRig r(Profile::Program);
    r.Plan(300, 1e9, 1e6);
    r.Box(sim::IdealErrorModel());
    int16_t& counter = r.m().Run.PointIndex2;
    int ranAt = -1;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ranAt = counter; });
    struct Graph : test::FakeGraph {
        std::function<void(int)> onPoint;
        void PlotPoint(double re, double im, int point, const std::string& p, int trace,
                       bool last) override {
            if (plots.empty() || plots.back().point != point) onPoint(point);
            FakeGraph::PlotPoint(re, im, point, p, trace, last);
        }
    } graph;
    // Started while point 2 is taken, so a slow machine cannot make it due during an earlier point.
    graph.onPoint = [&](int point) {
        // A 2 ms single-shot timer started during point 2, followed by a 5 ms sleep, falls due
        // before point 2 ends. It must run in the pass after point 2 and see the counter at 2.
        if (point != 2) return;
        timer.start(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    r.s().SetGraph(&graph);
    counter = 0;
    SendCommand(r.s(), "A");
    ProcessAllData(r.s());
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(ranAt, 2);
}

TEST(PointProcessing, LibraryBuildDrawsNothingAndAnswersOK) {
    SweepRig r(Profile::Library);
    r.Plan(4, 1e9, 1e9);
    r.vi.Dut = kFilter;
    r.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
    r.m().Enh.NumAverages = 2;
    for (auto& av : r.m().MovAvObjects)
        av.emplace().init(4, 2);
    r.m().Run.RedrawDue = true;
    SendCommand(r.s(), "A");
    // Four points with one point per call, so four calls, each answering OK.
    r.m().Run.PointIndex2 = 0;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ProcessAllData(r.s()), "OK");
    EXPECT_EQ(r.m().Run.PointIndex2, 4);
    ExpectNear(r.m().Meas.S21[3], r.Device(3).S21, kTol, "S21");
    EXPECT_TRUE(r.ts.graph.plots.empty());
    EXPECT_EQ(r.ts.graph.overlays, 0);
    EXPECT_TRUE(r.ts.shell.panelLog.empty());
    // Nothing was drawn, so the redraw request stays pending.
    EXPECT_TRUE(r.m().Run.RedrawDue);
}

TEST(PointProcessing, UnknownThruLeavesIsolationAndHighBandCorrectedRawTransmissions) {
    for (bool miscOff : {false, true}) {
        SweepRig r;
        // Points at 3 GHz and 4 GHz; index 1 is the 4 GHz point, where the high-band factors are
        // set.
        r.Plan(2, 3e9, 1e9);
        r.vi.Dut = kFilter;
        r.Box(test::WithoutSwitchTerms(sim::DefaultErrorModel()));
        r.UnknownThruTerms(Adapters);
        ErrorTermSet& t = r.m().Terms;
        t.HiBandCorrFwd[1] = {0.9, 0.1}, t.HiBandCorrRev[1] = {1.1, -0.2};
        r.m().Cal.UTCalOn = r.m().Cal.IsoCalDone = true;
        r.m().Enh.MiscCorrOff = miscOff;
        RunSweep(r, "A", ProcessAllDataUT, r.m().Run.PointIndex2);
        const sim::SParams raw = sim::RawSParams(r.Device(1), r.vi.Errors(r.Freq(1)));
        const cdouble h1 = miscOff ? 1.0 : t.HiBandCorrFwd[1], h2 = miscOff ? 1.0 : t.HiBandCorrRev[1];
        // Raw transmissions have the isolation term subtracted and are divided by the high-band
        // factor, or by 1 when MiscCorrOff is set. S11Raw stays the plain raw reading.
        ExpectNear(r.m().Meas.S21Raw[1], (raw.S21 - t.EX[1]) / h1, kTol, "S21 raw");
        ExpectNear(r.m().Meas.S12Raw[1], (raw.S12 - t.EXRev[1]) / h2, kTol, "S12 raw");
        ExpectNear(r.m().Meas.S11Raw[1], raw.S11, kTol, "S11 raw");
    }
}

TEST(PointProcessing, NonInsertableWithoutIsolationStepSubtractsNoStaleLeakage) {
    // An earlier insertable calibration left its load-step leakage in the intercepts; this
    // non-insertable calibration measured no isolation, and the box has none.
    for (bool nonIns : {true, false}) {
        SweepRig r;
        r.Plan(5, 1e9, 1e9);
        r.vi.Dut = sim::Attenuator(40); // a small transmission shows the leakage plainly
        r.vi.LeakageScale = 0;
        r.Box(test::WithoutSwitchTerms(Modified([](sim::TwelveTerms& e) { e.EX = e.EXRev = 0; })));
        ErrorTermSet& t = r.m().Terms;
        for (int k = 0; k < 5; ++k)
            t.IsoFwd0[k] = t.IsoRev0[k] = {3e-3, -2e-3};
        r.m().Cal.NonInsCalOn = nonIns;
        RunSweep(r, "A", ProcessAllData, r.m().Run.PointIndex2);
        // The non-insertable calibration without an isolation step ignores the stale values. The
        // insertable path subtracts them and misses by more than 1e-3.
        const double err = std::abs(r.m().Meas.S21[2] - r.Device(2).S21);
        if (nonIns)
            EXPECT_LT(err, kTol);
        else
            EXPECT_GT(err, 1e-3); // the insertable reading of the same terms
    }
}

} // namespace
