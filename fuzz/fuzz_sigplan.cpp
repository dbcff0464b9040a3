// libFuzzer target: the generator's plan-file reader on arbitrary content, as each of its three
// kinds. Besides the sanitizers it checks that a plan the reader would put in force holds only
// values the generator can play.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "siggen/core/sig_plan.h"

using namespace tam;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SigGenPlanState kFresh;
    const std::string content(reinterpret_cast<const char*>(data), size);
    for (SigPlanKind kind : {SigPlanKind::Freq, SigPlanKind::Level, SigPlanKind::Complex}) {
        const SigPlanRead r = ReadSigPlan(content, kind, kFresh);
        Check(r.Count >= 0);
        if (!r.KindMatches || r.ReadFailed || r.NegativePhase || r.Count < 2 || r.Count > 10001)
            continue;
        const auto& p = r.Plan;
        for (int32_t i = 0; i < r.Count; ++i) {
            const auto k = static_cast<size_t>(i);
            switch (kind) {
            case SigPlanKind::Freq:
                // Held to the generator's range: beyond it the synthesiser words overflow.
                Check(p.FreqList[k] >= 300000 && p.FreqList[k] <= 8192e6);
                break;
            case SigPlanKind::Level:
                Check(p.LevelList[k] >= -20 && p.LevelList[k] <= 10);
                break;
            case SigPlanKind::Complex:
                Check(p.ComplexList[k].first >= 0 && !std::isnan(p.ComplexList[k].first));
                Check(p.ComplexList[k].second >= -20 && p.ComplexList[k].second <= 10);
                break;
            }
        }
        Check(p.FreqPlanLevel >= -20 && p.FreqPlanLevel <= 10);
        Check(p.FreqPlanDwell == 0 || (p.FreqPlanDwell >= 26 && p.FreqPlanDwell <= 65500));
        Check(p.ComplexPlanDwell == 0 || (p.ComplexPlanDwell >= 20 && p.ComplexPlanDwell <= 65500));
        Check(p.LevelPlanFreq == 0 || (p.LevelPlanFreq >= 300000 && p.LevelPlanFreq <= 8192e6));
    }
    return 0;
}
