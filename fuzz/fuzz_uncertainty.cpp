// libFuzzer target: the uncertainty definition reader on arbitrary content. Besides the
// sanitizers it checks the counts stay within the 20 rows, a failure never marks the table
// loaded, and the look-ups give the uncovered values or a row's.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "measfiles/core/uncertainty.h"

using namespace tam;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    UncTable t;
    const UncReadResult r = ReadUncertaintyText(text, t);
    if (t.ReflCount < 0 || t.ReflCount > UncTable::kMaxRows || t.TransCount < 0 || t.TransCount > UncTable::kMaxRows)
        std::abort();
    if (r.ok() != t.Loaded) std::abort();
    if (r.status == UncReadResult::Status::Failed && r.error.empty()) std::abort();
    for (double f : {0.0, 1e6, 3e9}) {
        // A value no row covers must say so, or the comparison would pass it (a wrong result).
        const UncLookup u = ReflUnc(t, f, cdouble(0.1, 0.2));
        if (!u.covered && (u.mag != 200 || u.phase != 360)) std::abort();
        (void)TransUnc(t, f, cdouble(0.9, -0.1));
    }
    return 0;
}
