/*
 * Converts Touchstone data in both directions. Reading skips everything before the option line,
 * takes the frequency unit, the value format and the reference resistance from it, and then reads
 * data rows until a frequency falls or the text ends. Each TouchstoneOptions flag tightens or
 * loosens a particular check. ConvertRows then turns every pair into real and imaginary parts and
 * may renormalise the four parameters to another impedance. SplineClash reports rows that a
 * single-precision spline could not tell apart. Writing builds a header of comment,
 * reference-plane length and option line, then one formatted line per point with the ticked
 * parameters in S11, S21, S12, S22 order.
 */
#include "measfiles/core/touchstone.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/complex_math.h"
#include "model/textfmt.h"
#include "model/twoport.h"
#include "platform/text_file.h"

namespace tam {

// ---- Pair conversions ----

cdouble MagAngToRI(double m, double theta) {
    // Pi to eight digits. The angle is folded into 0 to 90 degrees and the signs are set by
    // quadrant: at theta = 120, a = 60 degrees, so re = -0.5m and im = 0.866m.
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
    // Only the imaginary part is rounded to single precision; the real part keeps double
    // precision.
    return {re, static_cast<double>(static_cast<float>(im))};
}

// The dB value becomes a linear magnitude first; for example, 20 dB gives 10.
cdouble DbAngToRI(double d, double theta) { return MagAngToRI(std::pow(10.0, d / 20), theta); }

// An RI pair, and any format not listed, is already real and imaginary and passes through
// unchanged.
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

constexpr double kSingleMax = std::numeric_limits<float>::max();

// Fields of a line split on runs of blanks and TABs, up to a "!" comment.
void SplitFields(std::string_view line, std::vector<std::string_view>& out) {
    // Everything from the first "!" on is a comment and is dropped before splitting.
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

// A piece's leading number; nothing when its magnitude is beyond the double range.
std::optional<double> PieceNumber(std::string_view piece) {
    const double v = LeadingNumber(piece);
    // A magnitude equal to the largest double is taken as an overflowed number and rejected.
    if (std::fabs(v) == std::numeric_limits<double>::max()) return std::nullopt;
    return v;
}

std::string AtLine(int line, const std::string& what) { return "Line " + std::to_string(line) + ": " + what; }

// The option line scanned from its second character; blanks alone separate its words. False when
// the frequency unit is not followed by a blank and that must be so.
bool ParseOptionLine(std::string_view line, TouchstoneData& d, bool unitNeedsBlank) {
    // Scanning starts at 1 to pass the "#". Only spaces separate words here, so a TAB stays inside
    // a word.
    size_t i = 1;
    auto skipBlanks = [&] {
        while (i < line.size() && line[i] == ' ') ++i;
    };
    auto word = [&] {
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        return line.substr(start, i - start);
    };
    // Skips forward to the given letter in either case, steps past it, then skips blanks, so "S"
    // and "R" can be reached even when other words come before them.
    auto passLetter = [&](char upper) {
        const char lower = static_cast<char>(upper - 'A' + 'a');
        while (i < line.size() && line[i] != upper && line[i] != lower) ++i;
        if (i < line.size()) ++i;
        skipBlanks();
    };
    skipBlanks();
    const std::string unit = AsciiUpper(word());
    // A unit not listed means Hz, with a multiplier of 1.
    d.FreqMultiplier = unit == "GHZ" ? 1e9 : unit == "MHZ" ? 1e6 : unit == "KHZ" ? 1e3 : 1;
    // A unit word that runs to the end of the line, as in "# GHZ", fails when a blank must follow
    // it.
    if (unitNeedsBlank && i >= line.size()) return false;
    passLetter('S');
    const std::string format = AsciiUpper(word());
    // Any format other than MA or DB is read as RI.
    d.Format = format == "MA" ? TouchstoneFormat::MA : format == "DB" ? TouchstoneFormat::DB : TouchstoneFormat::RI;
    passLetter('R');
    d.R = LeadingNumber(word());
    return true;
}

bool CountAllowed(int n) { return n == 2 || n == 4 || n == 6 || n == 8; }

void ConvertRows(TouchstoneData& d, const TouchstoneOptions& o) {
    if (!o.ConvertPair) return;
    // Up to four pairs are converted; a row with an odd count leaves its last value as read.
    const int pairs = std::min(d.ValueCount, 8) / 2;
    // Renormalisation needs a positive file resistance within the allowed range that differs from
    // the target, and a count of 2, 4, 6 or 8.
    const bool renorm = o.RenormaliseTo > 0 && d.R > 0 && d.R != o.RenormaliseTo && d.R >= o.RenormaliseMinR &&
                        d.R <= o.RenormaliseMaxR && CountAllowed(d.ValueCount);
    for (auto& row : d.Values) {
        // Parameters the row lacks hold 1e-6 so that RenormaliseS always gets four values; only
        // the first pairs are written back.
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
    // A UTF-8 byte-order mark, as some editors save, is no part of the first line.
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    ItemReader in{std::string(content)};
    // A MaxLines of 0 or less sets no line limit.
    auto tooLong = [&] { return o.MaxLines > 0 && in.LineNumber() > o.MaxLines; };
    const std::string tooManyLines = "more than " + std::to_string(o.MaxLines) + " lines";
    // Everything before the first line whose first item begins with "#" is passed over. Only a
    // line's first item is looked at: a "#" after a comma inside a "!" comment (ours carry the
    // user's own text) would otherwise be taken for the option line, and a commented-out option
    // line with it.
    bool haveOptions = false;
    while (!in.AtEnd()) {
        if (tooLong()) return fail(tooManyLines);
        const int lineNo = in.LineNumber();
        const std::string item = in.ReadText();
        if (item.empty() || item[0] != '#') {
            // When the first item was read but the line has more on it, the rest is consumed so
            // that the next item comes from a new line.
            if (in.LineNumber() == lineNo && !in.AtEnd()) in.ReadLine(); // the rest of the line
            continue;
        }
        if (!ParseOptionLine(item, d, o.UnitNeedsBlank))
            return fail(AtLine(lineNo, "the frequency unit of the option line is not followed by a blank"));
        haveOptions = true;
        break;
    }
    if (!haveOptions) return fail("no option line (an item beginning with \"#\")");
    std::vector<std::string_view> fields;
    while (!in.AtEnd()) {
        if (tooLong()) return fail(tooManyLines);
        const int lineNo = in.LineNumber();
        const std::string line = in.ReadLine();
        // Under the embedding rules, a line that starts with a blank or TAB is passed over as a
        // whole.
        if (o.EmbeddingRules && !line.empty() && IsBlank(line[0])) continue;
        SplitFields(line, fields);
        if (fields.empty()) continue;
        const auto f0 = PieceNumber(fields[0]);
        double f = f0 ? *f0 * d.FreqMultiplier : 0;
        if (!f0 || !std::isfinite(f) || (o.EmbeddingRules && std::fabs(f) > kSingleMax))
            return fail(AtLine(lineNo, "the frequency is out of range"));
        // Embedding rules store the frequency in single precision, after the range check against
        // the float maximum.
        if (o.EmbeddingRules) f = static_cast<float>(f);
        int count = static_cast<int>(fields.size()) - 1;
        if ((o.StrictRows || o.EmbeddingRules) && count > 8)
            return fail(AtLine(lineNo, std::to_string(count) + " values; a row holds 2, 4, 6 or 8"));
        count = std::min(count, 8); // values past the eighth are not read
        if (!d.Freq.empty()) {
            // Stops reading without error: rows after a falling frequency are ignored, and the
            // rows kept so far are the result. An equal frequency is allowed unless StrictRows is
            // set.
            if (f < d.Freq.back()) break; // a falling frequency starts the noise block
            if (o.StrictRows && f == d.Freq.back()) {
                // A two-port's noise block (four values a row) may also start at the last row's frequency.
                if (d.ValueCount == 8 && count == 4) break;
                return fail(AtLine(lineNo, "the frequency repeats the previous row's"));
            }
        }
        if (o.StrictRows) {
            if (!CountAllowed(count))
                return fail(AtLine(lineNo, std::to_string(count) + " values; a row holds 2, 4, 6 or 8"));
            if (!d.Freq.empty() && count != d.ValueCount)
                return fail(AtLine(lineNo, std::to_string(count) + " values where the rows before hold " +
                                               std::to_string(d.ValueCount)));
        }
        if (o.RequiredValueCount != 0 && count != o.RequiredValueCount)
            return fail(AtLine(lineNo, std::to_string(count) + " values; " + std::to_string(o.RequiredValueCount) +
                                           " are needed"));
        // A row past MaxRows fails the whole read rather than being dropped.
        if (d.Rows() >= o.MaxRows) return fail(AtLine(lineNo, "more than " + std::to_string(o.MaxRows) + " rows"));
        // Values that a short row does not supply stay 0.
        std::array<double, 8> row{};
        for (int i = 0; i < count; ++i) {
            const auto v = PieceNumber(fields[i + 1]);
            if (!v || (o.EmbeddingRules && std::fabs(*v) > kSingleMax))
                return fail(AtLine(lineNo, "\"" + std::string(fields[i + 1]) + "\" is out of range"));
            row[i] = o.EmbeddingRules ? static_cast<float>(*v) : *v;
        }
        // ValueCount ends as the last row's count; without StrictRows, the earlier rows may differ
        // from it.
        d.ValueCount = count;
        d.Freq.push_back(f);
        d.Values.push_back(row);
    }
    if (o.EmbeddingRules && d.Rows() > 0 && !CountAllowed(d.ValueCount))
        return fail(std::to_string(d.ValueCount) + " values in the last row; a row holds 2, 4, 6 or 8");
    if (d.Rows() < o.MinRows)
        return fail(std::to_string(d.Rows()) + " data rows; at least " + std::to_string(o.MinRows) + " are needed");
    // Conversion runs only after every row has been read and every count check has passed.
    ConvertRows(d, o);
    for (auto& row : d.Values)
        for (double& v : row) {
            // Single precision can turn a large finite value into infinity, which the next check
            // then rejects.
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

// Compares neighbouring frequencies after rounding to float and names the rows counting from 1. If
// freq[1] rounds to freq[0], i = 1 gives "Rows 1 and 2". A falling pair is also reported.
std::string SplineClash(const std::vector<double>& freq) {
    for (size_t i = 1; i < freq.size(); ++i) {
        if (static_cast<float>(freq[i]) > static_cast<float>(freq[i - 1])) continue;
        return "Rows " + std::to_string(i) + " and " + std::to_string(i + 1) +
               " lie at one frequency in single precision";
    }
    return "";
}

// Shows a fixed message box when there is a clash and returns the detailed text to the caller.
std::string SplineRowsClash(const std::vector<double>& freq, Dialogs& dialogs) {
    std::string clash = SplineClash(freq);
    if (!clash.empty())
        dialogs.MsgBox("Cubic Spline data error", MsgButtons::OK, MsgIcon::Exclamation, "Load Measurements");
    return clash;
}

// ---- Writing ----

namespace {

constexpr const char* kFixedMag = "#0.00###";
constexpr const char* kExpMag = "0.00#E-#";
constexpr const char* kPhase = "##0.00";
constexpr const char* kRealImag = "0.0000E-00";
constexpr const char* kFreqMHz = "###0.0000";

// The magnitude's pattern (linear or dB) of parameter k: fixed decimals for the reflections,
// exponent form for the transmissions; the library writes fixed decimals for all four, S12 one
// place shorter in dB.
const char* MagPattern(const MeasWriteSpec& s, int k) {
    // In the library, only the dB form outside Touchstone gives S12 the shorter pattern; every
    // other case uses fixed decimals.
    if (s.library) return !s.touchstone && s.form == ValueForm::LogMagPhase && k == 2 ? "#0.00##" : kFixedMag;
    return k == 0 || k == 3 ? kFixedMag : kExpMag;
}

} // namespace

std::string TouchstoneHeader(const MeasWriteSpec& s, const QDateTime& when) {
    // The plane is 0 mm for uncorrected data; the library writes the length times 1000, and
    // otherwise it is also divided by sqrt(EffEr), with an EffEr of 0 or less taken as 1. For
    // example, a length of 0.01 with EffEr 4 gives 10 / 2 = 5 mm.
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
    // p counts from 1, so point 1 lies at StartFreq; the frequency is written in MHz to match the
    // option line.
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
            // Only the log-magnitude form outside Touchstone writes dB; Touchstone files are
            // always linear magnitude with phase.
            const double mag = !s.touchstone && s.form == ValueForm::LogMagPhase ? MagdB(v[k], prof) : CMag(v[k]);
            a = Format(mag, MagPattern(s, k));
            b = Format(PhaseDeg(v[k], prof), kPhase);
        }
        r.Zone().Text(a).Zone().Text(b);
    }
    // Each line ends with one more zone holding a blank.
    r.Zone().Text(" ");
    out += r.Line();
}

} // namespace tam
