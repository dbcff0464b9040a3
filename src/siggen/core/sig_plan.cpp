#include "siggen/core/sig_plan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/textfmt.h"
#include "siggen/core/siggen_common.h"

namespace tam {

namespace {

// Every occurrence of `from` in `text` (from the left, not overlapping) replaced by `to`.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(text, pos, hit - pos).append(to);
    return out.append(text, pos, std::string::npos);
}

// A plan line's fields: commas become blanks, runs of five, four, three and two blanks shrink to
// one in that order, then every blank and TAB separates. A line that begins with a blank thus has
// an empty first field.
std::vector<std::string> Fields(std::string line) {
    line = ReplaceAll(line, ",", " ");
    for (int run = 5; run >= 2; --run)
        line = ReplaceAll(line, std::string(static_cast<size_t>(run), ' '), " ");
    line = ReplaceAll(ReplaceAll(line, " ", ","), "\t", ",");
    return SplitAt(line, ',');
}

// The level limits of a plan entry at the plan's frequency.
float PlanLevel(double v, double f) {
    auto level = static_cast<float>(v);
    if (level < -20)
        level = -20;
    if (f <= 3e9 && level > 10)
        level = 10;
    if (f > 3e9 && level > 6)
        level = 6;
    return level;
}

} // namespace

SigPlanRead ReadSigPlan(const std::string& content, SigPlanKind kind, const SigGenPlanState& current,
                        bool library) {
    SigPlanRead r;
    r.Plan = current;
    SigGenPlanState& p = r.Plan;
    ItemReader items(content);
    enum { None, FreqKind, LevelKind } lastKind = None;
    bool complexKind = false;
    const double maxPlanMHz = library ? 6080 : 8192;
    try {
        while (!items.AtEnd()) {
            const std::string key = AsciiUpper(items.ReadText());
            if (key == "[PLAN]")
                break;
            if (key == "[FREQUENCYSWEEP]")
                lastKind = FreqKind;
            if (key == "[LEVELSWEEP]")
                lastKind = LevelKind;
            if (key == "[COMPLEXSWEEP]")
                complexKind = true;
            if (key == "[LEVEL]") {
                const double v = items.ReadLeadingNumber();
                if (kind == SigPlanKind::Freq)
                    p.FreqPlanLevel = static_cast<float>(std::clamp(v, -20.0, 10.0));
            } else if (key == "[FREQUENCY]") {
                const double f = std::clamp(std::fabs(items.ReadLeadingNumber()), 0.3, maxPlanMHz) * 1e6;
                if (kind == SigPlanKind::Level)
                    p.LevelPlanFreq = f;
                if (kind == SigPlanKind::Complex)
                    p.ComplexPlanFreq = f;
            } else if (key == "[DWELL]") {
                const double v = std::floor(items.ReadLeadingNumber());
                const auto dwell =
                    static_cast<int32_t>(std::clamp(v, kind == SigPlanKind::Complex ? 20.0 : 26.0, 65500.0));
                if (kind == SigPlanKind::Freq)
                    p.FreqPlanDwell = dwell;
                if (kind == SigPlanKind::Level)
                    p.LevelPlanDwell = dwell;
                if (kind == SigPlanKind::Complex)
                    p.ComplexPlanDwell = dwell;
            }
        }
        const size_t wanted = kind == SigPlanKind::Complex ? 3 : 2;
        while (!items.AtEnd()) {
            const std::string line = items.ReadLine();
            if (line.empty())
                continue;
            // Other lines (a heading, a label) are no entries; a field that is no number reads 0.
            const auto fields = Fields(line);
            if (fields.size() != wanted)
                continue;
            const double a = LeadingNumber(fields[1]);
            const auto k = static_cast<size_t>(r.Count++);
            if (k >= 10001)
                continue;
            switch (kind) {
            case SigPlanKind::Freq:
                // Held to the generator's range: a point below it would not be written at all, and
                // the list would play what an earlier list left at its place; one above it, or an
                // infinite one, overflows the synthesiser's integer words (undefined behaviour on
                // input from a file) and plays at 0 Hz.
                p.FreqList[k] = std::clamp(std::fabs(a), 0.3, 8192.0) * 1e6;
                break;
            case SigPlanKind::Level:
                p.LevelList[k] = PlanLevel(a, p.LevelPlanFreq);
                break;
            case SigPlanKind::Complex:
                if (a < 0)
                    r.NegativePhase = true;
                p.ComplexList[k] = {static_cast<float>(a), PlanLevel(LeadingNumber(fields[2]), p.ComplexPlanFreq)};
                break;
            }
        }
    } catch (const TextReadError&) {
        r.ReadFailed = true;
    }
    switch (kind) {
    case SigPlanKind::Freq:
        r.KindMatches = lastKind == FreqKind;
        break;
    case SigPlanKind::Level:
        r.KindMatches = lastKind == LevelKind;
        break;
    case SigPlanKind::Complex:
        r.KindMatches = complexKind;
        break;
    }
    return r;
}

} // namespace tam
