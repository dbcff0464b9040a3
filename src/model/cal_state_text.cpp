/*
 * Turns the model's calibration flags and limit state into status texts. Both calibration texts
 * let later flag tests overwrite earlier ones, but they test S11 and S21 in opposite order: with
 * both set, CalStateText gives "S21 Cal" and CalStateRestoreText "S11 Cal".
 */
#include "model/cal_state_text.h"

#include "model/textfmt.h"

namespace tam {

namespace {

// The name of the calibration in force; empty when no calibration flag is set.
std::string CalName(const CalState& c) {
    std::string text;
    if (c.S11CalOn) text = "S11 Cal";
    if (c.S21CalOn) text = "S21 Cal";
    if (c.FullCalOn) text = c.UTCalOn ? "12 Term Cal (U/T)" : "12 Term Cal";
    if (c.S11S21CalOn) text = "S11+S21 Cal";
    return text;
}

bool Marked(const DataModel& m) {
    // The levels are compared as single-precision values.
    return static_cast<float>(m.Plan.TestLevel) != static_cast<float>(m.Plan.CalLevel) || m.Cal.KeepCal;
}

} // namespace

std::string CalStateText(const DataModel& m) {
    const std::string name = CalName(m.Cal);
    if (name.empty() || !Marked(m)) return name;
    // Only "12 Term Cal (U/T)" ends in ')', so it becomes "12 Term Cal (U/T)?"; the others get a
    // blank first, as in "S11 Cal ?".
    return name + (name.back() == ')' ? "?" : " ?");
}

std::string CalStateRestoreText(const DataModel& m) {
    const CalState& c = m.Cal;
    std::string text = "UNCAL";
    if (c.S21CalOn) text = "S21 Cal";
    if (c.S11CalOn) text = "S11 Cal";
    if (c.FullCalOn) text = c.UTCalOn ? "12 Term Cal (U/T)" : "12 Term Cal";
    if (c.S11S21CalOn) text = "S11+S21 Cal";
    return c.KeepCal ? text + "?" : text;
}

std::string LimitFailText(const LimitState& lim) {
    // Channel 4 is tested first, so the highest-numbered failing channel is the one reported.
    for (int c = 4; c >= 1; --c)
        if (lim.LimitFail[c]) return lim.LimitFailParam[c] + " fail, Ch " + StrNum(c);
    return "";
}

} // namespace tam
