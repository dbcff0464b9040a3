// The calibration steps against the virtual instrument: every step of every calibration type
// sweeps, reads and averages into the arrays its type's solver reads, with the prompts, commands
// and flags of its type; and a step survives the user's abort, a silent instrument and a second
// step started while it runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calibration/cal_engine.h"
#include "instrument/sweep_rig.h"

namespace tam {
namespace {

// What every array held before a step; a step that does not write an element leaves this.
const cdouble kOld(7, -7);
// Readings are exact but for the receivers' word resolution at the rig's bandwidth index 6.
constexpr double kExact = 1e-6;

// A two-port whose four parameters differ and move with frequency and from sweep to sweep, so
// that every reading shows where it came from and which sweeps were averaged.
sim::SParams DeviceAt(double f, int sweep) {
    const double x = f / 6e9, d = 0.03 * sweep;
    return {{0.3 + d, 0.1 - x}, {0.5 - x, -0.2 + d}, {0.45, 0.1 + x - d}, {-0.2 - d, 0.25 + x}};
}

struct Readings {
    cdouble s[4]; // S11, S21, S22, S12
};

class StepTest : public ::testing::Test {
protected:
    void SetUp() override {
        ts.s.InitGlobals();
        m().Inst.InstrumentOpen = true;
        vi.Dut = [this](double f) { return DeviceAt(f, sweeps); };
        // Count the sweeps as the instrument starts them; the device changes with each.
        for (const bool twoPort : {false, true})
            vi.AddCommand({twoPort ? "A" : "F", [](const sim::Bytes&) { return size_t{0}; },
                           [this, twoPort](sim::VirtualInstrument& v, const sim::Bytes&) {
                               ++sweeps;
                               v.StartSweep(twoPort);
                           }});
        m().Enh.NumAverages = 1;
        m().P1.ShortOffset = 0.0035f;
        m().P2.ShortOffset = 0.001f;
        m().P1.OpenOffset = 0.002f;
        m().P2.OpenOffset = 0;
        rig.Plan(5, 500e3, 100e6); // the first point comes as raw-sample blocks
        FillOld();
    }
    DataModel& m() { return ts.m(); }

    // Every array a step may write, by its name.
    std::map<std::string, CVec*> Arrays() {
        ErrorTermSet& t = m().Terms;
        return {{"LoadP1", &e.LoadP1},         {"LoadP2", &e.LoadP2},           {"ShortP1", &e.ShortP1},
                {"ShortP2", &e.ShortP2},       {"OpenP1", &e.OpenP1},           {"OpenP2", &e.OpenP2},
                {"ThruS11", &e.ThruS11},       {"ThruS22", &e.ThruS22},         {"LeakFwdOpen", &e.LeakFwdOpen},
                {"LeakRevOpen", &e.LeakRevOpen}, {"LeakFwdShort", &e.LeakFwdShort},
                {"LeakRevShort", &e.LeakRevShort}, {"LeakFwdSO", &e.LeakFwdSO}, {"LeakRevSO", &e.LeakRevSO},
                {"LeakFwdOS", &e.LeakFwdOS},   {"LeakRevOS", &e.LeakRevOS},     {"LeakFwdLS", &e.LeakFwdLS},
                {"LeakRevLS", &e.LeakRevLS},   {"LeakFwdSL", &e.LeakFwdSL},     {"LeakRevSL", &e.LeakRevSL},
                {"LeakFwdLoad", &e.LeakFwdLoad}, {"LeakRevLoad", &e.LeakRevLoad}, {"ThruS21", &e.ThruS21},
                {"ThruS12", &e.ThruS12},       {"IsoS21", &e.IsoS21},           {"IsoS12", &e.IsoS12},
                {"S21Raw", &m().Meas.S21Raw},
                // The terms in force, which no step writes.
                {"IsoFwd0", &t.IsoFwd0},       {"IsoRev0", &t.IsoRev0},         {"ETT", &t.ETT},
                {"ETTRev", &t.ETTRev},         {"EX", &t.EX},                   {"EXRev", &t.EXRev}};
    }
    void FillOld() {
        for (auto& [name, v] : Arrays()) std::fill(v->begin(), v->end(), kOld);
    }

    // What the point readers return at point index k in the given sweep (counted from 1): the
    // plain receiver ratios, or for the unknown-thru steps the switch-corrected ones.
    Readings Predict(int k, bool full, int sweep) {
        const double f = m().Plan.StartFreq + k * m().Plan.StepFreq;
        sim::TwelveTerms err = vi.Errors(f);
        const sim::SParams raw = sim::RawSParams(DeviceAt(f, sweep), err);
        if (full) return {{raw.S11, raw.S21, raw.S22, raw.S12}};
        sim::Receivers fwd, rev;
        sim::ReceiversFor(raw, err, vi.SourceAmplitude, fwd, rev);
        return {{fwd.b0 / fwd.a0, fwd.b3 / fwd.a0, rev.b3 / rev.a3, rev.b0 / rev.a3}};
    }
    // The mean of the readings of sweeps first to last.
    Readings Mean(int k, bool full, int first, int last) {
        Readings r{};
        for (int s = first; s <= last; ++s)
            for (int p = 0; p < 4; ++p) r.s[p] += Predict(k, full, s).s[p] / double(last - first + 1);
        return r;
    }

    std::vector<std::string> Letters() { return vi.CommandLetters(); }
    const ShownDialog* Prompt() {
        for (const ShownDialog& d : ts.dialogs.shown)
            if (d.icon == MsgIcon::Information) return &d;
        return nullptr;
    }
    std::vector<std::string> AveragesTexts() {
        std::vector<std::string> out;
        for (const auto& [panel, text] : ts.shell.panelLog)
            if (panel == 9) out.push_back(text);
        return out;
    }
    void Reset() {
        FillOld();
        vi.ClearTranscript();
        ts.dialogs.Clear();
        ts.shell.panelLog.clear();
        ts.calWindow.progress.clear();
        sweeps = 0;
    }

    test::SweepRig rig; // bandwidth index 6, the raw-sample filter ready
    test::TestSession& ts = rig.ts;
    sim::VirtualInstrument& vi = rig.vi;
    CalibrationEngine e{ts.s};
    int sweeps = 0;
};

// ---- The step tables.

struct StepRow {
    const char* name;
    std::function<bool(CalibrationEngine&)> run;
    std::vector<std::string> commands; // with one sweep
    const char* title;
    const char* prompt;
    const char* to[4]; // destination of S11, S21, S22, S12; null: not kept
    bool full;         // readings formed from both records of a point
};

const std::vector<StepRow>& StepRows() {
    using E = CalibrationEngine;
    static const std::vector<StepRow> rows = {
        // S11
        {"Match_Cal", &E::Match_Cal, {"Q", "Ye", "F", "YN"}, "Load Cal", "Matched Load on Port 1",
         {"LoadP1", "S21Raw"}, false},
        {"Short_Cal", &E::Short_Cal, {"Ye", "F"}, "Short Cal", "Short Circuit on Port 1 (3.50mm)",
         {"ShortP1", "S21Raw"}, false},
        {"Open_Cal", &E::Open_Cal, {"Ye", "F", "YN"}, "Open Cal", "Open Circuit on Port 1 (2.00mm)",
         {"OpenP1", "S21Raw"}, false},
        // S11+S21
        {"Match_Cal3", &E::Match_Cal3, {"Q", "Ye", "F", "YN"}, "Load Cal", "Matched Load on Port 1",
         {"LoadP1", "LeakFwdLoad"}, false},
        {"Short_Cal3", &E::Short_Cal3, {"Ye", "Q", "F", "YN"}, "Short Cal", "Short Circuit on Port 1 (3.50mm)",
         {"ShortP1", "LeakFwdShort"}, false},
        {"Open_Cal3", &E::Open_Cal3, {"Ye", "Q", "F", "YN"}, "Open Cal", "Open Circuit on Port 1 (2.00mm)",
         {"OpenP1", "LeakFwdOpen"}, false},
        // Insertable 12-term
        {"Match_Cal2", &E::Match_Cal2, {"Q", "YE", "A", "YN"}, "Load Cal", "Matched Load on Ports 1 & 2",
         {"LoadP1", "LeakFwdLoad", "LoadP2", "LeakRevLoad"}, false},
        {"Short_Cal2", &E::Short_Cal2, {"Q", "YE", "A", "YN"}, "Short Cal",
         "Short Circuit on Ports 1 and 2 (3.50 / 1.00mm)", {"ShortP1", "LeakFwdShort", "ShortP2", "LeakRevShort"},
         false},
        {"Open_Cal2", &E::Open_Cal2, {"Q", "YE", "A", "YN"}, "Open Cal",
         "Open Circuit on Ports 1 and 2 (2.00 / 0.00mm)", {"OpenP1", "LeakFwdOpen", "OpenP2", "LeakRevOpen"}, false},
        // Non-insertable types: kit thru (4) and unknown thru (5)
        {"Match_Cal4(true)", [](E& e) { return e.Match_Cal4(true); }, {"Q", "YE", "A"}, "Load Cal",
         "Matched Load on Port 1 / Short on Port 2", {"LoadP1", "LeakFwdLS", nullptr, "LeakRevLS"}, false},
        {"Match_Cal4(false)", [](E& e) { return e.Match_Cal4(false); }, {"Q", "YE", "A"}, "Load Cal",
         "Matched Load on Port 2 / Short on Port 1", {nullptr, "LeakFwdSL", "LoadP2", "LeakRevSL"}, false},
        {"Match_Cal5(true)", [](E& e) { return e.Match_Cal5(true); }, {"Q", "YE", "A"}, "Load Cal",
         "Matched Load on Port 1 / Short on Port 2", {"LoadP1", "LeakFwdLS", nullptr, "LeakRevLS"}, true},
        {"Match_Cal5(false)", [](E& e) { return e.Match_Cal5(false); }, {"Q", "YE", "A"}, "Load Cal",
         "Matched Load on Port 2 / Short on Port 1", {nullptr, "LeakFwdSL", "LoadP2", "LeakRevSL"}, true},
        {"ShortOpen_Cal(true)", [](E& e) { return e.ShortOpen_Cal(true); }, {"Q", "YE", "A"}, "Short/Open Cal",
         "Short on Port 1 / Open on Port 2", {"ShortP1", "LeakFwdSO", "OpenP2", "LeakRevSO"}, false},
        {"ShortOpen_Cal(false)", [](E& e) { return e.ShortOpen_Cal(false); }, {"Q", "YE", "A"}, "Short/Open Cal",
         "Open on Port 1 / Short on Port 2", {"OpenP1", "LeakFwdOS", "ShortP2", "LeakRevOS"}, false},
        {"ShortOpen_Cal2(true)", [](E& e) { return e.ShortOpen_Cal2(true); }, {"Q", "YE", "A"}, "Short/Open Cal",
         "Short on Port 1 / Open on Port 2", {"ShortP1", "LeakFwdSO", "OpenP2", "LeakRevSO"}, true},
        {"ShortOpen_Cal2(false)", [](E& e) { return e.ShortOpen_Cal2(false); }, {"Q", "YE", "A"}, "Short/Open Cal",
         "Open on Port 1 / Short on Port 2", {"OpenP1", "LeakFwdOS", "ShortP2", "LeakRevOS"}, true},
        {"Open_Cal4(true)", [](E& e) { return e.Open_Cal4(true); }, {"Q", "YE", "A", "YN"}, "Open Cal",
         "Open Circuit on Port 1  (2.00mm)", {"OpenP1", "LeakFwdOpen"}, false},
        {"Open_Cal4(false)", [](E& e) { return e.Open_Cal4(false); }, {"Q", "YE", "A", "YN"}, "Open Cal",
         "Open Circuit on Port 2  (2.00mm)", {nullptr, nullptr, "OpenP2", "LeakRevOpen"}, false},
        // Thru steps
        {"ThruCal", &E::ThruCal, {"Ye", "F", "YN"}, "Through Cal", "Connect Through", {"ThruS11", "ThruS21"}, false},
        {"ThruCal3", &E::ThruCal3, {"Q", "Ye", "F", "YN"}, "Through Cal", "Connect Through", {"ThruS11", "ThruS21"},
         false},
        {"ThruCal2", &E::ThruCal2, {"YE", "A", "YN"}, "Through Cal", "Connect Through (0.00 mm)",
         {"ThruS11", "ThruS21", "ThruS22", "ThruS12"}, false},
        {"ThruCal4", &E::ThruCal4, {"YE", "A"}, "Through Cal", "Connect through using Through Standard",
         {"ThruS11", "ThruS21", "ThruS22", "ThruS12"}, false},
        {"ThruCal5", &E::ThruCal5, {"YE", "A"}, "Unknown through calibration", "Connect through",
         {"ThruS11", "ThruS21", "ThruS22", "ThruS12"}, true},
        // Isolation steps
        {"IsoCal", &E::IsoCal, {"F", "YN"}, "Iso Cal", "Terminate Ports 1 & 2", {"LoadP1", "IsoS21"}, false},
        {"IsoCal3", &E::IsoCal3, {"Q", "F", "YN"}, "Iso Cal", "Terminate Ports 1 & 2", {nullptr, "IsoS21"}, false},
        {"IsoCal2", &E::IsoCal2, {"YE", "A", "YN"}, "Iso Cal",
         "Termination or DUT on Port 1, Termination or DUT on Port 2 ", {nullptr, "IsoS21", nullptr, "IsoS12"}, false},
    };
    return rows;
}

// Every reading stays with the calibration being made: the terms, flags and EnhIso of the
// calibration in force are untouched until "Apply Cal".
TEST_F(StepTest, EveryStepOfEveryTypeStoresItsReadingsApartFromTheCalibrationInForce) {
    for (const StepRow& row : StepRows()) {
        SCOPED_TRACE(row.name);
        Reset();
        m().Plan.CalAverages = 0;
        m().Cal.IsoCalDone = true;
        m().Cal.NonInsCalOn = true;
        m().Cal.EnhIso = 1;
        ASSERT_TRUE(row.run(e));
        EXPECT_TRUE(m().Cal.IsoCalDone);
        EXPECT_TRUE(m().Cal.NonInsCalOn);
        EXPECT_EQ(m().Cal.EnhIso, 1);
        EXPECT_EQ(Letters(), row.commands);
        ASSERT_NE(Prompt(), nullptr);
        EXPECT_EQ(Prompt()->text, row.prompt);
        EXPECT_EQ(Prompt()->title, row.title);
        EXPECT_EQ(ts.dialogs.shown.size(), 1u);
        EXPECT_EQ(m().Plan.CalAverages, 1);
        EXPECT_TRUE(AveragesTexts().empty());
        std::map<std::string, int> written;
        for (int p = 0; p < 4; ++p)
            if (row.to[p]) written[row.to[p]] = p;
        for (auto& [name, v] : Arrays()) {
            SCOPED_TRACE(name);
            const auto w = written.find(name);
            for (int k = 0; k < m().Plan.NumPoints; ++k) {
                if (w == written.end()) {
                    EXPECT_EQ((*v)[k], kOld) << "point index " << k;
                } else {
                    EXPECT_LT(std::abs((*v)[k] - Predict(k, row.full, 1).s[w->second]), kExact) << "point index " << k;
                }
            }
            EXPECT_EQ((*v)[m().Plan.NumPoints], kOld); // nothing beyond the plan
        }
    }
    // One sweep: nothing averaged, no averager made.
    EXPECT_FALSE(e.StepAver1 || e.StepAver2 || e.StepAver3 || e.StepAver4);
}

TEST_F(StepTest, StepsAverageEachKeptPairOverTheSweepsAndKeepLastSweepPairsRaw) {
    struct Case {
        const char* name;
        std::function<bool(CalibrationEngine&)> run;
        std::vector<std::pair<std::string, int>> averaged, lastSweep; // array, reading index
        bool full;
        bool averagesText;
    };
    using E = CalibrationEngine;
    const Case cases[] = {
        {"Match_Cal3", &E::Match_Cal3, {{"LoadP1", 0}}, {{"LeakFwdLoad", 1}}, false, true},
        {"Match_Cal", &E::Match_Cal, {{"LoadP1", 0}}, {{"S21Raw", 1}}, false, true},
        {"ThruCal4", &E::ThruCal4, {{"ThruS11", 0}, {"ThruS21", 1}, {"ThruS22", 2}, {"ThruS12", 3}}, {}, false, true},
        {"Match_Cal5(true)", [](E& e) { return e.Match_Cal5(true); },
         {{"LoadP1", 0}, {"LeakFwdLS", 1}, {"LeakRevLS", 3}}, {}, true, false},
        {"Open_Cal4(true)", [](E& e) { return e.Open_Cal4(true); }, {{"OpenP1", 0}, {"LeakFwdOpen", 1}}, {}, false,
         false},
        {"Open_Cal4(false)", [](E& e) { return e.Open_Cal4(false); }, {{"OpenP2", 2}, {"LeakRevOpen", 3}}, {}, false,
         true},
        {"IsoCal3", &E::IsoCal3, {{"IsoS21", 1}}, {}, false, true},
    };
    m().Enh.NumAverages = 3;
    auto arrays = Arrays();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ASSERT_TRUE(c.run(e));
        EXPECT_EQ(sweeps, 3);
        EXPECT_EQ(m().Plan.CalAverages, 3);
        for (int k = 0; k < m().Plan.NumPoints; ++k) {
            for (const auto& [name, p] : c.averaged)
                EXPECT_LT(std::abs((*arrays[name])[k] - Mean(k, c.full, 1, 3).s[p]), kExact) << name << " " << k;
            for (const auto& [name, p] : c.lastSweep)
                EXPECT_LT(std::abs((*arrays[name])[k] - Predict(k, c.full, 3).s[p]), kExact) << name << " " << k;
        }
        const std::vector<std::string> texts = {"Averages: 1", "Averages: 2", "Averages: 3"};
        EXPECT_EQ(AveragesTexts(), c.averagesText ? texts : std::vector<std::string>{});
    }
}

TEST_F(StepTest, AveragesStartAfreshInEveryStep) {
    m().Enh.NumAverages = 2;
    ASSERT_TRUE(e.Match_Cal3()); // sweeps 1 and 2
    sweeps = 10;                 // a different device state for the next step
    ASSERT_TRUE(e.Match_Cal3()); // sweeps 11 and 12
    for (int k = 0; k < m().Plan.NumPoints; ++k)
        EXPECT_LT(std::abs(e.LoadP1[k] - Mean(k, false, 11, 12).s[0]), kExact);
}

TEST_F(StepTest, ProgressRunsOverAllSweepsAndRestartsEachSweepWhereTheStepSaysSo) {
    m().Enh.NumAverages = 2;
    auto progressOf = [&](const std::function<bool(CalibrationEngine&)>& run) {
        Reset();
        EXPECT_TRUE(run(e));
        return ts.calWindow.progress;
    };
    const std::vector<double> sweep1 = {0, 0, 10, 20, 30, 40};
    const std::vector<double> sweep2 = {50, 60, 70, 80, 90};
    std::vector<double> once = sweep1, each = sweep1;
    each.insert(each.begin(), 0.0);
    once.insert(once.end(), sweep2.begin(), sweep2.end());
    each.push_back(0);
    each.insert(each.end(), sweep2.begin(), sweep2.end());
    EXPECT_EQ(progressOf(&CalibrationEngine::Short_Cal), once);
    EXPECT_EQ(progressOf(&CalibrationEngine::Match_Cal), each);

    // One sweep of 101 points ends just below 100, as a single.
    m().Enh.NumAverages = 1;
    rig.Plan(101, 1e6, 10e6);
    const std::vector<double> p = progressOf(&CalibrationEngine::ThruCal);
    EXPECT_EQ(p.back(), static_cast<double>(static_cast<float>(100.0 / 101 * 100)));
}

TEST_F(StepTest, ThruAndIsolationStepsKeepTheirFlags) {
    using E = CalibrationEngine;
    struct Case {
        const char* name;
        std::function<bool(E&)> run;
        bool thruAfter;
        bool isoAfter; // from IsoMeasured set before the step
    };
    const Case cases[] = {
        {"ThruCal", &E::ThruCal, true, false},   {"ThruCal3", &E::ThruCal3, true, false},
        {"ThruCal4", &E::ThruCal4, true, false}, {"ThruCal5", &E::ThruCal5, true, false},
        {"ThruCal2", &E::ThruCal2, true, true},  {"IsoCal", &E::IsoCal, false, true},
        {"Match_Cal2", &E::Match_Cal2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m().Cal.ThruCalDone = false;
        e.IsoMeasured = true;
        ASSERT_TRUE(c.run(e));
        EXPECT_EQ(m().Cal.ThruCalDone, c.thruAfter);
        EXPECT_EQ(e.IsoMeasured, c.isoAfter);
    }
    e.IsoMeasured = false;
    ASSERT_TRUE(e.IsoCal3());
    EXPECT_TRUE(e.IsoMeasured);
}

// "Apply Cal" hands the readings to the solvers: the thru and isolation transmissions, the load
// steps' leakage where the type's load steps measure it, and the isolation flag.
TEST_F(StepTest, TakeStepReadingsPutsTheReadingsOfTheCalibrationBeingMadeInForce) {
    const cdouble thru21(0.9, 0.1), thru12(0.8, -0.1), iso21(1e-4, 0), iso12(0, 2e-4), load21(3e-4, 1e-4),
        load12(-2e-4, 5e-5);
    std::fill(e.ThruS21.begin(), e.ThruS21.end(), thru21);
    std::fill(e.ThruS12.begin(), e.ThruS12.end(), thru12);
    std::fill(e.IsoS21.begin(), e.IsoS21.end(), iso21);
    std::fill(e.IsoS12.begin(), e.IsoS12.end(), iso12);
    std::fill(e.LeakFwdLoad.begin(), e.LeakFwdLoad.end(), load21);
    std::fill(e.LeakRevLoad.begin(), e.LeakRevLoad.end(), load12);
    struct Case {
        bool twoPort, loadLeakage, isoMeasured;
    };
    for (const Case c : {Case{false, false, true}, Case{false, true, false}, Case{true, true, true},
                         Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.twoPort << c.loadLeakage << c.isoMeasured);
        const int n = m().Plan.NumPoints;
        ErrorTermSet& t = m().Terms;
        for (CVec* v : {&t.ETT, &t.ETTRev, &t.EX, &t.EXRev, &t.IsoFwd0, &t.IsoRev0})
            std::fill(v->begin(), v->end(), kOld);
        e.IsoMeasured = c.isoMeasured;
        m().Cal.IsoCalDone = !c.isoMeasured;
        m().Cal.NonInsCalOn = true;
        e.TakeStepReadings(c.twoPort, c.loadLeakage);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(t.ETT[k], thru21);
            EXPECT_EQ(t.EX[k], iso21);
            EXPECT_EQ(t.ETTRev[k], c.twoPort ? thru12 : kOld);
            EXPECT_EQ(t.EXRev[k], c.twoPort ? iso12 : kOld);
            EXPECT_EQ(t.IsoFwd0[k], c.loadLeakage ? load21 : kOld);
            EXPECT_EQ(t.IsoRev0[k], c.loadLeakage && c.twoPort ? load12 : kOld);
        }
        EXPECT_EQ(t.ETT[n], kOld);
        EXPECT_EQ(m().Cal.IsoCalDone, c.isoMeasured);
        // This calibration's leakage in the intercepts: sweeps must use it, not clear it.
        EXPECT_EQ(m().Cal.NonInsCalOn, !c.loadLeakage);
    }
}

TEST_F(StepTest, EnhancedIsolationStepRecordsTheShortOpenLeakage) {
    // Ticked: the short/open prompt and the leakage copied; the EnhIso in force stays until the
    // calibration is applied.
    ts.calWindow.check3 = 1;
    m().Cal.EnhIso = 0;
    ASSERT_TRUE(e.IsoCal2());
    EXPECT_EQ(Prompt()->text, "Short on Port 1, Open on Port 2 ");
    EXPECT_EQ(m().Cal.EnhIso, 0);
    EXPECT_TRUE(e.EnhIsoMeasured);
    for (int k = 0; k < m().Plan.NumPoints; ++k) {
        EXPECT_EQ(e.LeakFwdSO[k], e.IsoS21[k]);
        EXPECT_EQ(e.LeakRevSO[k], e.IsoS12[k]);
    }
    // Not ticked: the termination prompt, the leakage pairs untouched.
    Reset();
    ts.calWindow.check3 = 0;
    m().Cal.EnhIso = 1;
    ASSERT_TRUE(e.IsoCal2());
    EXPECT_EQ(Prompt()->text, "Termination or DUT on Port 1, Termination or DUT on Port 2 ");
    EXPECT_EQ(m().Cal.EnhIso, 1);
    EXPECT_FALSE(e.EnhIsoMeasured);
    EXPECT_EQ(e.LeakFwdSO[0], kOld);
    EXPECT_EQ(e.LeakRevSO[0], kOld);
}

// ---- Abort, silence, refusal.

TEST_F(StepTest, AbortMidStepKeepsWhatWasReadStopsTheSweepAndIsNotDone) {
    m().Enh.NumAverages = 2;
    m().Cal.ThruCalDone = false;
    e.IsoMeasured = true;
    ts.calWindow.onEvents = [&](int pass) {
        if (pass == 3) e.CalAbortReq = true; // "Abort Cal" pressed at point index 2 of sweep 1
    };
    EXPECT_FALSE(e.ThruCal2());
    EXPECT_TRUE(e.CalAbortReq);
    EXPECT_EQ(Letters(), (std::vector<std::string>{"YE", "A", "O", "YN"}));
    for (int k = 0; k < m().Plan.NumPoints; ++k) {
        if (k <= 2)
            EXPECT_LT(std::abs(e.ThruS21[k] - Predict(k, false, 1).s[1]), kExact);
        else
            EXPECT_EQ(e.ThruS21[k], kOld);
        EXPECT_EQ(m().Terms.ETT[k], kOld); // the calibration in force keeps its tracking
    }
    EXPECT_FALSE(m().Cal.ThruCalDone);
    EXPECT_TRUE(e.IsoMeasured);
    EXPECT_EQ(RxQueueCount(ts.s), 0);

    // The link is clean: the next step reads its own points from the first byte on.
    Reset();
    e.CalAbortReq = false;
    ts.calWindow.onEvents = nullptr;
    ASSERT_TRUE(e.Match_Cal2());
    for (int k = 0; k < m().Plan.NumPoints; ++k)
        EXPECT_LT(std::abs(e.LoadP2[k] - Mean(k, false, 1, 2).s[2]), kExact);
}

TEST_F(StepTest, SilentInstrumentAtTheAliveCheckStopsTheStepUndone) {
    vi.Silent = true;
    m().Enh.NumAverages = 4;
    EXPECT_FALSE(e.ShortOpen_Cal(true));
    EXPECT_TRUE(e.CalAbortReq);
    ASSERT_EQ(ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(ts.dialogs.shown[0].text, "No Response");
    EXPECT_EQ(ts.dialogs.shown[0].title, "Open Cal");
    EXPECT_EQ(ts.dialogs.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(m().Plan.CalAverages, 4);
    EXPECT_EQ(Letters(), std::vector<std::string>{"Q"}); // the open by the model name finds no device
    EXPECT_EQ(e.ShortP1[0], kOld);
}

TEST_F(StepTest, AbortCalSweepDrainsUpToTheInstrumentsXXOrForTwoSeconds) {
    // A sweep in full flow: the rest of it and the "XX" are read at once, the link ends empty.
    SendCommand(ts.s, "A");
    uint32_t start = ts.clock.Now();
    e.AbortCalSweep();
    EXPECT_LT(ts.clock.Now() - start, 100u);
    EXPECT_EQ(RxQueueCount(ts.s), 0);
    EXPECT_EQ(Letters(), (std::vector<std::string>{"A", "O"}));

    // An answer of one "X" and then silence: it keeps reading until two seconds have passed.
    vi.AddCommand({"O", [](const sim::Bytes&) { return size_t{0}; },
                   [](sim::VirtualInstrument& v, const sim::Bytes&) { v.Reply({'X'}); }});
    start = ts.clock.Now();
    e.AbortCalSweep();
    EXPECT_GE(ts.clock.Now() - start, 2000u);
}

TEST_F(StepTest, InstrumentGoingSilentMidSweepStoresNoPartialPointAndIsNotDone) {
    rig.Plan(5, 1e6, 100e6); // plain records: 32 bytes a point forward
    m().Cal.ThruCalDone = false;
    vi.DropOutput(2 * 32 + 10, 1u << 30); // two points and a part of the third arrive
    EXPECT_FALSE(e.ThruCal());
    EXPECT_TRUE(e.CalAbortReq);
    for (int k = 0; k < m().Plan.NumPoints; ++k) {
        if (k < 2)
            EXPECT_LT(std::abs(e.ThruS21[k] - Predict(k, false, 1).s[1]), kExact);
        else
            EXPECT_EQ(e.ThruS21[k], kOld) << "point index " << k;
    }
    EXPECT_FALSE(m().Cal.ThruCalDone);
    const std::vector<std::string> texts = ts.dialogs.MessageTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "No Response");
    EXPECT_EQ(ts.dialogs.shown.back().title, "Through Cal");
    const std::vector<std::string> letters = Letters();
    ASSERT_GE(letters.size(), 3u);
    EXPECT_EQ(letters.back(), "YN"); // the rest point is still set
}

TEST_F(StepTest, ASecondStepIsRefusedWhileOneRuns) {
    // Each refused step is left not done by the flag its handler reads; the running step goes on.
    std::vector<bool> nested, notDone;
    ts.calWindow.onEvents = [&](int pass) {
        if (pass == 2) {
            for (auto step : {+[](CalibrationEngine& x) { return x.Short_Cal2(); },
                              +[](CalibrationEngine& x) { return x.ThruCal(); },
                              +[](CalibrationEngine& x) { return x.Match_Cal4(true); }}) {
                nested.push_back(step(e));
                notDone.push_back(e.CalAbortReq);
            }
        }
    };
    ASSERT_TRUE(e.Match_Cal2());
    EXPECT_FALSE(e.CalAbortReq);
    EXPECT_EQ(nested, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(notDone, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Letters(), (std::vector<std::string>{"Q", "YE", "A", "YN"}));
    EXPECT_EQ(ts.dialogs.shown.size(), 1u);
    for (int k = 0; k < m().Plan.NumPoints; ++k) {
        EXPECT_LT(std::abs(e.LoadP1[k] - Predict(k, false, 1).s[0]), kExact);
        EXPECT_EQ(e.ShortP1[k], kOld);
    }
    // Once it has ended, the next step runs.
    ts.calWindow.onEvents = nullptr;
    EXPECT_TRUE(e.Short_Cal2());
}

TEST_F(StepTest, NoSweepPlanInTheInstrumentChangesNothing) {
    m().Plan.SweepSet = false;
    m().Plan.CalAverages = 9;
    m().Enh.NumAverages = 2;
    EXPECT_FALSE(e.IsoCal3());
    ASSERT_EQ(ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(ts.dialogs.shown[0].text, "Sweep Not Set");
    EXPECT_EQ(ts.dialogs.shown[0].title, "Iso Cal");
    EXPECT_EQ(ts.dialogs.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(Letters().empty());
    EXPECT_EQ(m().Plan.CalAverages, 9);
    EXPECT_TRUE(e.CalAbortReq) << "a refused step must not be marked done";
}

TEST_F(StepTest, AFailedReloadOfThePlanStopsTheStepUndone) {
    m().Plan.PlanReloadPending = true;
    vi.Silent = true;
    EXPECT_FALSE(e.ThruCal());
    EXPECT_TRUE(e.CalAbortReq);
    EXPECT_EQ(ts.dialogs.MessageTexts(), std::vector<std::string>{"No Response"});
    EXPECT_EQ(e.ThruS21[0], kOld);
    const auto l = Letters();
    EXPECT_EQ(std::count(l.begin(), l.end(), "F"), 0);
}

TEST_F(StepTest, LibraryStepsWriteNoAveragesText) {
    test::SweepRig lib(Profile::Library);
    lib.Plan(5, 500e3, 100e6);
    lib.m().Enh.NumAverages = 3;
    CalibrationEngine le(lib.s());
    ASSERT_TRUE(le.ThruCal());
    for (const auto& [panel, text] : lib.ts.shell.panelLog) EXPECT_NE(panel, 9) << text;
}

} // namespace
TEST_F(StepTest, APlanDamagedByAWriteOutsideItIsUploadedAgainBeforeTheStep) {
    m().Plan.PlanReloadPending = true;
    ASSERT_TRUE(e.ThruCal());
    const auto l = Letters();
    const auto firstB = std::find(l.begin(), l.end(), "B");
    ASSERT_NE(firstB, l.end());
    EXPECT_LT(firstB - l.begin(), std::find(l.begin(), l.end(), "F") - l.begin());
    EXPECT_FALSE(m().Plan.PlanReloadPending);
}

} // namespace tam
