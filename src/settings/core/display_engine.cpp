/*
 * Keeps the display panel's control state in `c`, loads it from a channel's record in `GraphSet`,
 * and on Apply checks the entries and writes them back with the layout and the active channel.
 * Apply then points the enhancement panel's reference plane at the new active channel and redraws.
 * `userAction_` is false while entries are reloaded, so Check2Click shows no message then.
 * GraphTypeClick does nothing until FormLoad has set `loaded_`. AutoscaleFor works only from its
 * arguments; Autoscale feeds it a trace's range and fills the boxes from the result.
 */
#include "settings/core/display_engine.h"

#include <cmath>

#include "model/textfmt.h"

namespace tam {

namespace {

// Linear search for the first equal entry; -1 when the text is not in the list.
template <size_t N> int IndexOf(const std::array<const char*, N>& list, const std::string& text) {
    for (size_t i = 0; i < N; ++i)
        if (text == list[i])
            return static_cast<int>(i);
    return -1;
}

// The record's format names the Smith entry without its note.
int GraphTypeIndex(const std::string& format) {
    // Apply writes the plain "Smith" into the record, so that name maps straight to entry 2.
    return format == "Smith" ? 2 : IndexOf(kGraphTypes, format);
}

void Say(Session& s, const std::string& text) {
    s.dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::None, "");
}

} // namespace

// Example: lo -40, hi 0, 10 divisions, "dB": span 40 gives d 1, Scale 4.8, then 5 because it
// exceeds 2; Ref -20; RefPos 5; texts "5.00" and "-20.00".
std::optional<AutoscaleSuggestion> AutoscaleFor(double lo, double hi, int gridDivs,
                                                const std::string& units) {
    // An empty, flat or reversed range gives no suggestion. A trace with no points also lands
    // here, because its start values leave hi below lo.
    if (!(hi > lo))
        return std::nullopt;
    const double s = hi - lo;
    // Decimals follow the span: 3 below 0.1, 2 below 1, else 1.
    const int d = std::fabs(s) < 0.1 ? 3 : (std::fabs(s) < 1 ? 2 : 1);
    AutoscaleSuggestion a;
    a.Scale = RoundHalfEven(1.2 * s / gridDivs, d);
    a.Ref = RoundHalfEven(lo + std::fabs(s) / 2, d);
    // A reference beyond ±10 is rounded coarser: to whole units when d is 1, else to one decimal.
    if (std::fabs(a.Ref) > 10)
        a.Ref = RoundHalfEven(a.Ref, d == 1 ? 0 : 1);
    if (std::fabs(a.Scale) > 2)
        a.Scale = RoundHalfEven(a.Scale, 0);
    // Five for ten divisions and six for any other count.
    a.RefPos = gridDivs == 10 ? 5 : 6;
    a.Units = units;
    auto step = [&](double k, const char* to) {
        a.Scale *= k;
        a.Ref *= k;
        a.Units = to;
    };
    // Only U, us and ns step down, and only mU, ps and ns step up. Each step rescales Ref with
    // Scale, e.g. Scale 0.05 us becomes 50 ns. Other units keep a small or large scale.
    if (a.Scale < 0.1) {
        if (units == "U")
            step(1000, "mU");
        else if (units == "us") {
            step(1000, "ns");
            if (a.Scale < 0.1)
                step(1000, "ps");
        } else if (units == "ns")
            step(1000, "ps");
    } else if (a.Scale > 999) {
        if (units == "mU")
            step(0.001, "U");
        else if (units == "ps") {
            step(0.001, "ns");
            if (a.Scale > 999)
                step(0.001, "us");
        } else if (units == "ns")
            step(0.001, "us");
    }
    // The floor is applied after any unit change, so the box never shows 0.00.
    if (a.Scale < 0.01)
        a.Scale = 0.01;
    a.ScaleText = Format(RoundHalfEven(a.Scale, 2), "####0.00");
    a.RefText = Format(RoundHalfEven(a.Ref, 2), "###0.00");
    return a;
}

// Fixed defaults first; channel 1's record then overrides those it has a list entry for.
void DisplayEngine::FormLoad() {
    c.ListGraphType = 0;
    c.ActChSel = 0;
    c.ListParameters = 0;
    c.ListRefPos = 4;
    c.ListUnits = 5;
    userAction_ = false;
    c.Layout = 2;
    // The entries shown are channel 1's, so its option is the one selected.
    c.ChannelSel = 1;
    RestoreDisplay(1);
    userAction_ = true;
    loaded_ = true;
}

void DisplayEngine::ChannelClick(int channel) {
    c.ChannelSel = channel;
    userAction_ = false;
    RestoreDisplay(channel);
    userAction_ = true;
}

// Channels outside 1 to 4 are ignored. The stored Z readout tick is cleared again by ZReadoutRule
// when the loaded entries do not allow it.
void DisplayEngine::RestoreDisplay(int channel) {
    if (channel < 1 || channel > 4)
        return;
    ShowDisplaySettings(channel);
    c.Check2 = s_.m().Mark.ZReadout[channel];
    ZReadoutRule();
}

// An entry whose record value is not in its list keeps its previous selection. Layout option 0 is
// never selected from the record.
void DisplayEngine::ShowDisplaySettings(int channel) {
    if (channel < 1 || channel > 4)
        return;
    const DataModel& m = s_.m();
    const DisplayChannel& ch = m.Disp.GraphSet[channel];
    if (int i = IndexOf(kDisplayUnits, ch.Units); i >= 0)
        c.ListUnits = i;
    if (int i = IndexOf(kDisplayParams, ch.Parameter); i >= 0)
        c.ListParameters = i;
    if (int i = GraphTypeIndex(ch.Format); i >= 0)
        c.ListGraphType = i;
    c.REFinput = StrNum(ch.RefValue);
    c.SensInput = StrNum(ch.ScalePerDiv);
    // Lines 10 and 11 of the twelve-division layout have no entry: none is selected, and Apply
    // then keeps the record's position.
    c.ListRefPos = ch.RefPos >= 0 && ch.RefPos <= 9 ? ch.RefPos : -1;
    if (int i = IndexOf(kLayoutOfOption, m.Disp.DisplayLayout); i >= 1)
        c.Layout = i;
}

void DisplayEngine::ZReadoutRule() {
    const int p = c.ListParameters, g = c.ListGraphType;
    // Z readout is offered only for parameter entries 0 and 3 with graph types 5 to 7; elsewhere
    // it is unticked as well as disabled.
    c.Check2Enabled = (p == 0 || p == 3) && (g == 5 || g == 6 || g == 7);
    if (!c.Check2Enabled)
        c.Check2 = false;
}

void DisplayEngine::GraphTypeClick() {
    if (!loaded_)
        return;
    // Default unit entry per graph type. The -1 of type 2 leaves the units as they are.
    static constexpr std::array<int, 10> kUnitOfType = {5, 6, -1, 3, 1, 3, 3, 3, 3, 3};
    if (c.ListGraphType >= 0 && c.ListGraphType < 10 && kUnitOfType[c.ListGraphType] >= 0)
        c.ListUnits = kUnitOfType[c.ListGraphType];
    ZReadoutRule();
}

void DisplayEngine::ParameterClick() {
    ZReadoutRule();
}

// Written to the model at once, without Apply.
void DisplayEngine::Check1Click() {
    s_.m().Disp.ShowAxisValues = c.Check1;
}

void DisplayEngine::Check2Click() {
    if (!c.Check2 || !userAction_)
        return;
    const char* text =
        c.ListGraphType == 5   ? "Main panel marker readout will be Impedance (ohms) and Admittance (mho)"
        : c.ListGraphType == 6 ? "Main panel marker readout will be Resistance (ohms) and Conductance (mho)"
        : c.ListGraphType == 7 ? "Main panel marker readout will be Reactance (ohms) and Susceptance (mho)"
                               : nullptr;
    if (text)
        s_.dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::None, "Display setup");
}

// Checks run in order, and any refusal leaves the record untouched. Smith, SWR and TD refusals
// reload the entries from the record. Scale, units and active-channel refusals keep the entries
// for correction. The memory warning does not stop the Apply.
void DisplayEngine::Apply() {
    DataModel& m = s_.m();
    const int ch = Channel();
    const std::string p =
        c.ListParameters >= 0 && c.ListParameters < 4 ? kDisplayParams[c.ListParameters] : "";
    const std::string f = c.ListGraphType >= 0 && c.ListGraphType < 10 ? kGraphTypes[c.ListGraphType] : "";
    const std::string u = c.ListUnits >= 0 && c.ListUnits < 7 ? kDisplayUnits[c.ListUnits] : "";
    const int a = c.ActChSel + 1;
    const bool transmission = p == "S21" || p == "S12";
    const bool smith = f == "Smith (S11, S22)";
    auto refuse = [&](const char* text, bool reload) {
        Say(s_, text);
        if (reload)
            RestoreDisplay(ch);
    };
    if (smith && transmission)
        return refuse("Smith only available with Reflection Parameter", true);
    const DisplayChannel& rec = m.Disp.GraphSet[ch];
    if (m.Disp.DisplayMode != "Data" && rec.MemValid && rec.MemParameter != p)
        Say(s_, "Warning: Parameter changed, memory trace cannot be displayed.");
    if (f == "SWR" && transmission)
        return refuse("SWR only available with Reflection Parameter", true);
    if (f == "TD") {
        for (int k = 1; k <= 4; ++k)
            if (k != ch && m.Disp.GraphSet[k].Format == "TD")
                return refuse("TD only allowed on one channel", true);
        const int n = m.Plan.NumPoints;
        // Only 512, 1024, 2048 or 4096 sweep points allow TD.
        if (n != 512 && n != 1024 && n != 2048 && n != 4096)
            return refuse("Warning: TD Only with calibration using even number of Sweep points", true);
    }
    const double scale = BoxValue(c.SensInput);
    // Smith has no Y scale, so its scale is not checked.
    if (!smith && scale <= 0)
        return refuse("Invalid Y-axis Scale", false);
    bool unitsOk = true;
    if (f == "LogMag")
        unitsOk = u == "dB";
    else if (f == "Phase")
        unitsOk = u == "deg";
    else if (f == "Group Delay")
        unitsOk = u == "ps" || u == "ns" || u == "us";
    else if (!smith)
        unitsOk = u == "U" || u == "mU";
    if (!unitsOk)
        return refuse("Invalid Units Selection", false);
    // Layout 2 shows channel 1 only, 3 shows channels 1 and 2, and 4 shows channels 3 and 4. Any
    // other layout shows all four.
    const bool shown = c.Layout == 2   ? a == 1
                       : c.Layout == 3 ? (a == 1 || a == 2)
                       : c.Layout == 4 ? (a == 3 || a == 4)
                                       : true;
    if (!shown || a < 1 || a > 4)
        return refuse("Active channel must be Displayed", false);

    DisplayChannel& r = m.Disp.GraphSet[ch];
    r.Units = u;
    r.RefValue = BoxValue(c.REFinput);
    // No reference-position entry (-1) keeps the record's position.
    if (c.ListRefPos >= 0)
        r.RefPos = static_cast<int16_t>(c.ListRefPos);
    r.ScalePerDiv = scale;
    r.Parameter = p;
    r.Format = smith ? "Smith" : f;
    if (c.Layout >= 1 && c.Layout <= 4)
        m.Disp.DisplayLayout = kLayoutOfOption[c.Layout];
    // Exactly one channel ends up active.
    for (int k = 1; k <= 4; ++k)
        m.Disp.GraphSet[k].Active = false;
    m.Disp.GraphSet[a].Active = true;

    // The enhancement panel's reference plane follows the new active channel.
    ReferencePlane& ref = m.Ref;
    const std::string& ap = m.Disp.GraphSet[a].Parameter;
    // Any parameter other than S21, S12 or S22 uses the S11 length and delay.
    const float len = ap == "S21"   ? ref.RefLenS21
                      : ap == "S12" ? ref.RefLenS12
                      : ap == "S22" ? ref.RefLenS22
                                    : ref.RefLenS11;
    const float delay = ap == "S21"   ? ref.RefDelayS21
                        : ap == "S12" ? ref.RefDelayS12
                        : ap == "S22" ? ref.RefDelayS22
                                      : ref.RefDelayS11;
    s_.settings().SelectEnhanceRefPlaneUnits(1);
    // The length times 1000 goes through three-decimal text before the division. For example,
    // 0.025 with EffEr 4 gives "25.000" and 12.5. An EffEr of 0 or below counts as 1.
    const std::string mm = Format(static_cast<double>(len) * 1000, "###0.000");
    ref.RefPlaneLen = len;
    ref.RefPlaneDelay = delay;
    const double er = ref.EffEr > 0 ? ref.EffEr : 1;
    s_.settings().SetEnhanceTimeInputText(NumText(LeadingNumber(mm) / std::sqrt(er)));

    // The Z readout tick belongs to the edited channel `ch`, which need not be the new active
    // channel `a`.
    m.Mark.ZReadout[ch] = c.Check2;
    m.Disp.ActiveChannel = static_cast<int16_t>(a);
    s_.graph().UpdateChannelCaptions();
    s_.graph().RedrawGraphs(true);
}

void DisplayEngine::Autoscale() {
    DataModel& m = s_.m();
    const int ch = Channel();
    // Uses the minimum and maximum of trace 0 of the edited channel, read up to kMaxPoints points.
    double hi = -1e9, lo = 1e12;
    for (int p = 1; p <= m.Plan.NumPoints && p <= kMaxPoints; ++p) {
        const double v = m.Trace.DispValues(ch, p, 0);
        if (v > hi)
            hi = v;
        if (v < lo)
            lo = v;
    }
    // A positive GridDivs wins. Otherwise layout "one" uses 12 divisions and the others use 10.
    const int divs = m.Disp.GridDivs > 0 ? m.Disp.GridDivs : (m.Disp.DisplayLayout == "one" ? 12 : 10);
    DisplayChannel& rec = m.Disp.GraphSet[ch];
    const auto a = AutoscaleFor(lo, hi, divs, rec.Units);
    if (!a)
        return;
    // RefPos goes into the record at once, but scale, reference and units reach it only through a
    // later Apply.
    rec.RefPos = a->RefPos;
    c.ListRefPos = a->RefPos;
    if (int i = IndexOf(kDisplayUnits, a->Units); i >= 0)
        c.ListUnits = i;
    c.SensInput = a->ScaleText;
    c.REFinput = a->RefText;
}

void DisplayEngine::Close() {
    // Restores the button's face to ColButton and re-enables Timer1.
    s_.shell().SetButtonFace("SetDisplay", s_.m().Col.ColButton);
    s_.shell().SetTimer1Enabled(true);
}

} // namespace tam
