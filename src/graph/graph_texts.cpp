/*
 * Builds the texts printed around and inside the graphs from display-channel, time-domain and plan
 * settings, plus two font-size helpers. Each function depends only on its arguments.
 * GraphTitleText takes polar titles from PolarTitleTexts, and SplitPolarTitle cuts such a title
 * back into its two pieces at "linear  ". MarkerResponseText adds the ReactanceEquivalent on Smith
 * rows and the StepResponseOhms on step-impedance rows.
 */
#include "graph/graph_texts.h"

#include <algorithm>
#include <cmath>

#include "model/textfmt.h"

namespace tam {

namespace {

const char* const kDegree = "\xC2\xB0"; // the degree sign, UTF-8

} // namespace

// Any window name other than "Rect" or "KaiserB" is shown as "Hann".
std::string TDWindowText(const TDSettings& td) {
    if (td.TDWindow == "Rect") return "Rect";
    if (td.TDWindow == "KaiserB") return "KB " + StrNum(td.KaiserOrder);
    return "Hann";
}

std::string GraphTitleText(const DisplayChannel& ch, const TDSettings& td) {
    if (ch.Format == "TD") return ch.Parameter + "TD (" + TDWindowText(td) + ")";
    if (ch.Format == "Smith") return ch.Parameter + " Reflection Z";
    if (ch.Format == "Polar linear") {
        auto [head, tail] = PolarTitleTexts(ch);
        return head + tail;
    }
    return ch.Parameter + " " + ch.Format;
}

std::pair<std::string, std::string> PolarTitleTexts(const DisplayChannel& ch) {
    return {ch.Parameter + " linear  ", Format(ch.ScalePerDiv, "#0.0#") + " " + ch.Units + "/div"};
}

std::pair<std::string, std::string> SplitPolarTitle(const std::string& title) {
    static const std::string kHead = "linear  ";
    // The cut falls just after the first "linear  "; a title without it comes back whole as the
    // head with an empty tail.
    const auto at = title.find(kHead);
    if (at == std::string::npos) return {title, ""};
    return {title.substr(0, at + kHead.size()), title.substr(at + kHead.size())};
}

std::string ScaleLabelText(const DisplayChannel& ch) {
    // Scales below 0.1 take the pattern with one more decimal place.
    return Format(ch.ScalePerDiv, ch.ScalePerDiv >= 0.1 ? "#0.0#" : "#0.00#") + " " + ch.Units + "/DIV";
}

std::string RefLabelText(const DisplayChannel& ch) { return Format(ch.RefValue, "#0.0#") + " " + ch.Units; }

std::string StartLabelText(const DataModel& m, bool isTD) {
    if (isTD) return Format(m.TD.TDStart, "###0.0000") + " ns";
    return Format(m.Plan.StartFreq / 1000000, "###0.0000") + " MHz";
}

std::string StopLabelText(const DataModel& m, bool isTD) {
    if (isTD) return Format(m.TD.TDStop, "###0.0000") + " ns";
    if (m.Plan.CWMode) return Format(m.Plan.CWTime, "###0.0") + " ms/pt";
    return Format(m.Plan.StopFreq / 1000000, "###0.0000") + " MHz";
}

std::string MarkerLegendText(int marker) { return "Marker " + StrNum(marker); }

std::string DeltaLegendText(int activeMarker, int refMarker) {
    return "delta (" + StrNum(activeMarker) + "-" + StrNum(refMarker) + ")";
}

std::string MarkerStimulusLine(const std::string& text, bool isTD, bool cwMode, float effEr) {
    const double v = LeadingNumber(text);
    // In CW mode the number is milliseconds, shown in seconds above 1000: 2500 becomes 2.5
    // formatted "#0.000" with " s".
    if (cwMode) return v > 1000 ? Format(v / 1000, "#0.000") + " s" : text + " ms";
    if (!isTD) return text + " MHz";
    // Distance is the time in seconds times the speed of light over the root of the permittivity:
    // 10 ns at effEr 1 is about 2.998 m.
    const double metres = v * 1e-9 * 299792458 / std::sqrt(double(effEr));
    return text + " ns, " + Format(metres, "#0.0000") + " m";
}

std::string ReactanceEquivalent(double x, double freqMHz) {
    // Negative reactance is read as a capacitance C = -1/(omega X), positive as an inductance L =
    // X/omega. For example, 50 ohms at 100 MHz gives omega 6.28319e8 and L about 7.96e-8 H, which
    // falls in the nano range: 79.58 nH.
    const double f = freqMHz < 0.3 ? 0.3 : freqMHz;
    const double omega = 6.28319 * f * 1e6;
    const double v = x < 0 ? -1 / (omega * x) : x / omega;
    const char* const units[2][3] = {{"pH", "nH", "uH"}, {"pF", "nF", "uF"}};
    const auto& u = units[x < 0 ? 1 : 0];
    std::string num;
    const char* unit;
    if (v < 1e-9)
        num = Format(v / 1e-12, "#0.00"), unit = u[0];
    else if (v >= 1e-6)
        num = Format(v / 1e-6, "#0.00"), unit = u[2];
    else
        num = Format(v / 1e-9, "#0.00"), unit = u[1];
    return ",  " + num + unit;
}

double StepResponseOhms(double r, double sysZo) {
    // At r = 1 the denominator is zero; r within 1e-8 of 1 becomes 0.999999, so 50 ohms yields
    // about 1e8 ohms.
    if (std::fabs(1 - r) < 1e-8) r = 0.999999;
    return sysZo * (1 + r) / (1 - r);
}

std::string MarkerResponseText(const ResponseLine& r) {
    // Plain rows come first, then Smith, then polar; impedance rows print R and mho. Delta rows
    // leave out the L or C and step-impedance additions.
    if (!r.polar && !r.smith && !r.impedance) {
        std::string line = r.first + " " + r.unit;
        if (r.stepImpedance && !r.delta)
            line += ",  " + Format(StepResponseOhms(r.stepValue, r.sysZo), "#0.0") + "ohms";
        return line;
    }
    if (r.smith) {
        std::string line = r.first + ",  " + r.second + " j";
        if (!r.delta) line += ReactanceEquivalent(LeadingNumber(r.second), r.freqMHz);
        return line;
    }
    if (r.polar) return r.first + ",  " + r.second + kDegree;
    return r.first + "R, " + r.second + "mho";
}

std::string OnGraphNumber(double value) {
    const bool thousands = std::fabs(value) >= 1000;
    // Magnitudes of 1000 and above round to one decimal of thousands, so 1234.56 becomes 1.2k;
    // smaller values round to two decimals.
    double v = thousands ? RoundHalfEven(value / 1000, 1) : RoundHalfEven(value, 2);
    if (v == 0) v = 0; // no "-0"
    std::string text = NumText(v) + (thousands ? "k" : "");
    // The leading blank takes the place of a minus sign, so positive and negative read-outs line
    // up.
    return v < 0 ? text : " " + text;
}

std::string OnGraphFirstText(int column, double value) {
    // The column is 0-based and printed 1-based.
    return std::to_string(column + 1) + ": " + OnGraphNumber(value);
}

std::string OnGraphText(const std::string& first, const std::string& second, const std::string& unit, bool smith,
                        bool polar) {
    if (smith) return first + ", " + second + "j";
    if (polar) return first + unit + ", " + second + kDegree;
    return first;
}

int HeldFontSize(double computed, int bound) {
    // The size is floored and then held between 1 and the bound: 12.7 with bound 10 gives 10.
    const double size = std::floor(computed);
    return int(std::clamp(size, 1.0, double(bound)));
}

// The base is 8 points scaled, floored and at least 1, so a scale of 1.3 gives 10.
int PanelFontSize(float textScaleY) { return int(std::max(1.0, std::floor(8 * double(textScaleY)))); }

} // namespace tam
