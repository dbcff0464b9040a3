#include "model/cal_state_text.h"

namespace tam {

std::string CalStateText(const DataModel& m) {
    const auto& c = m.Cal;
    // The levels are compared as single-precision values.
    const bool marked = static_cast<float>(m.Plan.TestLevel) != static_cast<float>(m.Plan.CalLevel) || c.KeepCal;
    std::string text;
    if (c.S11CalOn) text = marked ? "S11 Cal ?" : "S11 Cal";
    if (c.S21CalOn) text = marked ? "S21 Cal ?" : "S21 Cal";
    if (c.FullCalOn) {
        if (c.UTCalOn)
            text = marked ? "12 Term Cal (U/T)?" : "12 Term Cal (U/T)";
        else
            text = marked ? "12 Term Cal ?" : "12 Term Cal";
    }
    if (c.S11S21CalOn) text = marked ? "S11+S21 Cal ?" : "S11+S21 Cal";
    return text;
}

} // namespace tam
