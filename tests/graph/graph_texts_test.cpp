/*
 * Checks the pure text builders of the graph: channel titles, scale, reference and stimulus
 * labels, marker legends, marker stimulus and response lines, reactance equivalents, on-graph
 * numbers and held font sizes. Each test feeds hand-built settings or a DataModel to one free
 * function and compares the exact string or number, so blanks, precision and unit choice are all
 * pinned down.
 */
#include <gtest/gtest.h>

#include "graph/graph_texts.h"

using namespace tam;

namespace {

// Sets only the DisplayChannel fields the label builders here read; scale defaults to 10 per
// division and reference to 0, so most LogMag cases can leave them out.
DisplayChannel Ch(const std::string& parameter, const std::string& format, const std::string& unit,
                  double scale = 10, double ref = 0) {
    DisplayChannel ch;
    ch.Parameter = parameter;
    ch.Format = format;
    ch.Units = unit;
    ch.ScalePerDiv = scale;
    ch.RefValue = ref;
    return ch;
}

} // namespace

// The expected titles show that time-domain titles carry the window in brackets, with KaiserB
// shown as "KB" plus the order taken from TDSettings and RaisedCos shown as "Hann", and that Polar
// linear titles include the scale per division.
TEST(GraphTexts, TitlesPerFormatAndWindow) {
    TDSettings td;
    td.KaiserOrder = 6;
    struct Case {
        DisplayChannel ch;
        std::string window, title;
    } cases[] = {
        {Ch("S21", "LogMag", "dB"), "Rect", "S21 LogMag"},
        {Ch("S11", "TD", "U"), "Rect", "S11TD (Rect)"},
        {Ch("S11", "TD", "U"), "KaiserB", "S11TD (KB  6)"},
        {Ch("S22", "TD", "mU"), "RaisedCos", "S22TD (Hann)"},
        {Ch("S11", "Smith", "U"), "Rect", "S11 Reflection Z"},
        {Ch("S21", "Polar linear", "U", 0.2), "Rect", "S21 linear  0.2 U/div"},
    };
    for (const auto& c : cases) {
        td.TDWindow = c.window;
        EXPECT_EQ(GraphTitleText(c.ch, td), c.title);
    }
    // The head keeps the two blanks after the format word and the tail starts at the scale number.
    const auto [head, tail] = SplitPolarTitle("S21 linear  0.25 mU/div");
    EXPECT_EQ(head, "S21 linear  ");
    EXPECT_EQ(tail, "0.25 mU/div");
}

TEST(GraphTexts, ScaleReferenceAndStimulusLabels) {
    // Small scales keep the decimals they need (0.05, 0.001), 0.0004 drops to "0.00", and 10 gets
    // one decimal.
    const std::pair<double, std::string> scales[] = {
        {0.1, "0.1 dB/DIV"}, {0.05, "0.05 dB/DIV"}, {0.001, "0.001 dB/DIV"}, {0.0004, "0.00 dB/DIV"}, {10, "10.0 dB/DIV"}};
    for (const auto& [scale, text] : scales) EXPECT_EQ(ScaleLabelText(Ch("S21", "LogMag", "dB", scale)), text);
    EXPECT_EQ(RefLabelText(Ch("S21", "LogMag", "dB", 10, -12.5)), "-12.5 dB");
    EXPECT_EQ(RefLabelText(Ch("S21", "Phase", "deg", 10, 45)), "45.0 deg");

    // Frequencies are shown in MHz with four decimals (300 kHz gives "0.3000 MHz"); with the
    // time-domain flag the TD start and stop are shown in ns instead.
    DataModel m;
    m.Plan.StartFreq = 300e3;
    m.Plan.StopFreq = 6e9;
    m.Plan.CWTime = 2;
    m.TD.TDStart = -5;
    m.TD.TDStop = 57.5;
    EXPECT_EQ(StartLabelText(m, false), "0.3000 MHz");
    EXPECT_EQ(StopLabelText(m, false), "6000.0000 MHz");
    EXPECT_EQ(StartLabelText(m, true), "-5.0000 ns");
    EXPECT_EQ(StopLabelText(m, true), "57.5000 ns");
    // In CW mode only the stop label changes, to CWTime in ms per point with one decimal: CWTime 2
    // gives "2.0 ms/pt".
    m.Plan.CWMode = true;
    EXPECT_EQ(StartLabelText(m, false), "0.3000 MHz") << "the start label keeps MHz in CW mode";
    EXPECT_EQ(StopLabelText(m, false), "2.0 ms/pt");
}

// Marker numbers are right-aligned in two places, so 3 reads " 3" and the delta of 2 and 1 reads
// "( 2- 1)".
TEST(GraphTexts, LegendsHaveSignBlanks) {
    EXPECT_EQ(MarkerLegendText(3), "Marker  3");
    EXPECT_EQ(DeltaLegendText(2, 1), "delta ( 2- 1)");
}

// In time domain the distance is the time times the speed of light, 12.345 ns giving 3.7009 m;
// with 4 as the last argument it is halved to 1.8505 m. In CW mode 1500 ms becomes "1.500 s" while
// 1000 ms stays in ms.
TEST(GraphTexts, StimulusLines) {
    EXPECT_EQ(MarkerStimulusLine("10.0000", false, false, 1), "10.0000 MHz");
    EXPECT_EQ(MarkerStimulusLine("12.3450", true, false, 1), "12.3450 ns, 3.7009 m");
    EXPECT_EQ(MarkerStimulusLine("12.3450", true, false, 4), "12.3450 ns, 1.8505 m");
    EXPECT_EQ(MarkerStimulusLine("1500.0", false, true, 1), "1.500 s");
    EXPECT_EQ(MarkerStimulusLine("1000.0", false, true, 1), "1000.0 ms");
    EXPECT_EQ(MarkerStimulusLine("1500.0", true, true, 1), "1.500 s") << "CW mode wins over time domain";
}

TEST(GraphTexts, ResponseLines) {
    // Starts every case from a 50 ohm system impedance and lets the case set only the fields it
    // needs.
    auto line = [](auto set) {
        ResponseLine r;
        r.sysZo = 50;
        set(r);
        return MarkerResponseText(r);
    };
    // A step response of 0.12 adds its impedance, 63.6 ohms at 50 ohms, and a value of 1 reads a
    // very large finite resistance.
    EXPECT_EQ(line([](ResponseLine& r) { r.first = "-12.345", r.unit = "dB"; }), "-12.345 dB");
    // Step response of a reflection channel: also as an impedance.
    EXPECT_EQ(line([](ResponseLine& r) { r.first = "0.120", r.unit = "U", r.stepImpedance = true, r.stepValue = 0.12; }),
              "0.120 U,  63.6ohms");
    // A delta line drops the impedance part and keeps only the value and unit.
    EXPECT_EQ(line([](ResponseLine& r) {
                  r.first = "0.120", r.unit = "U", r.stepImpedance = true, r.stepValue = 0.12, r.delta = true;
              }),
              "0.120 U");
    // An open circuit reads a very large resistance instead of failing.
    EXPECT_EQ(line([](ResponseLine& r) { r.first = "1.000", r.unit = "U", r.stepImpedance = true, r.stepValue = 1; }),
              "1.000 U,  99999950.0ohms");
    // Smith lines add the reactance equivalent at the marker frequency; a delta Smith line leaves
    // it out.
    EXPECT_EQ(line([](ResponseLine& r) { r.first = "50.000", r.second = "-3.200", r.smith = true, r.freqMHz = 10; }),
              "50.000,  -3.200 j,  4.97nF");
    EXPECT_EQ(line([](ResponseLine& r) { r.first = "50.000", r.second = "0.000", r.smith = true, r.freqMHz = 10; }),
              "50.000,  0.000 j,  0.00pH");
    EXPECT_EQ(line([](ResponseLine& r) { r.first = "1.000", r.second = "-3.200", r.smith = true, r.delta = true; }),
              "1.000,  -3.200 j");
    EXPECT_EQ(line([](ResponseLine& r) { r.first = "0.50", r.second = "-45.00", r.polar = true; }),
              "0.50,  -45.00\xC2\xB0");
    EXPECT_EQ(line([](ResponseLine& r) { r.first = "50.000", r.second = "0.020", r.impedance = true; }),
              "50.000R, 0.020mho");
}

// Negative reactances give a capacitance 1/(2 pi f |X|), positive ones an inductance X/(2 pi f),
// with f in MHz as passed: -3.2 ohm at 10 MHz gives 4.97 nF. Capacitance units step from pF below
// 1 nF to uF from 1 uF, and a frequency of 0 is raised to 0.3 MHz, giving 530.52 nH for 1 ohm.
TEST(GraphTexts, ReactanceEquivalentsAndFloors) {
    struct Case {
        double x, f;
        std::string text;
    } cases[] = {
        {-3.2, 10, ",  4.97nF"},
        {0, 10, ",  0.00pH"},
        {10, 1.4, ",  1.14uH"},       // 1.4 MHz as shown, not rounded to 1 MHz (1.59uH)
        {-1000, 1000, ",  0.16pF"},   // below 1 nF in pF
        {-0.01, 10, ",  1.59uF"},     // from 1 uF in uF
        {1, 100, ",  1.59nH"},
        {1, 0, ",  530.52nH"},        // raised to 0.3 MHz
    };
    for (const auto& c : cases) EXPECT_EQ(ReactanceEquivalent(c.x, c.f), c.text) << c.x << " ohm at " << c.f;
    EXPECT_NEAR(StepResponseOhms(0.12, 50), 63.636, 1e-3);
    EXPECT_NEAR(StepResponseOhms(1 - 1e-9, 50), 99999950, 0.01);
}

// Non-negative values get a leading blank, values from 1000 get a k suffix with trailing zeros
// dropped (2000 gives " 2k"), at most two decimals are kept, and tiny values of either sign show
// as " 0".
TEST(GraphTexts, OnGraphNumbers) {
    const std::pair<double, std::string> cases[] = {{12.3, " 12.3"}, {-0.5, "-0.5"}, {1234, " 1.2k"}, {2000, " 2k"},
                                                    {-1500, "-1.5k"}, {0.004, " 0"},  {-0.001, " 0"}, {3.456, " 3.46"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(OnGraphNumber(v), text) << v;
    EXPECT_EQ(OnGraphFirstText(0, 12.3), "1:  12.3");
    // OnGraphText appends the second value with "j" for Smith and the unit plus angle for polar;
    // for other formats the second value and unit are not shown.
    EXPECT_EQ(OnGraphText("2:  50", " 3.2", "U", true, false), "2:  50,  3.2j");
    EXPECT_EQ(OnGraphText("2:  0.5", "-45", "U", false, true), "2:  0.5U, -45\xC2\xB0");
    EXPECT_EQ(OnGraphText("2: -3.1", " 0", "dB", false, false), "2: -3.1");
}

// HeldFontSize caps the scaled size at its bound and never goes below 1: at scale 1.40625, 6 x
// scale = 8.4375 gives 8 and 10 x scale = 14.06 is held to 14. The panel size follows 8 x scale,
// 22.5 giving 22, and scale 0 gives 1 everywhere.
TEST(GraphTexts, FontSizesHeldToTheirUpperBounds) {
    struct Case {
        double scale;
        int quarter, half, heading, panel;
    } cases[] = {{1, 6, 10, 10, 8}, {1.40625, 8, 14, 12, 11}, {2.8125, 12, 14, 12, 22}, {0, 1, 1, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(HeldFontSize(6 * c.scale, 12), c.quarter) << c.scale;
        EXPECT_EQ(HeldFontSize(10 * c.scale, 14), c.half) << c.scale;
        EXPECT_EQ(HeldFontSize(10 * c.scale * c.scale, 12), c.heading) << c.scale;
        EXPECT_EQ(PanelFontSize(float(c.scale)), c.panel) << c.scale;
    }
}
