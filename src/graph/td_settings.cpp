/*
 * Moves values between the controls of the two time-domain windows and the data model. TD Options
 * loads defaults, mirrors values written by code without disturbing the range choice, and on Apply
 * checks T1 and T2 against TDMaxSpan before storing the range, termination and window and
 * redrawing the graphs. TDR Sweep derives the sweep, TDMaxSpan, distance and resolution texts and
 * sets RangeCalculated. Applying the sweep to the calibration window requires that flag. The
 * GraphModule calls do nothing while their window callback is empty.
 */
#include "graph/td_settings.h"

#include <algorithm>
#include <cmath>

#include "graph/graph_module.h"
#include "model/textfmt.h"

namespace tam {
namespace {

constexpr double kLightSpeed = 2.998e8; // m/s, as the range read-out takes it

// The step splits the range into NumPoints - 1 intervals, so point 1 falls at TDStart and the last
// point at TDStop: -5 to 120 ns over 1024 points gives 125 / 1023, about 0.1222 ns.
void SetRange(DataModel& m, TDROptsControls& c, double t1, float t2) {
    c.Text1 = Format(t1, "##0.000");
    c.Text2 = Format(t2, "##0.000");
    m.TD.TDStart = t1;
    m.TD.TDStop = t2;
    m.TD.TDStep = (m.TD.TDStop - m.TD.TDStart) / (m.Plan.NumPoints - 1);
}

} // namespace

// The defaults are T1 -5 ns, T2 125 ns, Kaiser order 5 and 50 ohm, with "Full" and "Auto" selected
// and no window function option selected.
void TDROptsLoad(TDROptsControls& c) {
    c.Text1 = Format(-5.0, "#0.000");
    c.Text2 = Format(125.0, "##0.000");
    c.Text4 = Format(5.0, "0");
    c.Text3 = Format(50.0, "#0.00");
    c.Option4 = true, c.Option5 = false;
    c.Option6 = true, c.Option7 = c.Option8 = c.Option9 = false;
}

void TDROptsTextEdited(TDROptsControls& c) {
    c.Option4 = false, c.Option5 = true;
}

void TDROptsShowRange(TDROptsControls& c, const std::string& t1, const std::string& t2) {
    // The comparison is made before the boxes are overwritten, so writing the text a box already
    // holds leaves "Full" selected.
    const bool changed = c.Text1 != t1 || c.Text2 != t2;
    c.Text1 = t1;
    c.Text2 = t2;
    if (changed) TDROptsTextEdited(c);
}

void TDROptsShowLoaded(TDROptsControls& c, const std::string& termination, const std::string& window,
                       const std::string& kaiserOrder) {
    // Each option is set only on an exact match, so "Res" or any unknown value leaves all four
    // termination options false.
    c.Option6 = termination == "Auto";
    c.Option7 = termination == "Open";
    c.Option8 = termination == "Short";
    c.Option9 = false;
    c.Option1 = window == "Rect";
    c.Option2 = window == "RaisedCos";
    c.Option3 = window == "KaiserB";
    // The order box changes only for a Kaiser window; otherwise it keeps what it held.
    if (c.Option3)
        c.Text4 = kaiserOrder;
}

bool TDROptsApply(Session& s, TDROptsControls& c) {
    DataModel& m = s.m();
    const float span = m.TD.TDMaxSpan;
    if (c.Option4) {
        // For "Full" the range is -5 to span - 5: a span of 125 gives -5 to 120 ns.
        SetRange(m, c, -5, float(span - 5));
    } else if (c.Option5) {
        double t1 = BoxValue(c.Text1);
        float t2 = float(BoxValue(c.Text2));
        if (t1 < -5)
            t1 = -5;
        if (t2 > span)
            t2 = span;
        if (t1 > t2) {
            s.dialogs().MsgBox("T2 must greater than T1", MsgButtons::OK, MsgIcon::Exclamation, "TD Options");
            return false;
        }
        // After the clamps this still catches a range that is too wide: with a span of 125, T1 -5
        // and T2 125 differ by 130.
        if (t2 - t1 > span) {
            s.dialogs().MsgBox("Span cannot be >" + NumText(span) + "ns");
            return false;
        }
        SetRange(m, c, t1, t2);
    }
    auto& td = m.TD;
    // The first selected option wins, in the order Resistive, Short, Open, Auto. With none
    // selected, TDTermination stays as it was.
    if (c.Option9) {
        td.TDTermination = "Res";
        td.TDTermRes = float(BoxValue(c.Text3));
    } else if (c.Option8) {
        td.TDTermination = "Short";
    } else if (c.Option7) {
        td.TDTermination = "Open";
    } else if (c.Option6) {
        td.TDTermination = "Auto";
    }
    // As with the termination, no selected window option leaves TDWindow unchanged.
    if (c.Option1) {
        td.TDWindow = "Rect";
    } else if (c.Option2) {
        td.TDWindow = "RaisedCos";
    } else if (c.Option3) {
        td.TDWindow = "KaiserB";
        // The magnitude is rounded down and then held to 1..10: -3.7 gives 3, 0.4 gives 1 and 25
        // gives 10. The box is then rewritten with the stored order.
        const double order = std::floor(std::min(std::fabs(BoxValue(c.Text4)), 1e6));
        td.KaiserOrder = int16_t(std::clamp(order, 1.0, 10.0));
        c.Text4 = Format(td.KaiserOrder, "##");
    }
    s.graph().RedrawGraphs(true);
    return true;
}

void TDROptsClose(Session& s, bool byCloseBox) {
    s.shell().SetButtonBackColour("SetDomain", s.m().Col.ColButton);
    s.shell().HideForm("TDR_Opts");
    // Only the title bar's close switches Timer1 on.
    if (byCloseBox)
        s.shell().SetTimer1Enabled(true);
}

void TDRFreqCalculateRange(Session& s, TDRFreqControls& c) {
    DataModel& m = s.m();
    // The start is in MHz. A selection of Option2, or of no option at all, means 1024 points.
    double start = std::clamp(BoxValue(c.Text1), 0.3, 6010.0);
    int32_t points = c.Option1 ? 512 : c.Option3 ? 2048 : c.Option4 ? 4096 : 1024;
    if (c.Option4)
        s.dialogs().MsgBox("Warning: 4096 points will significantly slow TD computation time. Consider using "
                           "fewer points.");
    // The stop frequency is points x start and may not pass 6010 MHz: 1024 points at 6 MHz would
    // give 6144, so the start becomes 6010 / 1024, about 5.869 MHz.
    if (points * start > 6010) {
        s.dialogs().MsgBox("Start frequency is too high for the number of points chosen. Value adjusted.");
        start = 6010.0 / points;
    }
    // The start is kept in whole hertz, and the stop is exactly points times that start.
    c.TDRStartFreq = RoundHalfEven(start * 1e6, 0);
    c.TDRStopFreq = points * c.TDRStartFreq;
    c.TDRPoints = points;
    c.Text1 = Format(c.TDRStartFreq / 1e6, "0.000000");
    c.Text2 = Format(c.TDRStopFreq / 1e6, "0.000000");

    // Effective er is held to 1..625 and gives the velocity factor 1/sqrt(er), so er 4 gives 0.50.
    // Otherwise the velocity factor is held to 0.04..1 and er = 1/v², so 0.66 gives 2.30.
    if (c.Option5) {
        const double er = BoxValue(c.Text3);
        if (er < 1)
            c.Text3 = "1";
        else if (er > 625)
            c.Text3 = "625";
        c.Text7 = Format(1 / std::sqrt(BoxValue(c.Text3)), "#0.00");
    } else {
        const double v = BoxValue(c.Text7);
        if (v > 1)
            c.Text7 = "1";
        else if (v < 0.04)
            c.Text7 = "0.04";
        c.Text3 = Format(std::pow(1 / BoxValue(c.Text7), 2), "#0.00");
    }

    // TDMaxSpan is in ns: 1024 points from 5.859375 MHz to 6000 MHz give 1023 / 5994.140625 MHz,
    // about 170.67 ns.
    m.TD.TDMaxSpan = float((points - 1) / (c.TDRStopFreq - c.TDRStartFreq) / 1e-9);
    // Plain digits: a leading mark would make the boxes read back as 0.
    c.Text4 = Format(m.TD.TDMaxSpan, "0.000");
    double er = BoxValue(c.Text3);
    if (er < 1)
        er = 1;
    c.Text3 = Format(er, "0.00");
    // The distance is the span times the speed over sqrt(er), about 51.17 m for 170.67 ns at er 1.
    // The resolution 1 / (2 x stop) is 83.33 ps at 6 GHz.
    c.Text5 = Format(double(m.TD.TDMaxSpan) * 1e-9 * kLightSpeed / std::sqrt(er), "0.000");
    c.Text6 = Format(1 / (2 * c.TDRStartFreq * points) * 1e12, "0.00");
    // TDRFreqApplyToCalWindow refuses to act until this flag is set.
    c.RangeCalculated = 1;
}

void TDRFreqApplyToCalWindow(Session& s, TDRFreqControls& c) {
    if (c.RangeCalculated == 0) {
        s.dialogs().MsgBox("Please click on calculate range first. No changes made.");
        return;
    }
    const std::string start = Format(c.TDRStartFreq / 1e6, "0.00000");
    // The texts are start and stop in MHz: the window's unit and format must read them so.
    s.calWindow().SetPlanFields(1e6, start, Format(c.TDRStopFreq / 1e6, "0.00000"), start);
    // Any point count other than 512, 2048 or 4096 selects the 1024 entry.
    const char* entry = c.TDRPoints == 512    ? "512 (TDR)"
                        : c.TDRPoints == 2048 ? "2048 (TD)"
                        : c.TDRPoints == 4096 ? "4096 (TD)"
                                              : "1024 (TD)";
    s.calWindow().SelectPntsCombo(entry);
    auto& ref = s.m().Ref;
    // This is the same conversion as in the calculation, but the result is stored in Ref.EffEr and
    // both boxes are rewritten from that single-precision value.
    if (c.Option5) {
        ref.EffEr = float(std::clamp(BoxValue(c.Text3), 1.0, 625.0));
        c.Text3 = Format(ref.EffEr, "#0.00");
        c.Text7 = Format(1 / std::sqrt(double(ref.EffEr)), "#0.00");
    } else {
        const double v = std::clamp(BoxValue(c.Text7), 0.04, 1.0);
        c.Text7 = Format(v, "#0.00");
        ref.EffEr = float(std::pow(1 / v, 2));
        c.Text3 = Format(ref.EffEr, "#0.00");
    }
    // The enhancement settings receive the same er and velocity texts, so that they agree with
    // this window.
    s.settings().SetEnhanceErTexts(Format(ref.EffEr, "#0.00"),
                                   Format(1 / std::sqrt(double(ref.EffEr)), "#0.00"));
}

// ---- The graph module's calls on the two windows.

void GraphModule::SetTDOptsTexts(const std::string& text1, const std::string& text2) {
    // The lambda captures the arguments by reference.
    if (tdOptsWindow)
        tdOptsWindow([&](TDROptsControls& c) { TDROptsShowRange(c, text1, text2); });
}

void GraphModule::ShowTDOptsSettings(const std::string& termination, const std::string& window,
                                     const std::string& kaiserOrder) {
    if (tdOptsWindow)
        tdOptsWindow([&](TDROptsControls& c) { TDROptsShowLoaded(c, termination, window, kaiserOrder); });
}

void GraphModule::SetTDRFreqErTexts(const std::string& er, const std::string& velocity) {
    if (tdrFreqWindow)
        tdrFreqWindow([&](TDRFreqControls& c) {
            c.Text3 = er;
            c.Text7 = velocity;
        });
}

void TDRFreqSelectDielectric(TDRFreqControls& c, bool effectiveEr) {
    // Each pair is kept opposite, so exactly one option is set and exactly one of the two boxes is
    // enabled.
    c.Option5 = effectiveEr;
    c.Option6 = !effectiveEr;
    c.Text3Enabled = effectiveEr;
    c.Text7Enabled = !effectiveEr;
}

} // namespace tam
