#pragma once
// Generator plan files: keyword items up to "[PLAN]", then one entry per line. Frequency plans
// hold (index, MHz), level plans (index, dBm), complex plans (index, degrees, dBm); a line with
// another number of fields is skipped.

#include <cstdint>
#include <string>

#include "siggen/core/freq_gen2.h"

namespace tam {

enum class SigPlanKind { Freq, Level, Complex };

struct SigPlanRead {
    bool KindMatches = false;   // the reader's kind keyword decides the file's kind
    bool NegativePhase = false; // complex plans only
    bool ReadFailed = false;    // a keyword's value missing at the end of the file
    int32_t Count = 0;          // entries, also those beyond the 10001 kept
    SigGenPlanState Plan;       // the plan state with what the file set
};

// Reads `content` as a plan of that kind on top of `current` (a level or complex plan without
// "[FREQUENCY]" keeps the frequency in force). Never throws.
SigPlanRead ReadSigPlan(const std::string& content, SigPlanKind kind, const SigGenPlanState& current,
                        bool library = false);

} // namespace tam
