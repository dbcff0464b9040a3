/*
 * Drives the display-settings engine through a test session whose dialogs, graph, settings and
 * shell are fakes. Each fixture records four LogMag channels and loads the form. A test then sets
 * entries as a user would and calls a click handler, Apply, Autoscale or Close. Assertions read
 * back the entries, the data model and the fakes, which pins down which steps write the record and
 * which touch only the form. AutoscaleFor is also tested alone, as a function of a value range.
 */
#include <gtest/gtest.h>

#include <functional>

#include "settings/core/display_engine.h"
#include "testsupport/fakes.h"

using namespace tam;

namespace {

// Positions in the graph-type list as ListGraphType holds them; the tests compare against these
// values, so the order must match the engine's list.
enum Type { kLogMag, kPhase, kSmith, kSWR, kGroupDelay, kLinMag, kReal, kImag, kTD, kPolar };
// Positions in the units list as ListUnits holds them, compared in the same way.
enum Unit { kPs, kNs, kUs, kU, kMU, kDB, kDeg };

// A panel over a session whose four channels show S11, S21, S12, S22 in LogMag.
struct Panel {
    Panel() {
        ts.s.InitGlobals();
        m().Disp.DisplayLayout = "all";
        const char* p[] = {"S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c) {
            auto& ch = m().Disp.GraphSet[c];
            ch.Parameter = p[c - 1], ch.Format = "LogMag", ch.Units = "dB";
            ch.RefValue = -10, ch.ScalePerDiv = 5, ch.RefPos = 3;
        }
        eng.FormLoad();
    }
    DataModel& m() { return ts.m(); }
    // The user's entries on channel ch.
    void Enter(int ch, int param, int type, int unit, const std::string& sens = "2") {
        // ChannelClick comes first because it refills the entries from the record; entries set
        // before it would be overwritten.
        eng.ChannelClick(ch);
        // Parameter indexes 0 to 3 follow S11, S21, S12, S22, so 1 is a transmission parameter and
        // 3 is S22.
        eng.c.ListParameters = param, eng.c.ListGraphType = type, eng.c.ListUnits = unit,
        eng.c.SensInput = sens;
    }
    test::TestSession ts;
    DisplayEngine eng{ts.s};
};

// Mixes Panel into the gtest fixture so TEST_F bodies reach eng, m() and Enter directly.
class DisplayPanel : public ::testing::Test, public Panel {};

TEST_F(DisplayPanel, LoadShowsChannelOneWithItsOptionSelected) {
    EXPECT_EQ(eng.c.ChannelSel, 1);
    EXPECT_EQ(eng.c.ListUnits, kDB);
    // Non-negative numbers show with a leading blank, as " 5" here and " .5" in the main-window
    // filler test.
    EXPECT_EQ(eng.c.SensInput, " 5");
    EXPECT_EQ(eng.c.REFinput, "-10");
    EXPECT_EQ(eng.c.ListRefPos, 3);
    EXPECT_EQ(eng.c.Layout, 1) << "the record's layout \"all\" selects Option1";
    // LogMag offers no impedance read-out, so the box starts disabled.
    EXPECT_FALSE(eng.c.Check2Enabled);
}

TEST_F(DisplayPanel, ApplyChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(Panel&)> enter;
        std::vector<std::string> messages;
        bool applied;
        bool reloaded; // the entries show the record again
    };
    // Cases run in the order Apply checks them: the parameter and time-domain refusals put the
    // record back in the entries, while the scale, unit and active-channel refusals keep what was
    // typed.
    const std::vector<Case> cases = {
        {"SmithOnTransmission",
         [](auto& t) { t.Enter(1, 1, kSmith, kU, "0"); },
         {"Smith only available with Reflection Parameter"},
         false,
         true},
        {"SwrOnTransmission",
         [](auto& t) { t.Enter(1, 2, kSWR, kU); },
         {"SWR only available with Reflection Parameter"},
         false,
         true},
        {"SecondTimeDomainChannelEvenUndrawn",
         [](auto& t) {
             // Channel 4's record already holds TD and 1024 points pass the power-of-two rule, so
             // only the one-TD-channel rule can refuse channel 2.
             t.m().Disp.GraphSet[4].Format = "TD";
             t.m().Plan.NumPoints = 1024;
             t.Enter(2, 1, kTD, kU);
         },
         {"TD only allowed on one channel"},
         false,
         true},
        {"TimeDomainNeedsAPowerOfTwo",
         [](auto& t) {
             // 1001 is not a power of two, so TD is refused even though no other channel uses it.
             t.m().Plan.NumPoints = 1001;
             t.Enter(2, 1, kTD, kU);
         },
         {"Warning: TD Only with calibration using even number of Sweep points"},
         false,
         true},
        {"ZeroScale",
         [](auto& t) { t.Enter(1, 0, kLogMag, kDB, "0"); },
         {"Invalid Y-axis Scale"},
         false,
         false},
        {"SmithTakesAnyScale", [](auto& t) { t.Enter(1, 0, kSmith, kDeg, "0"); }, {}, true, false},
        {"LogMagInUnits",
         [](auto& t) { t.Enter(1, 0, kLogMag, kU); },
         {"Invalid Units Selection"},
         false,
         false},
        {"GroupDelayInDegrees",
         [](auto& t) { t.Enter(1, 1, kGroupDelay, kDeg); },
         {"Invalid Units Selection"},
         false,
         false},
        {"ActiveChannelNotDrawn",
         [](auto& t) {
             t.Enter(1, 0, kLogMag, kDB);
             // Layout 4 with the first active-channel entry is a pairing that Apply refuses as
             // undrawn.
             t.eng.c.Layout = 4, t.eng.c.ActChSel = 0;
         },
         {"Active channel must be Displayed"},
         false,
         false},
        {"MemoryOfAnotherParameterOnlyWarns",
         [](auto& t) {
             // Valid memory was recorded for S11 while the channel moves to S21; Apply warns and
             // still stores the entries.
             t.m().Disp.DisplayMode = "Data+";
             t.m().Disp.GraphSet[1].MemValid = true;
             t.m().Disp.GraphSet[1].MemParameter = "S11";
             t.Enter(1, 1, kPhase, kDeg);
         },
         {"Warning: Parameter changed, memory trace cannot be displayed."},
         true,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh Panel per case keeps each case's record changes out of the next case.
        Panel t;
        k.enter(t);
        // Copied before Apply, so a later change of format or scale shows that the entries were
        // stored.
        const DisplayChannel before = t.m().Disp.GraphSet[t.eng.c.ChannelSel];
        const std::string sens = t.eng.c.SensInput;
        t.eng.Apply();
        EXPECT_EQ(t.ts.dialogs.MessageTexts(), k.messages);
        for (const auto& d : t.ts.dialogs.shown)
            EXPECT_EQ(d.title, "");
        const DisplayChannel& after = t.m().Disp.GraphSet[t.eng.c.ChannelSel];
        // Every applied case replaces LogMag with another format, so this catches a store even
        // when the scale stays at 5.
        EXPECT_EQ(after.Format != before.Format || after.ScalePerDiv != before.ScalePerDiv, k.applied);
        EXPECT_EQ(t.ts.graph.redraws.size(), k.applied ? 1u : 0u);
        if (!k.applied) {
            // A reloading refusal shows the record's " 5" again; the other refusals keep the typed
            // text.
            EXPECT_EQ(t.eng.c.SensInput, k.reloaded ? " 5" : sens);
        }
    }
}

TEST_F(DisplayPanel, ApplyStoresTheChannelAndMakesTheChosenChannelActive) {
    // Only the S12 extension is set, so the reference-plane values below show that Apply picked it
    // because channel 3 became active, not from channel 2's S22.
    m().Ref.RefLenS12 = 0.04f, m().Ref.RefDelayS12 = 1.3e-10f, m().Ref.EffEr = 4;
    Enter(2, 3, kSmith, kU, "1");
    // Active-channel entries count from 0, so entry 2 makes channel 3 active.
    eng.c.REFinput = " 2.5", eng.c.ListRefPos = 6, eng.c.Layout = 3, eng.c.ActChSel = 2;
    eng.c.Layout = 1; // all four drawn
    eng.Apply();
    const auto& ch = m().Disp.GraphSet[2];
    EXPECT_EQ(ch.Parameter, "S22");
    EXPECT_EQ(ch.Format, "Smith");
    EXPECT_EQ(ch.Units, "U");
    EXPECT_EQ(ch.RefValue, 2.5);
    EXPECT_EQ(ch.RefPos, 6);
    EXPECT_EQ(m().Disp.DisplayLayout, "all");
    EXPECT_EQ(m().Disp.ActiveChannel, 3);
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(m().Disp.GraphSet[c].Active, c == 3);
    // Channel 3 shows S12: its stored extension, in mm of the line (40 mm / sqrt 4).
    EXPECT_FLOAT_EQ(m().Ref.RefPlaneLen, 0.04f);
    EXPECT_FLOAT_EQ(m().Ref.RefPlaneDelay, 1.3e-10f);
    EXPECT_EQ(ts.settings.refPlaneUnits, 1);
    EXPECT_EQ(ts.settings.timeInput, "20");
    EXPECT_EQ(ts.graph.captionUpdates, 1);
    EXPECT_EQ(ts.graph.redraws, std::vector<bool>{true});
}

TEST_F(DisplayPanel, RestoreKeepsTheRecordsUnitAndAnUnlistedReferenceLine) {
    auto& ch = m().Disp.GraphSet[3];
    // RefPos 11 is not in the reference-line list, so the list shows -1 and Apply must keep 11 in
    // the record.
    ch.Format = "Imag", ch.Units = "mU", ch.RefPos = 11, ch.Parameter = "S22";
    // Imag on S22 allows a Z read-out, so the recorded flag shows ticked and enabled.
    m().Mark.ZReadout[3] = true;
    eng.ChannelClick(3);
    EXPECT_EQ(eng.c.ListUnits, kMU) << "no graph-type handler replaces the record's unit";
    EXPECT_EQ(eng.c.ListRefPos, -1);
    EXPECT_TRUE(eng.c.Check2Enabled);
    EXPECT_TRUE(eng.c.Check2);
    eng.Apply();
    EXPECT_TRUE(ts.dialogs.MessageTexts().empty());
    EXPECT_EQ(ch.RefPos, 11);
    // A Z read-out recorded for a format without one shows unticked and disabled.
    ch.Format = "LogMag";
    // RestoreDisplay rereads the record without a channel click.
    eng.RestoreDisplay(3);
    EXPECT_FALSE(eng.c.Check2);
    EXPECT_FALSE(eng.c.Check2Enabled);
}

// The main window's filler sets the lists, the two boxes and the layout from the record, and
// leaves the channel options, the active-channel list and the check boxes as they were.
TEST_F(DisplayPanel, MainWindowFillerLeavesOptionsAndCheckBoxes) {
    auto& ch = m().Disp.GraphSet[2];
    ch.Format = "Smith", ch.Parameter = "S22", ch.Units = "U";
    ch.RefValue = 0, ch.ScalePerDiv = 0.5, ch.RefPos = 6;
    // "one-two" maps to layout entry 3, where "all" gave entry 1.
    m().Disp.DisplayLayout = "one-two";
    m().Mark.ZReadout[2] = false;
    eng.c.Check1 = true;
    eng.c.Check2 = eng.c.Check2Enabled = true;
    eng.c.ActChSel = 3;
    eng.ShowDisplaySettings(2);
    EXPECT_EQ(eng.c.ListGraphType, kSmith) << "the entry \"Smith (S11, S22)\"";
    EXPECT_EQ(eng.c.ListParameters, 3);
    EXPECT_EQ(eng.c.ListUnits, kU);
    EXPECT_EQ(eng.c.REFinput, " 0");
    // The leading zero is dropped as well as a blank being added.
    EXPECT_EQ(eng.c.SensInput, " .5");
    EXPECT_EQ(eng.c.ListRefPos, 6);
    EXPECT_EQ(eng.c.Layout, 3);
    EXPECT_EQ(eng.c.ChannelSel, 1);
    EXPECT_EQ(eng.c.ActChSel, 3);
    EXPECT_TRUE(eng.c.Check1);
    EXPECT_TRUE(eng.c.Check2);
    EXPECT_TRUE(eng.c.Check2Enabled);
}

TEST_F(DisplayPanel, ImpedanceReadoutBoxFollowsParameterAndGraphType) {
    Enter(4, 3, kImag, kU);
    // GraphTypeClick recomputes whether the box is enabled from the current parameter and type.
    eng.GraphTypeClick();
    ASSERT_TRUE(eng.c.Check2Enabled);
    eng.c.Check2 = true;
    // Ticking the box only informs the user; the record's flag waits for Apply.
    eng.Check2Click();
    ASSERT_EQ(ts.dialogs.shown.size(), 1u);
    EXPECT_EQ(ts.dialogs.shown[0].text,
              "Main panel marker readout will be Reactance (ohms) and Susceptance (mho)");
    EXPECT_EQ(ts.dialogs.shown[0].title, "Display setup");
    EXPECT_FALSE(m().Mark.ZReadout[4]) << "only Apply sets it";
    eng.Apply();
    EXPECT_TRUE(m().Mark.ZReadout[4]);
    eng.c.ListGraphType = kLogMag;
    eng.GraphTypeClick();
    // Switching to LogMag resets the units to dB and clears and disables the box.
    EXPECT_EQ(eng.c.ListUnits, kDB);
    EXPECT_FALSE(eng.c.Check2);
    EXPECT_FALSE(eng.c.Check2Enabled);
    eng.c.ListGraphType = kLinMag;
    eng.GraphTypeClick();
    // S21 is a transmission parameter, so LinMag on it keeps the box disabled.
    eng.c.ListParameters = 1;
    eng.ParameterClick();
    EXPECT_FALSE(eng.c.Check2Enabled) << "transmission has no impedance read-out";
}

TEST(Autoscale, SuggestionsFromTheTraceRange) {
    struct Row {
        double lo, hi;
        int divs;
        const char* units;
        const char *scale, *ref, *unitsAfter;
        int refPos;
    };
    // RefPos is the middle line, 5 for 10 divisions and 6 for 12. RefText is the midpoint, for
    // example (-40 + -2) / 2 = -21.00. A range of 0 to 2000 mU stays in mU at 240.00, but 0 to
    // 20000 mU moves to U at 2.40.
    const Row rows[] = {
        {-0.05, 0.03, 10, "U", "10.00", "-10.00", "mU", 5}, {-40, -2, 10, "dB", "5.00", "-21.00", "dB", 5},
        {-40, -2, 12, "dB", "4.00", "-21.00", "dB", 6},     {0, 0.5, 10, "us", "60.00", "250.00", "ns", 5},
        {0, 5e-4, 10, "us", "0.01", "0.00", "ps", 5}, // us to ns to ps, then the scale floor
        {0, 20000, 10, "ps", "2.40", "10.00", "ns", 5},     {0, 2000, 10, "mU", "240.00", "1000.00", "mU", 5},
        {0, 20000, 10, "mU", "2.40", "10.00", "U", 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.units) + " " + std::to_string(r.lo) + ".." + std::to_string(r.hi));
        const auto a = AutoscaleFor(r.lo, r.hi, r.divs, r.units);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->ScaleText, r.scale);
        EXPECT_EQ(a->RefText, r.ref);
        EXPECT_EQ(a->Units, r.unitsAfter);
        EXPECT_EQ(a->RefPos, r.refPos);
    }
    // A zero-width range gives no suggestion.
    EXPECT_FALSE(AutoscaleFor(-3, -3, 10, "dB").has_value());
}

TEST_F(DisplayPanel, AutoscaleFillsTheEntriesFromTheTraceOnScreen) {
    m().Plan.NumPoints = 3;
    m().Disp.GraphSet[1].Units = "U";
    const double v[] = {-0.05, 0.01, 0.03};
    for (int p = 1; p <= 3; ++p)
        m().Trace.DispValues(1, p, 0) = v[p - 1];
    m().Trace.DispValues(1, 4, 0) = 99; // beyond the plan: not scanned
    // Only channel 1's first NumPoints values are scanned, which reproduces the first AutoscaleFor
    // row.
    eng.Autoscale();
    EXPECT_EQ(eng.c.SensInput, "10.00");
    EXPECT_EQ(eng.c.REFinput, "-10.00");
    EXPECT_EQ(eng.c.ListUnits, kMU);
    EXPECT_EQ(eng.c.ListRefPos, 5);
    // The reference line goes into the record at once, while the suggested unit only fills the
    // list.
    EXPECT_EQ(m().Disp.GraphSet[1].RefPos, 5);
    EXPECT_EQ(m().Disp.GraphSet[1].Units, "U") << "Apply takes the unit";
    // A flat trace changes nothing.
    for (int p = 1; p <= 3; ++p)
        m().Trace.DispValues(1, p, 0) = 0.5;
    // "x" marks that a flat trace leaves the entries untouched.
    eng.c.SensInput = "x";
    eng.Autoscale();
    EXPECT_EQ(eng.c.SensInput, "x");
}

TEST_F(DisplayPanel, CloseGivesTheButtonItsColourAndTheTimerBack) {
    m().Col.ColButton = 0x123456;
    ts.shell.timer1 = false;
    // Close sets the SetDisplay button face from ColButton and turns timer1 back on.
    eng.Close();
    EXPECT_EQ(ts.shell.buttonFaces["SetDisplay"], 0x123456);
    EXPECT_TRUE(ts.shell.timer1);
    eng.c.Check1 = true;
    // Check1Click writes ShowAxisValues straight away, without Apply.
    eng.Check1Click();
    EXPECT_TRUE(m().Disp.ShowAxisValues);
}

} // namespace
