/*
 * Prints marker values onto the graph picture. There are two places: the panel column at the
 * right, and short read-outs inside each graph. ValuesOf turns a marker into two raw numbers.
 * Impedance read-outs come from the reflection values via Z = Zo(1+Γ)/(1−Γ), Smith charts give R
 * and X, and polar charts give magnitude and phase. StimulusOf gives the marker's time or
 * frequency. The Print functions place lines by fractions of the picture size and row offsets.
 * PrintMarkerStimulus stores MarkerFreqMHz, which PrintMarkerResponse reads for a Smith chart, so
 * a row's stimulus must be printed before its response. FontKeeper restores the font after every
 * printer.
 */
#include "graph/marker_readouts.h"

#include <algorithm>
#include <cmath>

#include "graph/graph_axes.h"
#include "graph/graph_frame.h"
#include "graph/graph_texts.h"
#include "model/complex_math.h"
#include "model/textfmt.h"

namespace tam {

namespace {

// An impedance whose magnitude is below this floor is replaced by it, so the reciprocal taken from
// it stays finite.
constexpr double kImpedanceFloor = 1e-7;

// Even a tiny negative value is replaced by the positive floor, so the sign is lost.
double Floored(double v) { return std::fabs(v) < kImpedanceFloor ? kImpedanceFloor : v; }

// The font size and weight a printer found, given back when it ends.
class FontKeeper {
public:
    explicit FontKeeper(GraphCanvas& pic) : pic_(pic), size_(pic.FontSize()), bold_(pic.Bold()) {}
    ~FontKeeper() {
        // The size comes back rounded to a whole number, so a fractional starting size is not
        // restored exactly.
        pic_.SetFontSize(std::nearbyint(size_));
        pic_.SetBold(bold_);
    }
    // Copying is disabled because each copy would restore the font again when destroyed.
    FontKeeper(const FontKeeper&) = delete;
    FontKeeper& operator=(const FontKeeper&) = delete;

private:
    GraphCanvas& pic_;
    double size_;
    bool bold_;
};

// A panel line centred in the panel column; top at T + base x H + lines x th.
void PanelLine(GraphModule& g, double base, double lines, const std::string& text) {
    auto& pic = g.pic;
    g.st.WorkRect = PictureRect(pic);
    const double W = pic.Width(), H = pic.Height();
    const double th = pic.TextHeight(text);
    // Centred in the column that starts at 0.83 W and is 0.15 W wide. Example: W 1000 and text
    // width 50 give 830 + 50 = 880.
    pic.PrintText(0.83 * W + (0.15 * W - pic.TextWidth(text)) / 2, base * H + lines * th, text);
}

// The values a read-out starts from, before impedance floors: |Z|, R or X of an impedance
// read-out (second value unused); R and X on a Smith chart; magnitude and phase on a polar chart;
// else the plotted value and the imaginary part.
struct RawValues {
    double a = 0, b = 0;
    bool impedance = false;
};

bool ImpedanceReadout(const GraphModule& g, int graph) {
    // GraphSet is indexed from 1, while graph here is indexed from 0.
    const auto& f = g.m.Disp.GraphSet[graph + 1].Format;
    return g.m.Mark.ZReadout[graph + 1] && (f == "LinMag" || f == "Real" || f == "Imag");
}

RawValues ValuesOf(const GraphModule& g, int graph, const GraphMarker& mk, bool panel) {
    const auto& a = g.st.Axes[graph];
    const double zo = g.m.Emb.SysZo;
    RawValues v;
    if (panel && ImpedanceReadout(g, graph)) {
        v.impedance = true;
        // Point is clamped to the range 0 to kMaxPoints before the reflection values are read.
        const int p = std::clamp<int>(mk.Point, 0, kMaxPoints);
        const cdouble G{g.m.Trace.ReflValues(graph + 1, p, 0), g.m.Trace.ReflValues(graph + 1, p, 1)};
        // Example: Γ = 0 gives z = 1, so R = Zo and X = 0.
        const cdouble z = CDiv(1.0 + G, 1.0 - G);
        const double R = zo * z.real(), X = zo * z.imag();
        const auto& f = g.m.Disp.GraphSet[graph + 1].Format;
        v.a = f == "LinMag" ? std::sqrt(R * R + X * X) : f == "Real" ? R : X;
    } else if (a.IsSmith) {
        const cdouble z = CDiv(1.0 + cdouble{mk.ValueRe, mk.ValueIm}, 1.0 - cdouble{mk.ValueRe, mk.ValueIm});
        v.a = zo * z.real();
        v.b = zo * z.imag();
    } else if (a.IsPolar) {
        const cdouble z{mk.ValueRe, mk.ValueIm};
        // The magnitude is reduced to single precision.
        v.a = float(CMag(z));
        v.b = PhaseDeg(z);
    } else {
        v.a = mk.ValueRe;
        v.b = mk.ValueIm;
    }
    return v;
}

// The stimulus of a point: ms in CW mode, ns on a time-domain graph, else MHz.
double StimulusOf(const GraphModule& g, int graph, int point) {
    const auto& a = g.st.Axes[graph];
    // In CW mode point 1 is time 0, and each later point adds CWTime.
    if (g.m.Plan.CWMode) return float(float(point - 1) * g.m.Plan.CWTime);
    if (a.IsTD) return double(point - 1) * a.TStep + a.TStart;
    // Example: point 3, XStep 5e5, XStart 1e6 give (2 × 5e5 + 1e6) / 1e6 = 2.0 MHz.
    return (double(point - 1) * a.XStep + a.XStart) / 1e6;
}

std::string ValueText(const GraphModule& g, int graph, double v) {
    // Polar values get two decimals; all others get three.
    return Format(v, g.st.Axes[graph].IsPolar ? "#0.00" : "#0.000");
}

} // namespace

void MarkerReadout(GraphModule& g, int graph, int slot, int row) {
    if (graph < 0 || graph >= kGraphs || slot < 0 || slot >= kMarkerSlots) return;
    const auto& a = g.st.Axes[graph];
    const auto& mk = g.st.Markers[graph][slot];
    const double stim = StimulusOf(g, graph, mk.Point);
    // The stimulus goes first: its frequency is the one of the L or C equivalent.
    PrintMarkerStimulus(g, row, Format(stim, g.m.Plan.CWMode ? "###0.0" : "###0.0000"), a.IsTD);

    RawValues v = ValuesOf(g, graph, mk, true);
    // The second impedance value is the reciprocal of the floored first value.
    if (v.impedance) {
        v.a = Floored(v.a);
        v.b = 1 / v.a;
    }
    PrintMarkerResponse(g, row, ValueText(g, graph, v.a), ValueText(g, graph, v.b), a.AxisUnit, a.IsSmith, a.IsPolar,
                        false, v.impedance, graph);
}

void DeltaMarkerReadout(GraphModule& g, int graph, int refSlot, int activeSlot) {
    if (graph < 0 || graph >= kGraphs || refSlot < 0 || refSlot >= kMarkerSlots || activeSlot < 0 ||
        activeSlot >= kMarkerSlots)
        return;
    const auto& a = g.st.Axes[graph];
    const auto& ref = g.st.Markers[graph][refSlot];
    const auto& act = g.st.Markers[graph][activeSlot];

    // Both markers go through the same conversion, so the difference is taken in the units shown.
    RawValues r = ValuesOf(g, graph, ref, true), v = ValuesOf(g, graph, act, true);
    double A, B;
    if (r.impedance) {
        const double a0 = Floored(r.a);
        // The floor is applied after subtracting, so equal impedances give the floor rather than
        // 0, and B does not divide by zero.
        A = Floored(v.a - a0);
        B = 1 / A;
    } else {
        A = v.a - r.a;
        B = v.b - r.b;
    }
    const bool cw = g.m.Plan.CWMode;
    // In CW mode the time difference is taken directly from the point numbers, without
    // StimulusOf's single-precision rounding.
    const double stim = cw ? double(act.Point - ref.Point) * g.m.Plan.CWTime
                           : StimulusOf(g, graph, act.Point) - StimulusOf(g, graph, ref.Point);
    PrintMarkerStimulus(g, 0, Format(stim, cw ? "###0.0" : "###0.0000"), a.IsTD);
    PrintMarkerResponse(g, 0, ValueText(g, graph, A), ValueText(g, graph, B), a.AxisUnit, a.IsSmith, a.IsPolar, true,
                        r.impedance, graph);
}

void MarkerReadoutOnGraph(GraphModule& g, int graph, int slot, int column) {
    if (graph < 0 || graph >= kGraphs || slot < 0 || slot >= kMarkerSlots) return;
    const auto& a = g.st.Axes[graph];
    // On Smith and polar charts only slots 0 to 5 get an in-graph read-out.
    if ((a.IsSmith || a.IsPolar) && slot > 5) return;
    const RawValues v = ValuesOf(g, graph, g.st.Markers[graph][slot], false);
    PrintMarkerOnGraph(g, graph, column, OnGraphFirstText(column, v.a), OnGraphNumber(v.b), a.AxisUnit, a.IsSmith,
                       a.IsPolar);
}

void PrintMarkerStimulus(GraphModule& g, int row, const std::string& text, bool isTD) {
    auto& m = g.m;
    if (m.Plan.CWMode)
        // A CW sweep stays at its start frequency: that is the frequency of the L or C equivalent.
        g.st.MarkerFreqMHz = m.Plan.StartFreq / 1e6;
    else if (!isTD)
        // The line's frequency as shown, not rounded to whole MHz: at 1.4 MHz the L or C
        // equivalent would come out 40 % wrong.
        g.st.MarkerFreqMHz = LeadingNumber(text);
    FontKeeper keep(g.pic);
    g.pic.SetFontSize(PanelFontSize(m.Col.TextScaleY));
    PanelLine(g, 0.15, 2 + 3.6 * row, MarkerStimulusLine(text, isTD, m.Plan.CWMode, m.Ref.EffEr));
}

void PrintMarkerResponse(GraphModule& g, int row, const std::string& first, const std::string& second,
                         const std::string& unit, bool isSmith, bool isPolar, bool isDelta, bool isImpedance,
                         int graph) {
    auto& m = g.m;
    ResponseLine r;
    r.first = first;
    r.second = second;
    r.unit = unit;
    r.smith = isSmith;
    r.polar = isPolar;
    r.delta = isDelta;
    r.impedance = isImpedance;
    r.sysZo = m.Emb.SysZo;
    if (graph >= 0 && graph < kGraphs) {
        const auto& ch = m.Disp.GraphSet[graph + 1];
        r.stepImpedance = (ch.Parameter == "S11" || ch.Parameter == "S22") && ch.Format == "TD";
    }
    // The step response is read as shown; a value in thousandths goes back to a coefficient.
    r.stepValue = LeadingNumber(first) / (unit == "mU" ? 1000 : 1);
    if (isSmith && !isDelta) {
        // A frequency below 0.3 MHz is raised to 0.3 and written back, so later readers see the
        // raised value too.
        if (g.st.MarkerFreqMHz < 0.3) g.st.MarkerFreqMHz = 0.3;
        r.freqMHz = g.st.MarkerFreqMHz;
    }
    FontKeeper keep(g.pic);
    g.pic.SetFontSize(PanelFontSize(m.Col.TextScaleY));
    PanelLine(g, 0.15, 3 + 3.6 * row, MarkerResponseText(r));
}

void PrintMarkerOnGraph(GraphModule& g, int graph, int column, const std::string& first, const std::string& second,
                        const std::string& unit, bool isSmith, bool isPolar) {
    const auto& layout = g.m.Disp.DisplayLayout;
    // "all" accepts graphs 0 to 3. "one-two" shows graph 0 above and 1 below; "three-four" shows 2
    // above and 3 below. Any other layout prints nothing.
    const bool all = layout == "all";
    const bool upper = layout == "one-two" ? graph == 0 : layout == "three-four" ? graph == 2 : false;
    const bool lower = layout == "one-two" ? graph == 1 : layout == "three-four" ? graph == 3 : false;
    if (!(all && graph >= 0 && graph < kGraphs) && !upper && !lower) return;

    auto& pic = g.pic;
    FontKeeper keep(pic);
    const double scale = g.m.Col.TextScaleY;
    pic.SetFontSize(std::max(1.0, std::floor((all ? 6 : 8) * scale)));
    g.st.WorkRect = PictureRect(pic);
    const double W = pic.Width(), H = pic.Height();
    const bool chart = isSmith || isPolar;
    const std::string text = OnGraphText(first, second, unit, isSmith, isPolar);
    // The column step is 1.2 times the width of a sample read-out of the longest expected form.
    const double offset = 1.2 * pic.TextWidth(chart ? "2:-100.00,-10.00j" : "2:-120.00") * column;
    const double th = pic.TextHeight(text);
    double x, y;
    if (all) {
        // In the "all" layout even-numbered graphs are on the left and graphs 0 and 1 are on top;
        // each graph's read-outs run along its bottom edge.
        x = (graph % 2 == 0 ? 0.025 : 0.44) * W + offset;
        y = (graph < 2 ? 0.485 : 0.96) * H;
    } else if (!chart) {
        x = 0.05 * W + offset;
        y = (upper ? 0.42 : 0.92) * H;
    } else {
        // On a single chart the read-outs stack downward by column instead of running sideways.
        x = (upper ? 0.05 : 0.23) * W;
        y = (upper ? 0.05 : 0.6) * H + 1.2 * th * column;
    }
    pic.PrintText(x, y, text);
}

void PrintMarkerLegend(GraphModule& g, int row, const std::string& text, bool erase) {
    auto& pic = g.pic;
    // Erasing redraws the same text in the background colour.
    const int32_t colour = erase ? g.m.Col.ColGraphBack : g.m.Col.ColText;
    {
        FontKeeper keep(pic);
        pic.SetFontSize(PanelFontSize(g.m.Col.TextScaleY));
        pic.SetBold(true);
        SetForeColour(pic, colour);
        PanelLine(g, 0.15, 1 + 3.6 * row, text);
    }
}

void PrintPanelHeading(GraphModule& g, const std::string& heading, const std::string& label,
                       const std::string& value) {
    auto& pic = g.pic;
    // The pen is saved before SetForeColour, and restored after the font is restored at the end of
    // the block.
    const GraphPen saved = pic.Pen();
    {
        FontKeeper keep(pic);
        pic.SetFontSize(PanelFontSize(g.m.Col.TextScaleY));
        SetForeColour(pic, g.m.Col.ColText);
        pic.SetBold(true);
        PanelLine(g, 0.083, 0.7, heading);
        pic.SetBold(false);
        PanelLine(g, 0.083, 1.7, label + " " + value);
    }
    pic.SetPen(saved);
}

} // namespace tam
