/*
 * Tests the enhancement panel engine. Each test builds an EnhanceRig, whose session holds a plan
 * already loaded into the simulated instrument. It then edits the engine's control texts and flags
 * in `eng.c` and calls `Apply` or `AutoRef`. Afterwards it checks the data model, the instrument's
 * settings and command transcript, and the dialogs and shell forms the fakes recorded. The areas
 * covered are clamping of entries, reference-plane extension, system impedance conversion of live
 * and memory data, deferral of requests during a sweep, and the Auto Ref length measurement.
 * EnhanceHookGraph lets a test act at a chosen plotted point while a sweep is in progress.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>

#include "instrument/plan_upload.h"
#include "instrument/sweep_loops.h"
#include "instrument/upload_rig.h"
#include "model/twoport.h"
#include "platform/shell_open.h"
#include "settings/core/enhance_engine.h"
#include "sim/rf_model.h"

using namespace tam;

namespace {

// Fake graph that calls `onPlot` after each plotted point. Tests use it to end a sweep at its last
// point or to apply changes part-way through a sweep.
struct EnhanceHookGraph : test::FakeGraph {
    std::function<void(const test::PlotCall&)> onPlot;
    void PlotPoint(double re, double im, int point, const std::string& p, int trace, bool last) override {
        // The base call records the point first, so `plots.back()` passed to the hook is the call
        // just made.
        FakeGraph::PlotPoint(re, im, point, p, trace, last);
        if (onPlot)
            onPlot(plots.back());
    }
};

// The panel over a session whose instrument has read its tables and holds an 11-point plan.
struct EnhanceRig : test::UploadRig {
    // The order matters: globals are set up before any model field is written, and the plan exists
    // before `LoadFreqSweep` sends it. `SweepStopped` is true, so `Apply` sends changes at once
    // instead of marking them pending. Channel 1 is active, so reference-plane entries go to its
    // parameter. The transcript and dialogs are cleared last, so checks see only what the test's
    // own call produced.
    EnhanceRig(int points = 11, double start = 1e9, double stop = 2e9) {
        s().InitGlobals();
        m().Enh.NumAverages = 1;
        Plan(start, stop, points);
        m().Plan.SweepSet = true;
        LoadFreqSweep(s());
        m().Run.SweepStopped = true;
        m().Disp.GraphSet[1].Active = true;
        eng.FormLoad();
        vi.ClearTranscript();
        ts.dialogs.Clear();
    }
    // Declared after the base, so the session it binds to through `s()` already exists.
    EnhanceEngine eng{s()};
};

class EnhanceApply : public ::testing::Test, public EnhanceRig {};

// Each row runs on a fresh rig, so no entry or clamp carries over to the next row.
TEST_F(EnhanceApply, EntriesAreBroughtIntoTheirRanges) {
    struct Row {
        const char* name;
        std::function<void(EnhanceRig&)> enter;
        std::function<void(EnhanceRig&)> check;
    };
    // Averages are held to 1..255 and round half to even: 2.5 gives 2 and 3.5 gives 4. Averaging
    // is off, so the factor in use stays 1 whatever is typed. Smoothing is cut to a whole number
    // (2.9 gives 2), and settling is capped at 255.
    const std::vector<Row> rows = {
        {"AveragesLow", [](auto& r) { r.eng.c.InputAverages = "0"; },
         [](auto& r) { EXPECT_EQ(r.m().Enh.AverSetting, 1); }},
        {"AveragesHigh", [](auto& r) { r.eng.c.InputAverages = "300"; },
         [](auto& r) { EXPECT_EQ(r.eng.c.InputAverages, "255"); }},
        {"AveragesHalfDown", [](auto& r) { r.eng.c.InputAverages = "2.5"; },
         [](auto& r) { EXPECT_EQ(r.m().Enh.AverSetting, 2); }},
        {"AveragesHalfUp", [](auto& r) { r.eng.c.InputAverages = "3.5"; },
         [](auto& r) { EXPECT_EQ(r.m().Enh.AverSetting, 4); }},
        {"AveragingOffKeepsTheFactorInUse", [](auto& r) { r.eng.c.InputAverages = "8"; },
         [](auto& r) { EXPECT_EQ(r.m().Enh.NumAverages, 1); }},
        {"SmoothingCut", [](auto& r) { r.eng.c.InputSmoothing = "2.9"; },
         [](auto& r) { EXPECT_EQ(r.m().Enh.SmoothPercent, 2); }},
        {"SmoothingNegative", [](auto& r) { r.eng.c.InputSmoothing = "-1"; },
         [](auto& r) { EXPECT_EQ(r.eng.c.InputSmoothing, "0"); }},
        {"SettlingHigh", [](auto& r) { r.eng.c.Text5 = "999"; },
         [](auto& r) { EXPECT_EQ(r.m().Plan.ExtraSettle, 255); }},
        {"LevelBelowRange", [](auto& r) { r.eng.c.Text2 = "-25"; },
         [](auto& r) {
             // The level is held to -20..6 dBm and written back with one decimal. The fourth
             // status panel shows the new value.
             EXPECT_EQ(r.eng.c.Text2, "-20.0");
             EXPECT_EQ(r.m().Plan.TestLevel, -20);
             EXPECT_EQ(r.ts.shell.panels[4], "P1 Level: -20.0dBm");
         }},
        {"LevelAboveRange", [](auto& r) { r.eng.c.Text2 = "8"; },
         [](auto& r) { EXPECT_EQ(r.eng.c.Text2, "6.0"); }},
        {"LevelRounded", [](auto& r) { r.eng.c.Text2 = "4.96"; },
         [](auto& r) { EXPECT_EQ(r.m().Plan.TestLevel, 5.0f); }},
        {"LevelUnchangedSendsNothing", [](auto& r) { r.eng.c.Text2 = "0"; },
         [](auto& r) {
             // An unchanged level sends no "N" command but still writes "0.0" to the calibration
             // window.
             EXPECT_EQ(r.eng.c.Text2, "0");
             EXPECT_TRUE(r.CommandsOf("N").empty());
             EXPECT_EQ(r.ts.calWindow.text6, "0.0");
         }},
        {"ImpedanceWholePart", [](auto& r) { r.eng.c.Check3 = true, r.eng.c.Text1 = "75.9"; },
         [](auto& r) { EXPECT_EQ(r.m().Emb.SysZo, 75); }},
        {"ImpedanceTopEdge", [](auto& r) { r.eng.c.Check3 = true, r.eng.c.Text1 = "200.5"; },
         [](auto& r) { EXPECT_EQ(r.m().Emb.SysZo, 200); }},
        {"ImpedanceBelowRange", [](auto& r) { r.eng.c.Check3 = true, r.eng.c.Text1 = "9.9"; },
         [](auto& r) {
             // A refused impedance unticks Convert, switches no conversion on and triggers no
             // redraw.
             EXPECT_EQ(r.ts.dialogs.MessageTexts().back(),
                       "Invalid System Impedance (valid range is 10 < Zsys < 200)");
             EXPECT_FALSE(r.eng.c.Check3);
             EXPECT_FALSE(r.m().Emb.ConvertZo);
             EXPECT_TRUE(r.ts.graph.redraws.empty());
         }},
        {"ImpedanceFifty", [](auto& r) { r.eng.c.Check3 = r.eng.c.Check4 = true, r.eng.c.Text1 = "50.7"; },
         [](auto& r) {
             // Both boxes ticked: the external match at 50 ohm, which unticks both.
             EXPECT_FALSE(r.eng.c.Check3 || r.eng.c.Check4);
             // The impedance keeps only its whole part, for example 50.7 gives 50, and 200.5 still
             // passes at the top edge.
             EXPECT_EQ(r.m().Emb.SysZo, 50);
         }},
        {"ImpedanceFiftyConvertsNothing", [](auto& r) { r.eng.c.Check3 = true, r.eng.c.Text1 = "50.7"; },
         [](auto& r) {
             EXPECT_FALSE(r.eng.c.Check3 || r.eng.c.Check4);
             EXPECT_EQ(r.eng.c.Text1, "50");
             EXPECT_FALSE(r.m().Emb.ConvertZo);
             EXPECT_TRUE(r.ts.graph.redraws.empty());
         }},
        {"ImpedanceDesignText", [](auto& r) { r.eng.c.Check3 = true; },
         [](auto& r) { EXPECT_EQ(r.ts.dialogs.shown.back().title, "Enhancement Set"); }},
    };
    // `SCOPED_TRACE` tags any failure with the row name, because all rows share one test body.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EnhanceRig r;
        row.enter(r);
        r.eng.Apply();
        row.check(r);
    }
}

// Pins the smoothing aperture in points for a 101-point sweep at several percentages. Zero percent
// still gives one point.
TEST(EnhanceSmoothing, ApertureInPoints) {
    EXPECT_EQ(SmoothAperture(2, 101), 2);
    EXPECT_EQ(SmoothAperture(4, 101), 3);
    EXPECT_EQ(SmoothAperture(5, 101), 5);
    EXPECT_EQ(SmoothAperture(10, 101), 9);
    EXPECT_EQ(SmoothAperture(0, 101), 1);
}

TEST_F(EnhanceApply, CWTimeOnlyInCWMode) {
    eng.c.Text3 = "0.44";
    eng.Apply();
    EXPECT_EQ(eng.c.Text3, "0.44") << "CW mode off: the box is not read";
    m().Plan.CWMode = true;
    // Each pair is the typed text and the expected time. It is checked in the requested value, the
    // value in use and the instrument setting divided by 1000.
    for (auto [in, out] : {std::pair{"0.44", 0.5f}, {"70", 65.0f}, {"2.25", 2.2f}}) {
        eng.c.Text3 = in;
        eng.Apply();
        EXPECT_FLOAT_EQ(m().Plan.CWTimeReq, out) << in;
        EXPECT_FLOAT_EQ(m().Plan.CWTime, out) << in;
        EXPECT_FLOAT_EQ(static_cast<float>(vi.settings.CWTimeUs) / 1000, out) << in;
    }
}

// Unit 1 is millimetres of line. At EffEr 4, 10 mm of line equals 20 mm of air, so the length is
// 0.02 m and the delay is 0.02 / c ≈ 66.7 ps. The velocity factor box shows 1/√4 = 0.50.
TEST_F(EnhanceApply, ReferencePlaneOfTheActiveParameter) {
    m().Disp.GraphSet[1].Parameter = "S21";
    eng.c.ListRefPlaneInput = 1, eng.c.TimeInput = "10", eng.c.Text4 = "4";
    eng.Apply();
    EXPECT_FLOAT_EQ(m().Ref.RefLenS21, 0.02f);
    EXPECT_NEAR(m().Ref.RefDelayS21, 66.7e-12, 0.05e-12);
    EXPECT_EQ(eng.c.Text6, "0.50");
    EXPECT_EQ(eng.c.TimeInput, "10") << "the typed text stays";
    // Velocity factor 0.5 is the same dielectric.
    eng.c.Option3 = false, eng.c.Text6 = "0.5";
    eng.Apply();
    EXPECT_FLOAT_EQ(m().Ref.EffEr, 4);
    EXPECT_EQ(eng.c.Text4, "4.00");
    // 1 ns of line at EffEr 4 is twice the air length of 1 ns.
    eng.c.ListRefPlaneInput = 2, eng.c.TimeInput = "1";
    // Unit 2 is nanoseconds, so 1 ns becomes c·1e-9·√4 ≈ 0.5996 m of air.
    eng.Apply();
    EXPECT_NEAR(m().Ref.RefLenS21, 2 * 0.299792458, 1e-6);
    EXPECT_EQ(m().Ref.RefPlaneUnits, "ns");
    // No active channel: the working values change, no stored one does.
    m().Disp.GraphSet[1].Active = false;
    eng.c.TimeInput = "3";
    eng.Apply();
    // With no active channel, only the working length `RefPlaneLen` takes the 3 ns (6·c·1e-9 m at
    // EffEr 4). The stored S21 length keeps its earlier value.
    EXPECT_NEAR(m().Ref.RefPlaneLen, 6 * 0.299792458, 1e-5);
    EXPECT_NEAR(m().Ref.RefLenS21, 2 * 0.299792458, 1e-6);
}

// Entries near the double range must not overflow into inf in the single-precision lengths or
// delays.
TEST_F(EnhanceApply, ReferencePlaneEntriesBeyondAnyLengthStayFinite) {
    m().Disp.GraphSet[1].Parameter = "S21";
    for (auto [unit, text] : {std::pair{1, "1e308"}, {0, "-1e300"}, {2, "1e308"}}) {
        eng.c.ListRefPlaneInput = unit, eng.c.TimeInput = text;
        eng.Apply();
        EXPECT_TRUE(std::isfinite(m().Ref.RefLenS21)) << text;
        EXPECT_TRUE(std::isfinite(m().Ref.RefDelayS21)) << text;
        EXPECT_TRUE(std::isfinite(m().Ref.RefPlaneLen)) << text;
    }
    // Every entry whose products single precision carries is taken as it is (EffEr 1).
    struct Row {
        int unit;
        const char* text;
        float metres;
    };
    // At EffEr 1, unit 0 divides by 100, unit 1 by 1000, and unit 2 multiplies by c·1e-9: 2e6 mm
    // gives 2000 m, and 3e38 cm gives 3e36 m.
    for (const Row& r : {Row{1, "2e6", 2000}, Row{1, "1e29", 1e26f}, Row{1, "1e30", 1e27f},
                         Row{1, "-1e30", -1e27f}, Row{0, "3e38", 3e36f}, Row{2, "1e29", 2.99792458e28f}}) {
        eng.c.ListRefPlaneInput = r.unit, eng.c.TimeInput = r.text;
        eng.Apply();
        EXPECT_FLOAT_EQ(m().Ref.RefLenS21, r.metres) << r.text;
        // Delay is always length over c, computed in double and stored as float.
        EXPECT_FLOAT_EQ(m().Ref.RefDelayS21, float(double(r.metres) / 299792458)) << r.text;
    }
}

// A 12-term calibration, live data at 11 points and the memory of channels 1 (S11) and 2 (S21).
class ZoConversion : public ::testing::Test, public EnhanceRig {
  protected:
    // Full calibration makes all four parameters available to the conversion. Channels 1 and 2 get
    // memories tagged S11 and S21, and `live` and `mem` keep copies for the round-trip checks.
    ZoConversion() {
        m().Cal.FullCalOn = true;
        for (int k = 0; k < 11; ++k) {
            m().Meas.S11[k] = std::polar(0.3, 0.2 * k), m().Meas.S21[k] = std::polar(0.8, -0.3 * k);
            m().Meas.S12[k] = std::polar(0.7, -0.3 * k), m().Meas.S22[k] = std::polar(0.1, 0.5 * k);
        }
        live = m().Meas;
        const char* p[] = {"S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c)
            m().Disp.GraphSet[c].Parameter = p[c - 1];
        for (int c = 1; c <= 2; ++c) {
            m().Disp.GraphSet[c].MemValid = true;
            m().Disp.GraphSet[c].MemParameter = p[c - 1];
            for (int pt = 1; pt <= 11; ++pt) {
                // Index 0 is the real part and index 1 the imaginary part of channel `c` at point
                // `pt`.
                m().Trace.MemData(c, pt, 0) = 0.05 * pt * c;
                m().Trace.MemData(c, pt, 1) = -0.02 * pt;
            }
        }
        // Flat copy of the whole memory array, compared element by element in `ExpectOriginal`.
        mem = m().Trace.MemData.data;
    }
    void Impedance(bool convert, const char* z, bool external = false) {
        eng.c.Check3 = convert, eng.c.Check4 = external, eng.c.Text1 = z;
        eng.Apply();
    }
    // Compares S11, S21, S22 and the whole memory array against the snapshots, within 1e-12.
    void ExpectOriginal() {
        for (int k = 0; k < 11; ++k) {
            EXPECT_LT(std::abs(m().Meas.S11[k] - live.S11[k]), 1e-12) << k;
            EXPECT_LT(std::abs(m().Meas.S21[k] - live.S21[k]), 1e-12) << k;
            EXPECT_LT(std::abs(m().Meas.S22[k] - live.S22[k]), 1e-12) << k;
        }
        for (size_t i = 0; i < mem.size(); ++i)
            ASSERT_NEAR(m().Trace.MemData.data[i], mem[i], 1e-12) << i;
    }
    MeasuredData live;
    std::vector<double> mem;
};

TEST_F(ZoConversion, ToSeventyFiveAndBackReturnsLiveAndMemoryData) {
    Impedance(true, "75");
    EXPECT_TRUE(m().Emb.ConvertZo);
    EXPECT_EQ(m().Emb.SysZo, 75);
    EXPECT_EQ(eng.c.Text1, "75");
    // `RenormaliseS` takes the set in the order S11, S12, S21, S22, from 50 ohm to the new
    // impedance.
    const SParams want = RenormaliseS(50, 75, {live.S11[3], live.S12[3], live.S21[3], live.S22[3]});
    EXPECT_LT(std::abs(m().Meas.S21[3] - want.m21), 1e-12);
    EXPECT_GT(std::abs(m().Meas.S11[3] - live.S11[3]), 1e-3);
    // Flat index (channel·(kMaxPoints+1)+point)·2 is the real part of `MemData(1, 4, 0)`. That
    // value must have moved.
    EXPECT_GT(std::abs(m().Trace.MemData(1, 4, 0) - mem[(1 * (kMaxPoints + 1) + 4) * 2]), 1e-4);
    EXPECT_TRUE(ts.dialogs.shown.empty()) << "a 12-term calibration has every parameter";
    // Unticking Convert sets SysZo back to 50 and returns live and memory data to their originals.
    Impedance(false, "75");
    EXPECT_FALSE(m().Emb.ConvertZo);
    EXPECT_EQ(m().Emb.SysZo, 50);
    ExpectOriginal();
}

// 50 entered with "Convert to System Zo" ticked unticks the box and leaves the conversion switch;
// data already converted go back to 50 ohm rather than stay converted under 50.
TEST_F(ZoConversion, FiftyEnteredWhileConvertedConvertsBack) {
    // Entering 50 while converted unticks the box but leaves `ConvertZo` set. The data go back to
    // 50 ohm.
    Impedance(true, "75");
    Impedance(true, "50");
    EXPECT_FALSE(eng.c.Check3);
    EXPECT_TRUE(m().Emb.ConvertZo);
    EXPECT_EQ(m().Emb.SysZo, 50);
    EXPECT_EQ(eng.c.Text1, "50");
    ExpectOriginal();
    Impedance(false, "50");
    EXPECT_FALSE(m().Emb.ConvertZo);
    ExpectOriginal();
}

// Ticking external match returns the data to 50 ohm while both flags and SysZo 75 stay.
TEST_F(ZoConversion, ExternalMatchLeavesTheDataAtFiftyOhm) {
    Impedance(true, "75");
    Impedance(true, "75", true);
    EXPECT_TRUE(m().Emb.ExtZoMatch);
    EXPECT_TRUE(m().Emb.ConvertZo);
    EXPECT_EQ(m().Emb.SysZo, 75);
    ExpectOriginal();
    // Converting here again starts from the 50 ohm the data are in.
    Impedance(true, "75");
    const SParams want = RenormaliseS(50, 75, {live.S11[3], live.S12[3], live.S21[3], live.S22[3]});
    EXPECT_LT(std::abs(m().Meas.S11[3] - want.m11), 1e-12);
}

// With only an S11 calibration, the missing parameters take 1e-6. The notice appears on every
// `Apply`, even when nothing changes.
TEST_F(ZoConversion, WithoutTwelveTermCalibrationDefaultsStandInAndAreSaid) {
    m().Cal.FullCalOn = false;
    m().Cal.S11CalOn = true;
    Impedance(true, "75");
    ASSERT_EQ(ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(ts.dialogs.shown[0].text,
              "Not all s-parameters are available, so default values will be used for missing data");
    EXPECT_EQ(ts.dialogs.shown[0].title, "System Zo Conversion");
    const cdouble d(1e-6, 0);
    const SParams want = RenormaliseS(50, 75, {live.S11[3], d, d, d});
    EXPECT_LT(std::abs(m().Meas.S11[3] - want.m11), 1e-12);
    Impedance(true, "75");
    EXPECT_EQ(ts.dialogs.shown.size(), 2u) << "said again, also when nothing changes";
}

// The memories go over as one set per point, each in the place of the parameter it was taken
// from: channel 1 took S11 and now shows S21, channel 2 holds an S21 memory, channel 3 another S11
// memory, which is the one in the set's S11 place; channel 1's goes over on its own in that place.
TEST_F(ZoConversion, MemoriesGoOverAsOneSetPerPoint) {
    // Channel 1 now shows S21 but its memory was taken as S11. Channel 3 adds another S11 memory,
    // which takes the set's S11 place.
    auto& set = m().Disp.GraphSet;
    set[1].Parameter = "S21";
    set[3].MemValid = true, set[3].MemParameter = "S11";
    for (int pt = 1; pt <= 11; ++pt)
        m().Trace.MemData(3, pt, 0) = -0.03 * pt, m().Trace.MemData(3, pt, 1) = 0.4;
    mem = m().Trace.MemData.data;
    auto memory = [&](int ch, int pt) {
        return cdouble(m().Trace.MemData(ch, pt, 0), m().Trace.MemData(ch, pt, 1));
    };
    std::array<cdouble, 4> before{};
    for (int ch = 1; ch <= 3; ++ch)
        before[ch] = memory(ch, 4);
    Impedance(true, "75");
    const cdouble d(1e-6, 0);
    // The set per point is {channel 3 memory, default, channel 2 memory, default}. Channel 1's
    // memory is converted with channel 2's S21 alongside it.
    const SParams want = RenormaliseS(50, 75, {before[3], d, before[2], d});
    EXPECT_LT(std::abs(memory(3, 4) - want.m11), 1e-12);
    EXPECT_LT(std::abs(memory(2, 4) - want.m21), 1e-12);
    EXPECT_LT(std::abs(memory(1, 4) - RenormaliseS(50, 75, {before[1], d, before[2], d}).m11), 1e-12);
    const MeasuredData& conv = m().Meas;
    EXPECT_LT(std::abs(conv.MemConvS11[3] - want.m11), 1e-12);
    EXPECT_LT(std::abs(conv.MemConvS12[3] - want.m12), 1e-12);
    EXPECT_LT(std::abs(conv.MemConvS21[3] - want.m21), 1e-12);
    EXPECT_LT(std::abs(conv.MemConvS22[3] - want.m22), 1e-12);
    Impedance(false, "75");
    ExpectOriginal();
    // Converting back restores the memories but leaves the `MemConv` arrays as converted.
    EXPECT_LT(std::abs(conv.MemConvS21[3] - want.m21), 1e-12) << "going back leaves the set as converted";
}

// A refused entry while converted leaves the conversion in force: the next sweep on the
// instrument comes in converted, and unticking the box later brings it back to 50 ohm.
TEST(EnhanceZoRefusal, ARefusedImpedanceKeepsTheConversion) {
    // Each clock read advances the fake clock one step. The hook clears `SweepRunning` at the last
    // point, so `MeasureS11` returns after one pass.
    EnhanceRig r;
    EnhanceHookGraph g;
    r.s().SetGraph(&g);
    r.ts.clock.SetStepPerRead(1);
    r.vi.Dut = sim::Reflects({0.15, -0.35}, {0.2, 0.1});
    r.m().Cal.CalOn = r.m().Cal.S11CalOn = true;
    g.onPlot = [&](const test::PlotCall& c) {
        if (c.point == r.m().Plan.NumPoints)
            r.m().Run.SweepRunning = false;
    };
    // `SweepStopped` is false only while the sweep runs, so `Apply` calls outside it act at once.
    auto sweep = [&] {
        r.m().Run.SweepStopped = false;
        MeasureS11(r.s());
        r.m().Run.SweepStopped = true;
    };
    auto apply = [&](bool convert, const char* z) {
        r.eng.c.Check3 = convert, r.eng.c.Text1 = z;
        r.eng.Apply();
    };
    sweep();
    const MeasuredData at50 = r.m().Meas;
    apply(true, "75");
    // "7O" is not a number, so the entry is refused. The box stays ticked, and the earlier 75 ohm
    // conversion remains in force.
    apply(true, "7O");
    EXPECT_EQ(r.ts.dialogs.MessageTexts().back(),
              "Invalid System Impedance (valid range is 10 < Zsys < 200)");
    EXPECT_TRUE(r.eng.c.Check3);
    EXPECT_TRUE(r.m().Emb.ConvertZo);
    EXPECT_EQ(r.m().Emb.SysZo, 75);
    // The next measured sweep comes in converted to 75 ohm, and unticking afterwards brings it
    // back to the 50 ohm values.
    sweep();
    const cdouble d(1e-6, 0);
    for (int k = 0; k < 11; ++k)
        EXPECT_LT(std::abs(r.m().Meas.S11[k] - RenormaliseS(50, 75, {at50.S11[k], d, d, d}).m11), 2e-3) << k;
    apply(false, "75");
    for (int k = 0; k < 11; ++k)
        EXPECT_LT(std::abs(r.m().Meas.S11[k] - at50.S11[k]), 2e-3) << k;
}

TEST(EnhanceNotices, LongSweepsAndPendingChanges) {
    // The cases pin the sweep size at which `Apply` shows "Updating2": 2002 points shows and then
    // hides it, 2001 points shows nothing.
    for (int n : {2001, 2002}) {
        EnhanceRig r(n, 1e9, 3e9);
        r.eng.Apply();
        const auto& shown = r.ts.shell.shownForms;
        if (n == 2001) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].first, "Updating2");
            EXPECT_EQ(r.ts.shell.hiddenForms, std::vector<std::string>{"Updating2"});
        }
    }
    // While a sweep runs with averaging on, a new average count shows "Updating" and leaves hiding
    // it to the sweep loop.
    EnhanceRig r(1001, 1e9, 3e9);
    r.m().Run.SweepStopped = false;
    r.ts.shell.averOn = true;
    r.eng.c.InputAverages = "4";
    r.eng.Apply();
    ASSERT_EQ(r.ts.shell.shownForms.size(), 1u);
    EXPECT_EQ(r.ts.shell.shownForms[0].first, "Updating");
    EXPECT_TRUE(r.ts.shell.hiddenForms.empty()) << "the sweep loop hides it at its end";
}

TEST(EnhanceRequests, ChangesDuringASweepReachTheInstrumentAtItsEnd) {
    EnhanceRig r;
    EnhanceHookGraph g;
    r.s().SetGraph(&g);
    r.ts.clock.SetStepPerRead(1);
    r.ts.shell.averOn = true;
    r.m().Cal.CalOn = r.m().Cal.S11CalOn = true;
    // Plan amplitude of point 5 in dB before the change, used to confirm the level step reached
    // the instrument.
    const double before = 20 * std::log10(r.vi.Plan[5].Amplitude);
    size_t sweepAt = 0, appliedAt = 0;
    g.onPlot = [&](const test::PlotCall& c) {
        // At point 2 of the running sweep, averages, dwell and level are applied once. Each
        // request is marked pending, and the bandwidth index has not changed yet.
        if (c.point == 2 && !appliedAt) {
            r.eng.c.InputAverages = "4", r.eng.c.ListDwell = 3, r.eng.c.Text2 = "-6";
            r.eng.Apply();
            // The transcript length at that moment is compared later with the position of the last
            // "F" command.
            appliedAt = r.vi.Commands().size();
            EXPECT_TRUE(r.m().Enh.BWPending && r.m().Enh.LevelPending && r.m().Enh.AveragesPending);
            EXPECT_EQ(r.vi.settings.BWIndex, 0);
        }
        if (c.point == r.m().Plan.NumPoints)
            r.m().Run.SweepRunning = false;
    };
    r.m().Run.SweepStopped = false;
    MeasureS11(r.s());
    const auto letters = r.vi.CommandLetters();
    for (size_t i = 0; i < letters.size(); ++i)
        if (letters[i] == "F")
            sweepAt = i;
    // The transcript held exactly up to the last "F" when `Apply` ran, so nothing was sent while
    // the sweep was running.
    EXPECT_EQ(appliedAt, sweepAt + 1) << "nothing is sent while the sweep runs";
    EXPECT_EQ(r.vi.settings.BWIndex, 3);
    EXPECT_EQ(r.m().Enh.NumAverages, 4);
    // After the sweep, an "N" command follows, the bandwidth and averages take effect, the
    // amplitude drops by 6 dB and all pending flags clear.
    EXPECT_NE(std::find(letters.begin() + sweepAt, letters.end(), "N"), letters.end());
    EXPECT_NEAR(20 * std::log10(r.vi.Plan[5].Amplitude) - before, -6, 0.1)
        << "the instrument measures at the new level";
    EXPECT_FALSE(r.m().Enh.BWPending || r.m().Enh.LevelPending || r.m().Enh.AveragesPending);
}

// ---- Auto Ref ----

CVec Delay(double tau, double start, double step, int n) {
    // Builds a magnitude-0.9 response with phase −2π·f·τ at each of the n points from `start` in
    // steps of `step`.
    CVec v = MakePerPoint();
    for (int k = 0; k < n; ++k)
        v[k] = std::polar(0.9, -2 * M_PI * (start + k * step) * tau);
    return v;
}

// A 1 ns delay is c·1 ns ≈ 0.2998 m. The reflection flag halves it for the two-way path. A −0.2 ns
// delay gives −0.05996 m.
TEST(AutoRefSlope, PureDelayGivesItsLength) {
    const CVec d = Delay(1e-9, 1e9, 1e7, 101);
    EXPECT_NEAR(AutoRefLength(d, 101, 1e7, false), 0.299792458, 1e-5);
    EXPECT_NEAR(AutoRefLength(d, 101, 1e7, true), 0.299792458 / 2, 1e-5);
    EXPECT_NEAR(AutoRefLength(Delay(-2e-10, 1e9, 1e7, 101), 101, 1e7, false), -0.0599584916, 1e-5);
}

// A 12-term calibration and a pure delay of 1 ns in S21 and S11 over 101 points.
struct DelayRig : EnhanceRig {
    // The 101 points from 1 to 2 GHz step by 1e7 Hz, matching the arguments given to `Delay`.
    DelayRig() : EnhanceRig(101, 1e9, 2e9) {
        m().Cal.FullCalOn = true;
        m().Meas.S21 = Delay(1e-9, 1e9, 1e7, 101);
        m().Meas.S11 = Delay(1e-9, 1e9, 1e7, 101);
        m().Disp.GraphSet[1].Parameter = "S21";
    }
};

class AutoRef : public ::testing::Test, public DelayRig {};

// Velocity factor 0.1 gives EffEr 100 on `Apply`. `AutoRef` then reads the dielectric box, holds
// it to 50 and stores the measured 1 ns.
TEST_F(AutoRef, StoresTheMeasuredExtensionOfTheActiveParameter) {
    eng.c.Option3 = false, eng.c.Text6 = "0.1";
    eng.Apply();
    EXPECT_FLOAT_EQ(m().Ref.EffEr, 100) << "Apply keeps 100";
    ts.dialogs.Clear();
    eng.AutoRef();
    EXPECT_TRUE(ts.dialogs.shown.empty());
    EXPECT_NEAR(m().Ref.RefLenS21, 0.299792458, 1e-5);
    EXPECT_NEAR(m().Ref.RefDelayS21, 1e-9, 1e-13);
    // Auto Ref reads the dielectric back from its box and holds it to 50; the velocity factor
    // box stays.
    EXPECT_FLOAT_EQ(m().Ref.EffEr, 50);
    EXPECT_EQ(eng.c.Text4, "50.00");
    EXPECT_EQ(eng.c.Text6, "0.10");
    // 0.299792458 m / √50 ≈ 0.042397 m, shown in millimetres with unit 1 selected.
    EXPECT_EQ(eng.c.TimeInput, "42.397"); // mm of a line with a dielectric constant of 50
    EXPECT_EQ(eng.c.ListRefPlaneInput, 1);
    m().Disp.GraphSet[1].Parameter = "S11";
    eng.AutoRef();
    // S11 is treated as a reflection, so the same 1 ns gives half the length.
    EXPECT_NEAR(m().Ref.RefLenS11, 0.299792458 / 2, 1e-5);
}

TEST_F(AutoRef, Refusals) {
    struct Row {
        const char* name;
        std::function<void(EnhanceRig&)> set;
        const char *text, *title;
    };
    const std::vector<Row> rows = {
        {"NoCalibration", [](auto& r) { r.m().Cal.FullCalOn = false; }, "No Calibration", "AutoRef"},
        {"S11CalibrationOnS21", [](auto& r) { r.m().Cal.FullCalOn = false, r.m().Cal.S11CalOn = true; },
         "Warning: No Cal for Active Graph", "AutoRef"},
        {"ExtensionInPlace", [](auto& r) { r.m().Ref.RefLenS21 = 0.01f; },
         "Set Ref Plane value to 0mm and Apply first", "AutoRef Start Value"},
        {"CWSweep", [](auto& r) { r.m().Plan.CWMode = true; },
         "Auto Ref needs a frequency sweep of two points or more", "AutoRef"},
    };
    // Each refusal runs on a fresh DelayRig. It must show exactly one exclamation dialog and leave
    // the stored S21 length unchanged.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DelayRig t;
        row.set(t);
        const float before = t.m().Ref.RefLenS21;
        t.eng.AutoRef();
        ASSERT_EQ(t.ts.dialogs.shown.size(), 1u);
        EXPECT_EQ(t.ts.dialogs.shown[0].text, row.text);
        EXPECT_EQ(t.ts.dialogs.shown[0].title, row.title);
        EXPECT_EQ(t.ts.dialogs.shown[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(t.m().Ref.RefLenS21, before);
    }
}

} // namespace
