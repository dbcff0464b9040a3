// libFuzzer target: the Touchstone reader on arbitrary content. Besides the sanitizers it checks
// that a successful read holds what every caller relies on: 2 to 10001 rows, rising frequencies,
// one value count of 2, 4, 6 or 8, finite numbers; and that a failure says why. The reference
// impedance is taken as the file gives it (one outside the renormalisation bounds is not used).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "measfiles/core/touchstone.h"

using namespace tam;

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "touchstone check failed: %s\n", what);
        std::abort();
    }
}

void Check(const TouchstoneResult& r, const TouchstoneOptions& o) {
    if (!r.ok) {
        Require(!r.error.empty() && r.data.Rows() == 0, "a failure says why and returns nothing");
        return;
    }
    const TouchstoneData& d = r.data;
    Require(d.Rows() >= o.MinRows && d.Rows() <= o.MaxRows && d.Rows() == static_cast<int>(d.Values.size()), "row count");
    Require(d.ValueCount == 2 || d.ValueCount == 4 || d.ValueCount == 6 || d.ValueCount == 8, "value count");
    Require(o.RequiredValueCount == 0 || d.ValueCount == o.RequiredValueCount, "required value count");
    for (int i = 0; i < d.Rows(); ++i) {
        Require(std::isfinite(d.Freq[i]) && (i == 0 || d.Freq[i] > d.Freq[i - 1]), "rising frequencies");
        for (int v = 0; v < 8; ++v) {
            const double x = d.Values[i][v];
            Require(std::isfinite(x), "finite values");
            Require(v < d.ValueCount || x == 0, "values past the count are 0");
            Require(!o.SinglePrecision || x == static_cast<double>(static_cast<float>(x)), "single precision");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TouchstoneOptions load; // the measurement loader's
    Check(ReadTouchstone(text, load), load);
    TouchstoneOptions net;
    net.SinglePrecision = true;
    net.RequiredValueCount = 8;
    net.RenormaliseTo = 0;
    net.MaxRows = 201;
    Check(ReadTouchstone(text, net), net);
    return 0;
}
