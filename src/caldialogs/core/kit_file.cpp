/*
 * Reads and writes calibration-kit text files and derives values from kit data. KitReader wraps an
 * ItemReader and reads a fixed sequence: name, male flag, offsets and delays, open capacitances,
 * short inductance, optional losses, then flagged tables of kKitRows rows for load, thru and
 * short/open, ending at "EOF". Guarded turns any TextReadError thrown along the way into a
 * ReadOutcome that holds either a value or an error text. WriteKitFile emits the same sequence; in
 * the store layout it leaves out the short/open block and narrows delays and losses to single
 * precision. The remaining functions turn phase slopes into electrical lengths and build an
 * ideal-thru table and loss curve on the kit frequency grid.
 */
#include "caldialogs/core/kit_file.h"

#include <cfloat>
#include <cmath>

#include "model/complex_math.h"
#include "model/textfmt.h"
#include "platform/text_file.h"

namespace tam {
namespace {

using Kind = TextReadError::Kind;

// Narrows a double to float, but throws an Overflow error naming the line if the value is NaN,
// infinite or beyond FLT_MAX, rather than casting an out-of-range value.
float ToSingle(double v, int line) {
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX)
        throw TextReadError(Kind::Overflow, "number out of range at line " + std::to_string(line));
    return static_cast<float>(v);
}

class KitReader {
public:
    explicit KitReader(const std::string& content) : in_(content) {}

    std::string Text() { return in_.ReadText(); }
    float Single() { return in_.ReadSingle(); }
    double Double() { return in_.ReadDouble(); }
    // A 64-bit field that the library's kit store writes in single precision: a value beyond
    // that range would be stored as a number no reader takes back (a corrupted kit file), so
    // the read fails on it as on a single.
    double SingleRange() {
        // The line is taken before the read so that the error names the line where the item began.
        const int line = in_.LineNumber();
        const double v = in_.ReadDouble();
        if (std::fabs(v) > FLT_MAX)
            throw TextReadError(Kind::Overflow, "number out of range at line " + std::to_string(line));
        return v;
    }
    bool Flag() {
        const int line = in_.LineNumber();
        return FlagOf(in_.ReadText(), line);
    }
    // Only the two written forms: a number is no flag, so a block cut short or run long is not
    // taken for one.
    static std::optional<bool> FlagValue(const std::string& item) {
        if (EqualsNoCase(item, "true") || EqualsNoCase(item, "#true#")) return true;
        if (EqualsNoCase(item, "false") || EqualsNoCase(item, "#false#")) return false;
        return std::nullopt;
    }
    static bool FlagOf(const std::string& item, int line) {
        if (const auto v = FlagValue(item)) return *v;
        throw TextReadError(Kind::TypeMismatch, "type mismatch at line " + std::to_string(line) + ": \"" + item + "\"");
    }
    // Whether the next item is a flag, leaving it unread.
    bool FlagNext() const {
        // The probe is a copy of the reader, so reading from it leaves the real position
        // unchanged.
        ItemReader probe = in_;
        return FlagValue(probe.ReadText()).has_value();
    }
    int Line() const { return in_.LineNumber(); }

    // 201 records: frequency read in MHz into single precision, then held as Hz in single
    // precision; the other columns in single precision. No value is checked: the solvers' spline
    // copes with frequencies that repeat or fall.
    template <int Cols>
    void Rows(KitTable<Cols>& table) {
        for (auto& row : table) {
            const int line = in_.LineNumber();
            // The frequency is scaled to Hz in double precision before ToSingle narrows it, so an
            // overflowing product is reported; for example, 3000 MHz is stored as 3e9 Hz.
            row[0] = ToSingle(static_cast<double>(in_.ReadSingle()) * 1e6, line);
            for (int j = 1; j < Cols; ++j) row[j] = in_.ReadSingle();
        }
    }
    void SkipLines(int n) {
        for (int i = 0; i < n; ++i) in_.ReadLine();
    }

private:
    ItemReader in_;
};

template <typename T, typename F>
ReadOutcome<T> Guarded(F&& read) {
    ReadOutcome<T> out;
    try {
        out.value = read();
    } catch (const TextReadError& e) {
        out.error = e.what();
    }
    return out;
}

template <int Cols>
ReadOutcome<KitTable<Cols>> ReadStandardData(const std::string& content) {
    return Guarded<KitTable<Cols>>([&] {
        KitReader r(content);
        KitTable<Cols> t{};
        r.Rows<Cols>(t);
        return t;
    });
}

template <int Cols>
void WriteRows(std::string& out, const KitTable<Cols>& table) {
    WriteRecord rec;
    for (const auto& row : table) {
        // Frequencies go back out in MHz, the inverse of the scaling in Rows, so a written table
        // reads back to the same Hz values.
        rec.Num(static_cast<double>(row[0]) / 1e6);
        for (int j = 1; j < Cols; ++j) rec.Num(row[j]);
        rec.AppendLine(out);
    }
}

// The checks run in order: a zero reference first, then a negative or NaN reference (NaN also
// fails "> 0"), then any non-finite input. An empty string means the input is usable.
std::string ModelError(const IdealThruInput& in) {
    if (in.refGHz == 0) return "Division by zero";
    if (!(in.refGHz > 0)) return "Invalid procedure call or argument";
    if (!std::isfinite(in.lengthMm) || !std::isfinite(in.lossGohm) || !std::isfinite(in.refGHz)) return "Overflow";
    return "";
}

} // namespace

ReadOutcome<KitFile> ReadKitFile(const std::string& content, ThruBlock thru, KitLayouts layouts) {
    return Guarded<KitFile>([&] {
        KitReader r(content);
        KitFile f;
        CalKitPort& k = f.port;
        k.KitName = r.Text();
        k.KitMale = r.Flag();
        k.ShortOffset = r.Single();
        k.ShortDelay = r.SingleRange();
        k.OpenOffset = r.Single();
        k.OpenDelay = r.SingleRange();
        for (double& c : k.OpenC) c = r.Double();
        k.ShortL = r.Double();
        // The older layout has no losses item: its load flag follows L (and the losses stay 0).
        if (layouts == KitLayouts::Current || !r.FlagNext()) {
            k.ShortLoss = r.SingleRange();
            k.OpenLoss = r.SingleRange();
        }
        k.LoadAvail = r.Flag();
        if (k.LoadAvail) r.Rows<3>(k.LoadData);
        f.thru = r.Flag();
        if (f.thru) {
            if (thru == ThruBlock::Read)
                r.Rows<9>(f.thruData);
            else
                r.SkipLines(kKitRows);
        }
        // An item of exactly "EOF" (a case-sensitive compare) returns before shortOpenFlag is set.
        // Any other item must be a flag, or FlagOf throws a type mismatch naming this line.
        const int line = r.Line();
        const std::string item = r.Text();
        if (item == "EOF") return f;
        f.shortOpenFlag = true;
        k.ShortOpenAvail = KitReader::FlagOf(item, line);
        if (k.ShortOpenAvail) {
            r.Rows<3>(k.ShortData);
            r.Rows<3>(k.OpenData);
        }
        return f;
    });
}

ReadOutcome<KitFile> LoadKitFile(const std::string& path, ThruBlock thru, KitLayouts layouts) {
    std::string content, error;
    // A file that cannot be read gives no value, only the error from ReadTextFile.
    if (!ReadTextFile(path, content, error)) return {std::nullopt, error};
    return ReadKitFile(content, thru, layouts);
}

ReadOutcome<KitTable<3>> ReadStandardData3(const std::string& content) { return ReadStandardData<3>(content); }
ReadOutcome<KitTable<9>> ReadStandardData9(const std::string& content) { return ReadStandardData<9>(content); }

std::string WriteKitFile(const KitFile& kit, KitLayout layout) {
    const bool store = layout == KitLayout::Store;
    const CalKitPort& k = kit.port;
    std::string out;
    WriteRecord rec;
    // Each flag goes on its own line, as Bool in the store layout and as Flag otherwise; the
    // reader's FlagValue accepts both written forms.
    auto flag = [&](bool on) {
        if (store)
            rec.Bool(on);
        else
            rec.Flag(on);
        rec.AppendLine(out);
    };
    // The store holds delays and losses in single precision.
    auto wide = [&](double v) {
        if (store)
            rec.Num(static_cast<float>(v));
        else
            rec.Num(v);
    };
    rec.Str(Quotable(k.KitName)).AppendLine(out);
    flag(k.KitMale);
    rec.Num(k.ShortOffset);
    wide(k.ShortDelay);
    rec.Num(k.OpenOffset);
    wide(k.OpenDelay);
    for (double c : k.OpenC) rec.Num(c);
    rec.AppendLine(out);
    rec.Num(k.ShortL).AppendLine(out);
    wide(k.ShortLoss);
    wide(k.OpenLoss);
    rec.AppendLine(out);
    flag(k.LoadAvail);
    if (k.LoadAvail) WriteRows<3>(out, k.LoadData);
    flag(kit.thru);
    if (kit.thru) WriteRows<9>(out, kit.thruData);
    // Store files end after the thru block, which ReadKitFile accepts through its "EOF" check.
    if (!store) {
        flag(k.ShortOpenAvail);
        if (k.ShortOpenAvail) {
            WriteRows<3>(out, k.ShortData);
            WriteRows<3>(out, k.OpenData);
        }
    }
    out += PrintRecord().Text("EOF").Line();
    return out;
}

template <size_t Cols>
static std::optional<double> SlopeLength(const std::array<std::array<float, Cols>, kKitRows>& table, int a,
                                         int re, double k, Profile profile) {
    const auto& ra = table[a - 1];
    const auto& rb = table[a];
    const float pb = PhaseDeg(cdouble(rb[re], rb[re + 1]), profile);
    const float pa = PhaseDeg(cdouble(ra[re], ra[re + 1]), profile);
    float d = pa - pb;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    d = static_cast<float>(d * 3.1415927 / 180);
    const double step = static_cast<double>(rb[0]) - static_cast<double>(ra[0]);
    // A zero or non-finite step gives no length, which callers report as a division by zero.
    if (step == 0 || !std::isfinite(step)) return std::nullopt;
    double x = d / step;
    x = x / k;
    return x * kLightSpeed;
}
std::optional<double> PhaseSlopeLength(const KitTable<3>& table, int a, int re, double k, Profile profile) {
    return SlopeLength(table, a, re, k, profile);
}
std::optional<double> PhaseSlopeLength(const KitTable<9>& table, int a, int re, double k, Profile profile) {
    return SlopeLength(table, a, re, k, profile);
}

ReadOutcome<KitSlopes> KitDataSlopes(const KitFile& f, int port, Profile profile) {
    ReadOutcome<KitSlopes> out;
    KitSlopes slopes;
    // A missing length sets "Division by zero", and one beyond float range sets "Overflow". The
    // first failure returns with no value, so earlier slopes are discarded.
    auto take = [&](const std::optional<double>& len) {
        if (!len) out.error = "Division by zero";
        else if (std::fabs(*len) > FLT_MAX) out.error = "Overflow";
        return out.error.empty();
    };
    if (f.port.ShortOpenAvail) {
        // The short uses rows 199 and 200, while the open uses rows 99 and 100.
        const auto s = PhaseSlopeLength(f.port.ShortData, 200, 1, kSlopeTwoWay, profile);
        if (!take(s)) return out;
        const auto o = PhaseSlopeLength(f.port.OpenData, 100, 1, kSlopeTwoWay, profile);
        if (!take(o)) return out;
        slopes.shortOffset = static_cast<float>(*s);
        slopes.openOffset = static_cast<float>(*o);
    }
    // The thru length, taken from columns 5 and 6, is computed only for port 1 when a thru block
    // is present; otherwise thruLength is left as KitSlopes holds it.
    if (port == 1 && f.thru) {
        slopes.thruLength = PhaseSlopeLength(f.thruData, 200, 5, kSlopeOneWay, profile);
        if (!take(slopes.thruLength)) return out;
    }
    out.value = slopes;
    return out;
}

double IdealThruLossAtRef(const IdealThruInput& in) {
    // tau is the delay in seconds for a length given in mm, and the result scales linearly with
    // both the loss and that delay.
    const double tau = in.lengthMm / 1000 / kLightSpeed;
    return in.lossGohm * 1e9 * 4.3429 * tau / 50;
}

ReadOutcome<KitTable<9>> CalcIdealThru(const IdealThruInput& in) {
    ReadOutcome<KitTable<9>> out;
    out.error = ModelError(in);
    if (!out.error.empty()) return out;
    const double fr = in.refGHz * 1e9;
    const double tau = in.lengthMm / 1000 / kLightSpeed;
    const double c = IdealThruLossAtRef(in);
    KitTable<9> t{};
    // At each grid frequency the loss grows as sqrt(f/fr), and the phase is -2πfτ. S21 fills
    // columns 3 to 6 and the other columns stay zero. Any non-finite or out-of-float value
    // abandons the whole table.
    for (int k = 0; k < kKitRows; ++k) {
        const double f = KitGridFreq(k);
        const double dB = -c * std::sqrt(f / fr);
        const double mag = std::pow(10.0, dB / 20);
        const double angle = -tau * f * 2 * 3.1415927;
        const cdouble s21 = PolarToRect(mag, angle);
        if (!std::isfinite(mag) || !std::isfinite(angle) || !std::isfinite(s21.real()) ||
            !std::isfinite(s21.imag()) || std::fabs(s21.real()) > FLT_MAX || std::fabs(s21.imag()) > FLT_MAX)
            return {std::nullopt, "Overflow"};
        t[k] = {static_cast<float>(f), 0, 0, static_cast<float>(s21.real()), static_cast<float>(s21.imag()),
                static_cast<float>(s21.real()), static_cast<float>(s21.imag()), 0, 0};
    }
    out.value = t;
    return out;
}

ReadOutcome<std::vector<PlotPoint2>> ThruLossCurve(const IdealThruInput& in) {
    ReadOutcome<std::vector<PlotPoint2>> out;
    out.error = ModelError(in);
    if (!out.error.empty()) return out;
    const double fr = in.refGHz * 1e9;
    // alpha is computed separately from IdealThruLossAtRef; the curve is
    // 20·log10(exp(-alpha·sqrt(f/fr))), plotted against frequency in GHz.
    const double alpha = in.lossGohm * 1e9 * (in.lengthMm / 1000 / kLightSpeed) / 100;
    std::vector<PlotPoint2> pts;
    pts.reserve(kKitRows);
    for (int k = 0; k < kKitRows; ++k) {
        const double f = KitGridFreq(k);
        const double y = 20 * Log10(std::exp(-alpha * std::sqrt(f / fr)));
        if (!std::isfinite(y)) return {std::nullopt, "Overflow"};
        pts.push_back({f / 1e9, y});
    }
    out.value = std::move(pts);
    return out;
}

KitFile KitFromPort(const DataModel& m, int port) {
    KitFile f;
    // Port 2 takes P2 and any other port takes P1. The thru data is copied only for ports other
    // than 2, so a port-2 kit keeps KitFile's own thru values.
    f.port = port == 2 ? m.P2 : m.P1;
    f.shortOpenFlag = true;
    if (port != 2) {
        f.thru = m.ThruAvail;
        f.thruData = m.ThruData;
    }
    return f;
}

} // namespace tam
