#pragma once
// The generator utility window's engine on the virtual instrument, freshly loaded.

#include "siggen/core/freq_gen2.h"
#include "siggen_rig.h"

namespace tam::test {

struct UtilRig : GenRig {
    explicit UtilRig(Profile p = Profile::Program) : GenRig(p), gen(s()) { gen.Form_Load(); }
    // Bytes after the letters of every command with these letters, in order.
    std::vector<sim::Bytes> ArgsOf(const std::string& letters) const {
        std::vector<sim::Bytes> out;
        for (const auto& c : CommandsOf(letters))
            out.emplace_back(c.begin() + static_cast<long>(letters.size()), c.end());
        return out;
    }
    FreqGen2Engine gen;
};

} // namespace tam::test
