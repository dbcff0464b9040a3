// libFuzzer target: the Touchstone reader on arbitrary content. Besides the sanitizers it checks
// that a successful read holds what every caller relies on: 2 to 10001 rows, rising frequencies,
// one value count of 2, 4, 6 or 8, finite numbers; and that a failure says why.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "measfiles/core/touchstone.h"

using namespace tam;

namespace {

void Check(const TouchstoneResult& r, const TouchstoneOptions& o) {
    if (!r.ok) {
        if (r.error.empty() || r.data.Rows() != 0) std::abort();
        return;
    }
    const TouchstoneData& d = r.data;
    if (d.Rows() < 2 || d.Rows() > o.MaxRows || d.Rows() != static_cast<int>(d.Values.size())) std::abort();
    if (d.ValueCount != 2 && d.ValueCount != 4 && d.ValueCount != 6 && d.ValueCount != 8) std::abort();
    if (o.RequiredValueCount != 0 && d.ValueCount != o.RequiredValueCount) std::abort();
    if (!(d.R > 0)) std::abort();
    for (int i = 0; i < d.Rows(); ++i) {
        if (!std::isfinite(d.Freq[i]) || (i > 0 && !(d.Freq[i] > d.Freq[i - 1]))) std::abort();
        for (int v = 0; v < 8; ++v) {
            const double x = d.Values[i][v];
            if (!std::isfinite(x) || (v >= d.ValueCount && x != 0)) std::abort();
            if (o.SinglePrecision && x != static_cast<double>(static_cast<float>(x))) std::abort();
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
