#include "settings/core/embed_network_file.h"

#include <cmath>

#include "settings/core/enhance_engine.h"

namespace tam {

namespace {

// The pair as the loader's single-precision table holds it, then converted.
cdouble EmbedPair(double first, double second, TouchstoneFormat format) {
    first = static_cast<float>(first);
    second = static_cast<float>(second);
    switch (format) {
    case TouchstoneFormat::MA:
        return EnhanceEngine::MagAngToRI(first, second);
    case TouchstoneFormat::DB:
        return EnhanceEngine::DbAngToRI(first, second);
    case TouchstoneFormat::RI:
        break;
    }
    return {static_cast<float>(first), static_cast<float>(second)};
}

} // namespace

cdouble EnhanceEngine::MagAngToRI(double magnitude, double angleDeg) {
    const double a = angleDeg * 3.1415927 / 180;
    return {static_cast<float>(magnitude * std::cos(a)), static_cast<float>(magnitude * std::sin(a))};
}

cdouble EnhanceEngine::DbAngToRI(double levelDb, double angleDeg) {
    const double mag = std::pow(10.0, levelDb / 20);
    const double a = angleDeg * 3.14159265 / 180;
    return {static_cast<float>(mag * std::cos(a)), static_cast<float>(mag * std::sin(a))};
}

TouchstoneOptions EmbedNetworkOptions() {
    TouchstoneOptions o;
    o.MinRows = 1;
    o.MaxRows = kMaxPoints;
    o.ConvertPair = &EmbedPair;
    o.RenormaliseTo = 0;
    o.SinglePrecision = true;
    o.StrictRows = false;
    o.EmbeddingRules = true;
    return o;
}

std::string ReadEmbedNetworkTable(const std::string& path, const TouchstoneOptions& o, Dialogs& dialogs,
                                  EmbedNetworkTable& t) {
    const TouchstoneResult r = ReadTouchstoneFile(path, o);
    if (!r.ok)
        return r.error;
    const TouchstoneData& d = r.data;
    const int rows = d.Rows();
    t = {};
    t.Freq.resize(rows);
    for (int i = 0; i < rows; ++i)
        t.Freq[i] = static_cast<float>(d.Freq[i]);
    // The spline through the rows: one row, or two at one frequency, leaves an interval of no
    // width to interpolate in (the spline's box, then the failure); in a longer table two rows
    // at one frequency divide by zero.
    bool zeroWidth = rows == 1;
    for (int i = 1; i < rows; ++i)
        zeroWidth = zeroWidth || t.Freq[i] == t.Freq[i - 1];
    if (zeroWidth) {
        if (rows <= 2)
            dialogs.MsgBox("Cubic Spline data error", MsgButtons::OK, MsgIcon::Exclamation, "Load Measurements");
        return "Division by zero";
    }
    t.Has = {true, d.ValueCount >= 4, d.ValueCount == 8, d.ValueCount == 8};
    for (int k = 0; k < 4; ++k) {
        if (!t.Has[k])
            continue;
        t.S[k].resize(rows);
        for (int i = 0; i < rows; ++i)
            t.S[k][i] = d.Param(i, k);
    }
    return "";
}

} // namespace tam
