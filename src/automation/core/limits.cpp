// The library's limit segments: up to eight per S-parameter, tested against the read-out.

#include <cmath>

#include "automation/core/tambrex.h"
#include "model/textfmt.h"

namespace tam::automation {

std::string Tambrex::SetLimits(int16_t Segment, const std::string& para, const Var& FreqLow, const Var& FreqHigh,
                               const Var& min, const Var& max) {
    try {
        if (Segment < 1 || Segment > 8) return "Error";
        const std::string low = com::VarText(FreqLow);
        const int p = SParamIndex(AsciiUpper(para));
        if (low == "?") {
            if (p < 0) return "Error";
            const LimitSegment& g = st_.limits[p][Segment];
            return NumText(g.FreqLow) + "," + NumText(g.FreqHigh) + "," + NumText(g.Min) + "," + NumText(g.Max);
        }
        if (AsciiUpper(low) == "RESET") {
            if (p < 0) return "Error";
            st_.limits[p][Segment] = {0, 0, 400, -400};
            return "OK";
        }
        // An edge or a limit that is no number (or endless) would let every value pass unseen: it
        // is refused as one that cannot be converted.
        auto finite = [](auto v) {
            if (!std::isfinite(v)) com::Raise(6);
            return v;
        };
        const double lo = finite(com::VarDouble(FreqLow) * 1e6);
        const double hi = finite(com::VarDouble(FreqHigh) * 1e6);
        if (p < 0) return "Error";
        // Every field is converted before any is stored: stored one by one, a limit that cannot be
        // converted left the edges (and max) of a refused call in the segment, which the limit test
        // then applied (failures at 100 MHz against a segment the client was told was refused).
        const float mx = finite(com::VarSingle(max));
        const float mn = finite(com::VarSingle(min));
        st_.limits[p][Segment] = {lo, hi, mx, mn};
        return "OK";
    } catch (const com::RunTimeError&) {
        return "Error";
    }
}

std::string Tambrex::TestLimits(const std::string& para, const Var& FreqLow, const Var& FreqHigh, const Var& MeasType) {
    try {
        const double lo = com::VarDouble(FreqLow) * 1e6;
        const double hi = com::VarDouble(FreqHigh) * 1e6;
        const auto& plan = st_.m().Plan;
        double first = 1, last = plan.NumPoints;
        if (lo != 0) {
            if (!(lo < hi)) return "Error";
            first = std::floor((lo - plan.StartFreq) / plan.StepFreq + 1.5);
            last = std::floor((hi - plan.StartFreq) / plan.StepFreq + 1.5);
            // A range reaching outside the sweep, before its start as past its end, has no
            // read-out for those points.
            if (first < 1 || last > plan.NumPoints) return "Error";
        }
        // A plan of no points (before the first open) has no read-out: a test of no point answered
        // "Pass", a failure reported as success.
        if (last < first) return "Error";
        const int p = SParamIndex(AsciiUpper(para));
        if (p < 0) return "Error";
        const std::string type = AsciiUpper(com::VarText(MeasType));
        std::string fails;
        for (int k = static_cast<int>(first); k <= static_cast<int>(last); ++k) {
            const std::string r = RemoteGetData(AsciiUpper(para), type, static_cast<int16_t>(k));
            if (r == "Error") return "Error";
            const auto comma = r.find(',');
            const std::string valueText = comma == std::string::npos ? "" : r.substr(comma + 1);
            const double f = plan.StartFreq + (k - 1) * plan.StepFreq;
            for (int g = 1; g <= 8; ++g) {
                const LimitSegment& seg = st_.limits[p][g];
                if (!(seg.FreqLow <= f && f <= seg.FreqHigh)) continue;
                const float v = static_cast<float>(FieldNumber(valueText));
                if (v > seg.Max)
                    fails += NumText(f) + " MaxLimit =" + NumText(seg.Max) + " Actual =" + valueText + " ";
                if (v < seg.Min)
                    fails += NumText(f) + " MinLimit =" + NumText(seg.Min) + " Actual =" + valueText + " ";
            }
        }
        return fails.empty() ? "Pass" : fails;
    } catch (const com::RunTimeError&) {
        return "Error";
    }
}

} // namespace tam::automation
