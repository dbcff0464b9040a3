#include "siggen/core/sig_plan.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "model/textfmt.h"
#include "siggen/core/siggen_common.h"

namespace tam {

namespace {

// A plan line's fields: blanks and TABs around it dropped, any run of commas, blanks and TABs
// one separator. A line that is empty then has no fields.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : line) {
        if (ch == ',' || ch == ' ' || ch == '\t' || ch == '\r') {
            if (!cur.empty())
                out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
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
            const auto fields = Fields(items.ReadLine());
            if (fields.empty())
                continue;
            std::optional<double> a, b;
            if (fields.size() == wanted) {
                a = ParseNumber(fields[1]);
                if (wanted == 3)
                    b = ParseNumber(fields[2]);
            }
            if (!a || (wanted == 3 && !b)) {
                r.BadEntry = true;
                continue;
            }
            const auto k = static_cast<size_t>(r.Count++);
            if (k >= 10001)
                continue;
            switch (kind) {
            case SigPlanKind::Freq: {
                const double mhz = std::fabs(*a);
                // The generator plays nothing outside its own range (a text field would be 0 Hz).
                if (mhz < 0.3 || mhz > 8192)
                    r.BadEntry = true;
                p.FreqList[k] = mhz * 1e6;
                break;
            }
            case SigPlanKind::Level:
                p.LevelList[k] = PlanLevel(*a, p.LevelPlanFreq);
                break;
            case SigPlanKind::Complex:
                if (*a < 0)
                    r.NegativePhase = true;
                p.ComplexList[k] = {static_cast<float>(*a), PlanLevel(*b, p.ComplexPlanFreq)};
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
