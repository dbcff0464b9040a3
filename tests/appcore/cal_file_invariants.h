#pragma once
// The ranges the rest of the program relies on for the values a file load can set: counts and
// indices that address tables, divisors. Shared by the tests and the fuzz target.
#include <cmath>
#include <string>

#include "model/data_model.h"

namespace tam::test {

// "" when every value lies in its range, else the name of the first that does not.
inline std::string CalFileValueOutOfRange(const DataModel& m) {
    auto in = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
    const auto& p = m.Plan;
    if (!in(p.NumPoints, 2, kMaxPoints)) return "NumPoints";
    if (p.FreqUnit != 1e3 && p.FreqUnit != 1e6 && p.FreqUnit != 1e9) return "FreqUnit";
    if (!in(m.Enh.NumAverages, 1, 255)) return "NumAverages";
    if (!in(m.Enh.BWIndex, 0, 10)) return "BWIndex";
    for (int mode : {m.Enh.TriggerMode, m.Enh.TriggerModeReq})
        if (!in(mode, 0, 4) || mode == 3) return "TriggerMode";
    if (!in(m.Enh.SmoothPercent, 0, 10)) return "SmoothPercent";
    if (!in(p.ExtraSettle, 0, 255)) return "ExtraSettle";
    if (!in(m.Ref.EffEr, 1, 625)) return "EffEr";
    if (!in(m.Emb.SysZo, 10, 200) || m.Emb.SysZo != std::floor(m.Emb.SysZo)) return "SysZo";
    if (!in(m.TD.KaiserOrder, 0, 10)) return "KaiserOrder";
    if (m.TD.TDTermRes == -50) return "TDTermRes";
    if (!in(m.Terms.SavedNumPoints, 0, kMaxPoints)) return "SavedNumPoints";
    if (!in(m.Disp.ActiveChannel, 1, 4)) return "ActiveChannel";
    for (int c = 1; c <= 4; ++c) {
        const auto& ch = m.Disp.GraphSet[c];
        if (!in(ch.RefPos, 0, 11)) return "RefPos";
        if (!(ch.ScalePerDiv > 0 || (ch.Format == "Smith" && std::isfinite(ch.ScalePerDiv)))) return "ScalePerDiv";
    }
    for (int k = 1; k <= 8; ++k)
        if (!in(m.Mark.MarkerSettings[k].Point, 0, kMaxPoints)) return "marker point";
    return "";
}

} // namespace tam::test
