#include "measfiles/core/touchstone.h"

#include <QDateTime>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

#include "model/complex_math.h"
#include "model/textfmt.h"
#include "model/twoport.h"
#include "platform/text_file.h"

namespace tam {

// ---- Pair conversions ----

cdouble MagAngToRI(double m, double theta) {
    constexpr double kPi = 3.1415927;
    auto rad = [](double a) { return a * kPi / 180; };
    double re, im;
    if (theta > 90) {
        const double a = rad(180 - theta);
        re = -m * std::cos(a), im = m * std::sin(a);
    } else if (theta >= 0) {
        const double a = rad(theta);
        re = m * std::cos(a), im = m * std::sin(a);
    } else if (theta < -90) {
        const double a = rad(theta + 180);
        re = -m * std::cos(a), im = -m * std::sin(a);
    } else {
        const double a = rad(-theta);
        re = m * std::cos(a), im = -m * std::sin(a);
    }
    return {re, static_cast<double>(static_cast<float>(im))};
}

cdouble DbAngToRI(double d, double theta) { return MagAngToRI(std::pow(10.0, d / 20), theta); }

cdouble LoadMeasPair(double first, double second, TouchstoneFormat format) {
    switch (format) {
    case TouchstoneFormat::MA: return MagAngToRI(first, second);
    case TouchstoneFormat::DB: return DbAngToRI(first, second);
    case TouchstoneFormat::RI: break;
    }
    return {first, second};
}

// ---- Reading ----

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A data field as a number: the common forms directly, the rest ("+1", "1D3") by the shared rule.
std::optional<double> FieldNumber(std::string_view t) {
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && end == t.data() + t.size() && std::isfinite(v)) return v;
    return ParseNumber(t);
}

// Fields of a line split on runs of blanks and TABs, up to a "!" comment.
void SplitFields(std::string_view line, std::vector<std::string_view>& out) {
    if (const size_t bang = line.find('!'); bang != std::string_view::npos) line = line.substr(0, bang);
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    SplitFields(line, out);
    return out;
}

std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

std::string AtLine(int line, const std::string& what) { return "Line " + std::to_string(line) + ": " + what; }

// Option tokens in any order; missing ones keep Touchstone's defaults (GHz, S, MA, R 50).
std::string ParseOptionLine(std::string_view line, int lineNo, TouchstoneData& d) {
    const auto fields = Fields(TrimLeft(line).substr(1));
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string t = AsciiUpper(fields[i]);
        if (t == "HZ") d.FreqMultiplier = 1;
        else if (t == "KHZ") d.FreqMultiplier = 1e3;
        else if (t == "MHZ") d.FreqMultiplier = 1e6;
        else if (t == "GHZ") d.FreqMultiplier = 1e9;
        else if (t == "S") continue;
        else if (t == "Y" || t == "Z" || t == "H" || t == "G")
            return AtLine(lineNo, t + "-parameters are not supported, only S-parameters");
        else if (t == "MA") d.Format = TouchstoneFormat::MA;
        else if (t == "DB") d.Format = TouchstoneFormat::DB;
        else if (t == "RI") d.Format = TouchstoneFormat::RI;
        else if (t == "R") {
            if (i + 1 >= fields.size()) return AtLine(lineNo, "the reference resistance after R is missing");
            const auto r = ParseNumber(fields[i + 1]);
            // A complex reference impedance, among others, is no resistance this reader can use.
            if (!r)
                return AtLine(lineNo, "the reference resistance after R must be a real number of ohm, not \"" +
                                          std::string(fields[i + 1]) + "\"");
            if (!(*r > 0)) return AtLine(lineNo, "the reference resistance must be above 0 ohm");
            d.R = *r;
            ++i;
        } else
            return AtLine(lineNo, "unknown option \"" + std::string(fields[i]) + "\"");
    }
    return "";
}

// The embedding loader's option line, by position: the unit is the first token (GHZ, MHZ, KHZ,
// else 1 Hz), the format the token after the next "S" (MA, DB, else real and imaginary), the
// reference resistance the token after the next "R".
void ParseEmbeddingOptionLine(std::string_view line, TouchstoneData& d) {
    size_t i = 1;
    auto blanks = [&] {
        while (i < line.size() && IsBlank(line[i])) ++i;
    };
    auto token = [&] {
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        return AsciiUpper(line.substr(start, i - start));
    };
    auto past = [&](char upper) {
        while (i < line.size() && std::toupper(static_cast<unsigned char>(line[i])) != upper) ++i;
        if (i < line.size()) ++i;
    };
    blanks();
    const std::string unit = token();
    d.FreqMultiplier = unit == "GHZ" ? 1e9 : unit == "MHZ" ? 1e6 : unit == "KHZ" ? 1e3 : 1;
    past('S');
    blanks();
    const std::string format = token();
    d.Format = format == "MA" ? TouchstoneFormat::MA : format == "DB" ? TouchstoneFormat::DB : TouchstoneFormat::RI;
    past('R');
    blanks();
    d.R = LeadingNumber(token());
}

bool CountAllowed(int n) { return n == 2 || n == 4 || n == 6 || n == 8; }

void ConvertRows(TouchstoneData& d, const TouchstoneOptions& o) {
    if (!o.ConvertPair) return;
    const int pairs = d.ValueCount / 2;
    const bool renorm = o.RenormaliseTo > 0 && d.R != o.RenormaliseTo;
    for (auto& row : d.Values) {
        std::array<cdouble, 4> s{cdouble(1e-6, 0), cdouble(1e-6, 0), cdouble(1e-6, 0), cdouble(1e-6, 0)};
        for (int k = 0; k < pairs; ++k) s[k] = o.ConvertPair(row[2 * k], row[2 * k + 1], d.Format);
        if (renorm) {
            // The file's S12 goes in the second place, its S21 in the third.
            const SParams r = RenormaliseS(static_cast<float>(d.R), o.RenormaliseTo, {s[0], s[2], s[1], s[3]});
            s = {r.m11, r.m21, r.m12, r.m22};
        }
        for (int k = 0; k < pairs; ++k) row[2 * k] = s[k].real(), row[2 * k + 1] = s[k].imag();
    }
}

} // namespace

TouchstoneResult ReadTouchstone(std::string_view content, const TouchstoneOptions& o) {
    TouchstoneResult res;
    TouchstoneData& d = res.data;
    auto fail = [&](std::string why) {
        res.ok = false;
        res.error = std::move(why);
        res.data = {};
        return res;
    };
    bool haveOptions = false;
    int lineNo = 0;
    std::vector<std::string_view> fields;
    // A UTF-8 byte-order mark, as some editors save, is no part of the first line.
    size_t pos = content.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < content.size()) {
        // One line; LF, CR LF or CR ends it.
        size_t end = pos;
        while (end < content.size() && content[end] != '\n' && content[end] != '\r') ++end;
        const std::string_view line = content.substr(pos, end - pos);
        pos = end;
        if (pos < content.size() && content[pos] == '\r') {
            ++pos;
            if (pos < content.size() && content[pos] == '\n') ++pos;
        } else if (pos < content.size()) {
            ++pos;
        }
        ++lineNo;

        const std::string_view body = TrimLeft(line);
        const bool embedding = o.EmbeddingRules;
        if (!embedding && !body.empty() && body[0] == '[')
            return fail(AtLine(lineNo, "keyword lines (Touchstone 2.0) are not supported"));
        if (!haveOptions) {
            if (!body.empty() && body[0] == '#') {
                if (embedding) ParseEmbeddingOptionLine(body, d);
                else if (std::string e = ParseOptionLine(body, lineNo, d); !e.empty()) return fail(e);
                haveOptions = true;
            }
            continue;
        }
        if (embedding && !line.empty() && line[0] == ' ') continue;
        SplitFields(body, fields);
        if (fields.empty()) continue;
        std::array<double, 9> nums{};
        if (fields.size() > 9)
            return fail(AtLine(lineNo, std::to_string(fields.size() - 1) + " values; a row holds 2, 4, 6 or 8"));
        for (size_t i = 0; i < fields.size(); ++i) {
            if (embedding) {
                nums[i] = LeadingNumber(fields[i]);
                continue;
            }
            const auto v = FieldNumber(fields[i]);
            if (!v) return fail(AtLine(lineNo, "\"" + std::string(fields[i]) + "\" is not a number"));
            nums[i] = *v;
        }
        const double f = nums[0] * d.FreqMultiplier;
        const int count = static_cast<int>(fields.size()) - 1;
        if (!std::isfinite(f)) return fail(AtLine(lineNo, "the frequency is out of range"));
        if (f < 0 && !embedding) return fail(AtLine(lineNo, "the frequency is negative"));
        if (!d.Freq.empty()) {
            if (f < d.Freq.back()) break; // a falling frequency starts the noise block
            // A two-port's noise block (four values a row) may also start at the last row's frequency.
            // The embedding loader keeps rows at one frequency (its resampling refuses them).
            if (!embedding && f == d.Freq.back() && d.ValueCount == 8 && count == 4) break;
            if (!embedding && f == d.Freq.back()) return fail(AtLine(lineNo, "the frequency repeats the previous row's"));
        }
        if (!embedding && !CountAllowed(count))
            return fail(AtLine(lineNo, std::to_string(count) + " values; a row holds 2, 4, 6 or 8"));
        if (o.RequiredValueCount != 0 && count != o.RequiredValueCount)
            return fail(AtLine(lineNo, std::to_string(count) + " values; " + std::to_string(o.RequiredValueCount) +
                                           " are needed"));
        // For the embedding loader only the last row's count decides.
        if (d.Freq.empty() || embedding) d.ValueCount = count;
        else if (count != d.ValueCount)
            return fail(AtLine(lineNo, std::to_string(count) + " values where the rows before hold " +
                                           std::to_string(d.ValueCount)));
        if (d.Rows() >= o.MaxRows) return fail(AtLine(lineNo, "more than " + std::to_string(o.MaxRows) + " rows"));
        std::array<double, 8> row{};
        for (int i = 0; i < count; ++i) row[i] = nums[i + 1];
        d.Freq.push_back(f);
        d.Values.push_back(row);
    }
    if (!haveOptions) return fail("no option line (a line beginning with \"#\")");
    if (o.EmbeddingRules && d.Rows() > 0 && !CountAllowed(d.ValueCount))
        return fail(std::to_string(d.ValueCount) + " values in the last row; a row holds 2, 4, 6 or 8");
    if (d.Rows() < o.MinRows)
        return fail(std::to_string(d.Rows()) + " data rows; at least " + std::to_string(o.MinRows) + " are needed");
    ConvertRows(d, o);
    for (auto& row : d.Values)
        for (double& v : row) {
            if (o.SinglePrecision) v = static_cast<float>(v);
            if (!std::isfinite(v)) return fail("a value is out of range after conversion");
        }
    res.ok = true;
    return res;
}

TouchstoneResult ReadTouchstoneFile(const std::string& path, const TouchstoneOptions& o) {
    std::string content, error;
    if (!ReadTextFile(path, content, error)) {
        TouchstoneResult r;
        r.error = error;
        return r;
    }
    return ReadTouchstone(content, o);
}

std::string SplineRowsClash(const std::vector<double>& freq, Dialogs& dialogs) {
    for (size_t i = 1; i < freq.size(); ++i) {
        if (static_cast<float>(freq[i]) > static_cast<float>(freq[i - 1])) continue;
        dialogs.MsgBox("Cubic Spline data error", MsgButtons::OK, MsgIcon::Exclamation, "Load Measurements");
        return "Rows " + std::to_string(i) + " and " + std::to_string(i + 1) +
               " lie at one frequency in single precision";
    }
    return "";
}

// ---- Writing ----

namespace {

// Enough digits that a file read back gives every value within 1e-6 of its size, in items short
// enough for their 14-column zones: linear magnitudes to 8 significant digits (small ones keep
// their precision), dB to at least 5 decimals, degrees to 5 decimals, real and imaginary parts to
// 7 significant digits; trailing "#" places are dropped when zero, so round values stay short.
constexpr const char* kExpMag = "0.00#####E-#";
constexpr const char* kFixedDb = "#0.00#####";
constexpr const char* kPhase = "##0.00###";
constexpr const char* kRealImag = "0.000000E-00";
constexpr const char* kFreqMHz = "###0.0000##";

const char* MagPattern(const MeasWriteSpec& s, int k) {
    if (s.touchstone || s.form != ValueForm::LogMagPhase) return kExpMag;
    if (s.library) return kFixedDb;
    return k == 0 || k == 3 ? kFixedDb : kExpMag;
}

// The argument in degrees, above -180 up to 180, in double precision: PhaseDeg's floor on the real
// part and its single precision would move the angle of small values by more than the file keeps.
double FilePhaseDeg(cdouble v) {
    const double a = std::atan2(v.imag(), v.real()) * (180 / std::numbers::pi);
    return a == -180 ? 180 : a;
}

} // namespace

std::string TouchstoneHeader(const MeasWriteSpec& s, const QDateTime& when) {
    const double mm = s.uncorrected ? 0.0
                      : s.library   ? static_cast<double>(s.RefPlaneLen) * 1000
                                    : static_cast<double>(s.RefPlaneLen) * 1000 /
                                        std::sqrt(s.EffEr > 0 ? static_cast<double>(s.EffEr) : 1.0);
    std::string h = "! " + s.comment + "  " + DateText(when.date()) + "  " + ShortTimeText(when.time()) + "\r\n";
    h += "! Ref Plane: " + Format(mm, "###0.000") + " mm\r\n";
    if (s.library)
        h += "# MHZ S MA R 50\r\n";
    else
        h += "# MHZ S MA R " + StrNum(LeadingNumber(Format(s.SysZo, "##0"))) + "\r\n";
    h += "!\r\n";
    return h;
}

void AppendDataLine(std::string& out, const MeasWriteSpec& s, int p, const std::array<cdouble, 4>& v) {
    const Profile prof = s.library ? Profile::Library : Profile::Program;
    const double mhz = (s.StartFreq + (p - 1) * s.StepFreq) / 1e6;
    PrintRecord r;
    if (s.touchstone) r.Text(Format(mhz, kFreqMHz));
    else r.Num(mhz);
    for (int k = 0; k < 4; ++k) {
        if (!s.params[k]) continue;
        std::string a, b;
        if (!s.touchstone && s.form == ValueForm::RealImag) {
            a = Format(v[k].real(), kRealImag);
            b = Format(v[k].imag(), kRealImag);
        } else {
            const double mag = !s.touchstone && s.form == ValueForm::LogMagPhase ? MagdB(v[k], prof) : CMag(v[k]);
            a = Format(mag, MagPattern(s, k));
            b = Format(FilePhaseDeg(v[k]), kPhase);
        }
        r.Zone().Text(a).Zone().Text(b);
    }
    r.Zone().Text(" ");
    out += r.Line();
}

} // namespace tam
