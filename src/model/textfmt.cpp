/*
 * Turns numbers into text and back without the locale, for the program's files and boxes; it also
 * holds locale date and time text, ASCII case helpers and a comma-separated item reader. Writing
 * goes from ToDigits (a fast scaled path, else std::to_chars) either to the general text used by
 * NumText, StrNum and WriteRecord, or to a Decimal rounded and laid out by a parsed digit pattern
 * (Format). Reading goes through PlainNumber's direct conversion or ScanNumber, which builds a
 * clean text for std::from_chars and sorts out-of-range results. ItemReader keeps a position and a
 * line count; each Read call consumes one item and its delimiter, in file order.
 */
#include "model/textfmt.h"

#include <algorithm>

#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>

#include <QDateTime>
#include <QLocale>

namespace tam {

namespace {

// A finite value as decimal digits: sign, significant digits without leading or trailing
// zeros (empty for zero), and the power of ten of the first digit.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exp10 = 0;
};

// The digits and decimal exponent of a "d.ddde[+-]xx" text.
int SplitScientific(std::string_view s, char* digits, int& count) {
    // Copies the mantissa digits without the point; "1.250e-03" gives digits 1250, count 4 and the
    // return value -3. The loop relies on an 'e' being present, which scientific to_chars output
    // always has.
    size_t i = 0;
    int n = 0;
    for (; s[i] != 'e'; ++i)
        if (s[i] != '.') digits[n++] = s[i];
    count = n;
    const bool negative = s[++i] == '-';
    if (s[i] == '-' || s[i] == '+') ++i;
    int exponent = 0;
    for (; i < s.size(); ++i) exponent = exponent * 10 + (s[i] - '0');
    return negative ? -exponent : exponent;
}

// Powers of ten up to 1e27, exact in extended precision (5^27 < 2^63).
constexpr int kMaxScale = 27;
// Built at compile time; each entry is exact, so scaling by it adds only the multiplication's own
// rounding.
constexpr auto kPow10L = [] {
    std::array<long double, kMaxScale + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= kMaxScale; ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// The first `significant` digits of a positive normal value, correctly rounded, from one
// multiplication in extended precision: its error (under 2^-64 relative) leaves the rounding
// certain unless the scaled value lies within a thousandth of a half. False when the value or
// that case needs the exact conversion.
bool ScaledDigits(double mag, int significant, char* digits, int& count, int& exponent) {
    if constexpr (std::numeric_limits<long double>::digits < 64) return false;
    if (significant > 15 || !(mag >= 1e-13 && mag < 1e41)) return false;
    // low is 10^(significant - 1), the smallest whole number with that many digits.
    const auto low = static_cast<uint64_t>(kPow10L[significant - 1]);
    // ilogb gives the binary exponent, and multiplying by log10(2) estimates the decimal one. For
    // mag = 1000, ilogb is 9 and the estimate is 2, so the first attempt scales to 10^significant,
    // is rejected, and the second uses 3.
    int e10 = static_cast<int>(std::floor(std::ilogb(mag) * 0.30102999566398120)); // exact or one less
    for (int attempt = 0; attempt < 2; ++attempt, ++e10) {
        const int k = significant - 1 - e10;
        if (k > kMaxScale || k < -kMaxScale) return false;
        const long double scaled = k >= 0 ? mag * kPow10L[k] : mag / kPow10L[-k];
        if (scaled >= kPow10L[significant]) continue;
        // Nearest whole number by the 2^63 addition (scaled < 1e15), kept off the slow x87
        // conversions; it is exact in a double.
        const long double nearest = (scaled + 0x1p63L) - 0x1p63L;
        // Within a thousandth of a half, the extended-precision error could flip the rounding, so
        // the exact conversion decides.
        if (std::fabs(std::fabs(scaled - nearest) - 0.5L) < 1e-3L) return false;
        uint64_t n = static_cast<uint64_t>(static_cast<double>(nearest));
        exponent = e10;
        // Rounding up can reach 10^significant. With 3 digits, 9.996 scales to 999.6 and rounds to
        // 1000, which is stored as 100 with the exponent raised to 1.
        if (n == low * 10) {
            n = low;
            ++exponent;
        }
        // The digits may end in zeros; ToDigits strips them.
        count = static_cast<int>(std::to_chars(digits, digits + 32, n).ptr - digits);
        return true;
    }
    return false;
}

// A finite value's significant digits in place (the general text of every written number).
struct Digits {
    bool negative = false;
    char d[32];
    int count = 0; // without trailing zeros; 0 for zero
    int exp10 = 0;
    // For 12.5 (digits "125", exp10 1), At(1) is '1', At(-1) is '5' and At(2) is '0'.
    char At(int power) const { // the digit of the given power of ten, '0' beyond the digits
        const int i = exp10 - power;
        return (i >= 0 && i < count) ? d[i] : '0';
    }
};

// Correctly rounded to `significant` digits; locale-independent.
Digits ToDigits(double value, int significant) {
    Digits r;
    r.negative = std::signbit(value);
    const double mag = std::fabs(value);
    // Zero keeps its sign bit but has no digits; the writers print '-' only when digits exist, so
    // -0 is written as 0.
    if (mag == 0) return r;
    if (!ScaledDigits(mag, significant, r.d, r.count, r.exp10)) {
        char buf[64];
        // Fallback: to_chars with significant - 1 fraction digits gives the correctly rounded
        // digits, split out of the scientific text.
        const auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, significant - 1);
        r.exp10 = SplitScientific(std::string_view(buf, res.ptr - buf), r.d, r.count);
    }
    while (r.count > 0 && r.d[r.count - 1] == '0') --r.count;
    return r;
}

Decimal ToDecimal(double value, int significant) {
    const Digits r = ToDigits(value, significant);
    Decimal d;
    d.negative = r.negative;
    d.digits.assign(r.d, r.count);
    d.exp10 = r.exp10;
    return d;
}

// Rounds half away from zero so that no digit lies below the power -fractionDigits.
void RoundAt(Decimal& d, int fractionDigits) {
    // keep counts the digits above the power -fractionDigits - 1. For 0.0995 (digits "995", exp10
    // -2) and 2 decimals, keep is 1. The next digit, 9, rounds up, the carry runs past the first
    // digit, and a new '1' is inserted at exp10 -1, giving 0.1.
    const long keep = static_cast<long>(d.exp10) + fractionDigits + 1; // digits that stay
    if (keep >= static_cast<long>(d.digits.size())) return;
    // keep < 0: the first digit lies below the rounding digit, so the value rounds to zero (no
    // digits). keep = 0 still rounds: 0.006 at 2 decimals becomes 0.01.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        long i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exp10;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

char DigitAt(const Decimal& d, int power) {
    const long i = static_cast<long>(d.exp10) - power;
    return (i >= 0 && i < static_cast<long>(d.digits.size())) ? d.digits[i] : '0';
}

struct Pattern {
    int intPlaces = 0;   // "#" and "0" before the point
    int intZeros = 0;    // "0" before the point: minimum integer digits
    bool point = false;  // the pattern shows a decimal point
    int fracPlaces = 0;  // placeholders after the point: the last place shown
    int fracMinimum = 0; // places up to the last "0" after the point: always shown
    bool exponent = false;
    bool exponentPlus = false; // "E+": sign always shown
    char exponentLetter = 'E';
    int exponentDigits = 0;
    std::string prefix, suffix; // literal characters around the number ("*0.00")
};

// Characters with a meaning of their own in digit patterns that this grammar does not offer
// (grouping, percent, sections, escapes, quotes) are refused rather than shown as literals.
bool IsLiteral(char c) { return std::string_view("#0.,;%Ee\\\"").find(c) == std::string_view::npos; }

// The accepted grammar is: literal prefix, integer placeholders, an optional point with fraction
// placeholders, an optional exponent (E or e, then + or -, then placeholders), and a literal
// suffix. For example, "0.00E+00" gives 1 integer place with 1 zero, 2 fraction places with a
// minimum of 2, a forced exponent sign and 2 exponent digits. Anything else throws
// std::invalid_argument.
Pattern ParsePattern(std::string_view p) {
    Pattern pat;
    size_t i = 0;
    auto bad = [&] { throw std::invalid_argument("unsupported number format \"" + std::string(p) + "\""); };
    while (i < p.size() && IsLiteral(p[i])) pat.prefix += p[i++];
    for (; i < p.size() && (p[i] == '#' || p[i] == '0'); ++i) {
        ++pat.intPlaces;
        if (p[i] == '0') ++pat.intZeros;
    }
    if (i < p.size() && p[i] == '.') {
        pat.point = true;
        for (++i; i < p.size() && (p[i] == '#' || p[i] == '0'); ++i) {
            ++pat.fracPlaces;
            // The minimum runs to the last '0', so "0.0#0#" always shows three fraction places.
            if (p[i] == '0') pat.fracMinimum = pat.fracPlaces;
        }
    }
    if (i < p.size() && (p[i] == 'E' || p[i] == 'e')) {
        if (i + 1 >= p.size() || (p[i + 1] != '+' && p[i + 1] != '-')) bad();
        pat.exponent = true;
        pat.exponentLetter = p[i];
        pat.exponentPlus = p[i + 1] == '+';
        for (i += 2; i < p.size() && (p[i] == '#' || p[i] == '0'); ++i) ++pat.exponentDigits;
        if (pat.exponentDigits == 0) bad();
    }
    while (i < p.size() && IsLiteral(p[i])) pat.suffix += p[i++];
    // Leftover characters, or a pattern with no digit placeholder, are refused.
    if (i != p.size() || (pat.intPlaces == 0 && pat.fracPlaces == 0)) bad();
    return pat;
}

std::string FormatDecimal(Decimal d, const Pattern& pat) {
    int exponent = 0;
    if (pat.exponent && !d.digits.empty()) {
        // Shift so that the mantissa has exactly intPlaces integer digits.
        const int firstPower = pat.intPlaces - 1;
        exponent = d.exp10 - firstPower;
        d.exp10 = firstPower;
        RoundAt(d, pat.fracPlaces);
        // For example, 9.996 rounded to two places gives exp10 1 and digits "1"; resetting exp10
        // and raising the exponent yields "1.00E+01".
        if (d.exp10 > firstPower) { // 9.99 became 10.0: one more in the exponent
            d.exp10 = firstPower;
            ++exponent;
        }
    } else {
        RoundAt(d, pat.fracPlaces);
    }
    std::string out;
    if (d.negative && !d.digits.empty()) out += '-'; // the sign stands before a literal prefix
    out += pat.prefix;
    std::string whole;
    // A value below 1 has no integer digits here; intZeros supplies them, so "0.##" writes 0.5 as
    // "0.5" and "#.##" writes it as ".5".
    for (int power = d.exp10; power >= 0; --power) whole += DigitAt(d, power);
    // After rounding to zero, exp10 can still be positive, so the loop above would have produced
    // zeros; clearing leaves only intZeros to pad.
    if (d.digits.empty()) whole.clear();
    if (static_cast<int>(whole.size()) < pat.intZeros) whole.insert(0, pat.intZeros - whole.size(), '0');
    out += whole;
    if (pat.point) {
        out += '.';
        std::string frac;
        for (int k = 1; k <= pat.fracPlaces; ++k) frac += DigitAt(d, -k);
        while (static_cast<int>(frac.size()) > pat.fracMinimum && frac.back() == '0') frac.pop_back();
        out += frac;
    }
    if (pat.exponent) {
        out += pat.exponentLetter;
        if (exponent < 0)
            out += '-';
        else if (pat.exponentPlus)
            out += '+';
        // The exponent is padded with leading zeros to the placeholder count.
        std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
        if (static_cast<int>(digits.size()) < pat.exponentDigits)
            digits.insert(0, pat.exponentDigits - digits.size(), '0');
        out += digits;
    }
    return out + pat.suffix;
}

std::string NonFinite(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Inf" : "Inf";
}

// The pattern is parsed before the finiteness test, so a bad pattern throws even for NaN or
// infinity.
std::string FormatWith(double value, int significant, std::string_view pattern) {
    const Pattern pat = ParsePattern(pattern);
    if (!std::isfinite(value)) return NonFinite(value);
    return FormatDecimal(ToDecimal(value, significant), pat);
}

// The general text of a value; `leadingZero` false gives the sign-place form without the zero.
// Appends the general text of a value to `out` (written in place: the file writers format
// millions of numbers).
void AppendGeneralText(std::string& out, double value, int significant, bool signPlace) {
    if (!std::isfinite(value)) {
        // In the sign-place form, NaN and +Inf get a leading blank like other non-negative values.
        if (signPlace && !(value < 0)) out += ' ';
        out += NonFinite(value);
        return;
    }
    const Digits d = ToDigits(value, significant);
    char buf[48]; // sign, 15 digits, point, 4 leading zeros or an exponent
    char* p = buf;
    if (d.negative && d.count > 0)
        *p++ = '-';
    else if (signPlace)
        *p++ = ' ';
    const int e = d.exp10;
    const int n = d.count;
    const char* digits = d.d;
    if (n == 0) {
        *p++ = '0';
    } else if (e < -4 || e >= significant) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            for (int i = 1; i < n; ++i) *p++ = digits[i];
        }
        *p++ = 'E';
        *p++ = e < 0 ? '-' : '+';
        const int ae = e < 0 ? -e : e;
        // The exponent always has at least two digits: E+07, not E+7.
        if (ae < 10) *p++ = '0';
        p = std::to_chars(p, buf + sizeof buf, ae).ptr;
    } else if (e >= 0) {
        // At supplies zeros for integer places past the digits, so 1200 (digits "12", exp10 3)
        // writes "1200".
        for (int power = e; power >= 0; --power) *p++ = d.At(power);
        if (n > e + 1) {
            *p++ = '.';
            for (int i = e + 1; i < n; ++i) *p++ = digits[i];
        }
    } else {
        // The sign-place form drops the leading zero: 0.25 becomes " .25" and -0.25 becomes
        // "-.25".
        if (!signPlace) *p++ = '0';
        *p++ = '.';
        // The zeros between the point and the first digit: for exp10 -3 there are two, as in
        // 0.00125.
        for (int i = 0; i < -e - 1; ++i) *p++ = '0';
        for (int i = 0; i < n; ++i) *p++ = digits[i];
    }
    out.append(buf, p);
}

std::string GeneralText(double value, int significant, bool signPlace) {
    std::string out;
    AppendGeneralText(out, value, significant, signPlace);
    return out;
}

// Scanner for decimal numbers: [sign] digits [. digits] [E|D [sign] digits].
struct Scan {
    bool found = false;     // a mantissa with at least one digit
    bool overflow = false;  // beyond the double range
    double value = 0;
    size_t end = 0;         // position after the last character taken
};

// The number is rebuilt in a clean text of digits, point and "e" exponent for from_chars. D or d
// also marks the exponent. With skipInnerBlanks, blanks and tabs may sit between any of the parts,
// so "- 1 . 5 E 3" reads as -1500.
Scan ScanNumber(std::string_view t, size_t pos, bool skipInnerBlanks) {
    auto skip = [&] {
        if (skipInnerBlanks)
            while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) ++pos;
    };
    auto isDigit = [&] { return pos < t.size() && t[pos] >= '0' && t[pos] <= '9'; };
    Scan s;
    std::string clean;
    bool negative = false;
    skip();
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
        negative = t[pos] == '-';
        ++pos;
        skip();
    }
    int mantissaDigits = 0;
    while (isDigit()) {
        clean += t[pos++];
        ++mantissaDigits;
        skip();
    }
    if (pos < t.size() && t[pos] == '.') {
        clean += '.';
        ++pos;
        skip();
        while (isDigit()) {
            clean += t[pos++];
            ++mantissaDigits;
            skip();
        }
    }
    // A lone sign or point is no number: found stays false and the value is 0.
    if (mantissaDigits == 0) return s;
    s.found = true;
    // end first stops after the mantissa; an exponent letter without digits is left unread, so
    // "2E" ends before the E.
    s.end = pos;
    long exponentSign = 1;
    std::string exponentDigits;
    if (pos < t.size() && (t[pos] == 'E' || t[pos] == 'e' || t[pos] == 'D' || t[pos] == 'd')) {
        size_t p = pos + 1;
        auto skipAt = [&] {
            if (skipInnerBlanks)
                while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
        };
        skipAt();
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) {
            exponentSign = t[p] == '-' ? -1 : 1;
            ++p;
            skipAt();
        }
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
            exponentDigits += t[p++];
            skipAt();
        }
        if (!exponentDigits.empty()) {
            clean += exponentSign < 0 ? "e-" : "e";
            clean += exponentDigits;
            s.end = p;
        }
    }
    double v = 0;
    const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small: the power of ten of the first significant digit decides, since
        // the mantissa alone may be out of range too (a 1 followed by 400 zeros).
        const std::string mantissaText = clean.substr(0, clean.find('e'));
        // The point position, or the mantissa's length when it has no point, gives the power of
        // each digit.
        const size_t point = std::min(mantissaText.find('.'), mantissaText.size());
        const size_t first = mantissaText.find_first_of("123456789");
        if (first == std::string::npos) {
            v = 0;
        } else {
            // This is the power of ten of the first nonzero digit: "0.0012" gives -3 and "123.0"
            // gives 2; the exponent is then added.
            long power = first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
            long exponent = 0;
            // Capped at 100000, so a long run of exponent digits cannot overflow the sum.
            for (char c : exponentDigits) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
            power += exponentSign * exponent;
            // An out-of-range result whose first digit lies above 10^0 overflowed and is reported
            // with DBL_MAX; otherwise it underflowed and reads as 0.
            if (power > 0) {
                s.overflow = true;
                v = DBL_MAX;
            } else {
                v = 0;
            }
        }
    }
    s.value = negative ? -v : v;
    return s;
}

std::string_view Trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

} // namespace

// 15 significant digits for double and 7 for float, in Format as in the general text below.
std::string Format(double value, std::string_view pattern) { return FormatWith(value, 15, pattern); }
std::string Format(float value, std::string_view pattern) { return FormatWith(value, 7, pattern); }

std::string NumText(double value) { return GeneralText(value, 15, false); }
std::string NumText(float value) { return GeneralText(value, 7, false); }
// StrNum keeps a blank where a minus sign would stand and omits the zero before a leading point.
std::string StrNum(double value) { return GeneralText(value, 15, true); }
std::string StrNum(float value) { return GeneralText(value, 7, true); }

// ---- Letter case ----

namespace {
char AsciiUpperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLowerOf(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace

// Only ASCII letters change; every other byte, including UTF-8 sequences, is copied unchanged.
std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpperOf(c);
    return out;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLowerOf(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpperOf(a[i]) != AsciiUpperOf(b[i])) return false;
    return true;
}

// ---- Dates and times ----

std::string DateText(const QDate& date) {
    // A default-constructed QLocale follows the application's default locale.
    const QLocale l;
    return l.toString(date, l.dateFormat(QLocale::ShortFormat)).toStdString();
}

std::string TimeText(const QTime& time) {
    const QLocale l;
    // The long form carries a time-zone token "t" that a time of day does not show.
    QString f;
    bool quoted = false;
    // Apostrophes toggle quoted literal text, and a 't' inside quotes is kept. simplified() then
    // removes the blank left behind, as in a format that ends in " t".
    for (const QChar c : l.timeFormat(QLocale::LongFormat)) {
        if (c == u'\'') quoted = !quoted;
        if (quoted || c != u't') f += c;
    }
    return l.toString(time, f.simplified()).toStdString();
}

std::string DateTimeText(const QDateTime& when) { return DateText(when.date()) + " " + TimeText(when.time()); }

std::string ShortTimeText(const QTime& time) {
    const QLocale l;
    return l.toString(time, l.timeFormat(QLocale::ShortFormat)).toStdString();
}

// ---- Print and write records ----

PrintRecord& PrintRecord::Text(std::string_view text) {
    body_ += text;
    return *this;
}

PrintRecord& PrintRecord::Zone() {
    // Columns are 1-based. zoneStart is the first column of the zone after the current one, so the
    // text always moves on: an empty body moves to column kZoneWidth + 1.
    const size_t next = body_.size() + 1; // column of the next character
    const size_t zoneStart = 1 + kZoneWidth * ((next - 1) / kZoneWidth + 1);
    body_.append(zoneStart - next, ' ');
    return *this;
}

PrintRecord& PrintRecord::Column(int column) {
    // Pads up to the given 1-based column; a column already passed leaves the body unchanged.
    if (column > static_cast<int>(body_.size()) + 1) body_.append(column - 1 - body_.size(), ' ');
    return *this;
}

WriteRecord& WriteRecord::Str(std::string_view text) {
    std::string quoted;
    // The text is put between quotes as it stands; Quotable is the helper that turns embedded
    // quotes into apostrophes.
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return Item(quoted);
}

WriteRecord& WriteRecord::Item(std::string_view text) {
    Separate();
    body_ += text;
    return *this;
}

void WriteRecord::Separate() {
    // Every item but the first in a line is preceded by a comma; AppendLine resets first_.
    if (!first_) body_ += ',';
    first_ = false;
}

WriteRecord& WriteRecord::Num(double value) {
    Separate();
    // Appended straight into the body, without a temporary string for each number.
    AppendGeneralText(body_, value, 15, false);
    return *this;
}

WriteRecord& WriteRecord::Num(float value) {
    Separate();
    AppendGeneralText(body_, value, 7, false);
    return *this;
}

void WriteRecord::AppendLine(std::string& out) {
    out += body_;
    // Lines end in CR LF, and the record is emptied for the next line.
    out += "\r\n";
    body_.clear();
    first_ = true;
}

// ---- Reading numbers ----

double LeadingNumber(std::string_view text) {
    const Scan s = ScanNumber(text, 0, true);
    // Reads the leading number, with inner blanks allowed, and ignores what follows: "12abc" gives
    // 12, and text with no number gives 0.
    return s.found ? s.value : 0.0;
}

std::optional<double> ParseNumber(std::string_view text, bool* overflow) {
    const std::string_view t = Trim(text);
    const Scan s = ScanNumber(t, 0, false);
    // Overflow is flagged only when the whole trimmed text was a single number too large for a
    // double.
    if (overflow) *overflow = s.found && s.overflow && s.end == t.size();
    // Unlike LeadingNumber, trailing characters or an overflow give nothing.
    if (!s.found || s.overflow || s.end != t.size()) return std::nullopt;
    return s.value;
}

std::string TypedNumberText(std::string_view text) {
    std::string t(text);
    // Every comma becomes a point, so "1,5" reads as 1.5.
    std::replace(t.begin(), t.end(), ',', '.');
    return t;
}

double BoxValue(std::string_view text) { return LeadingNumber(TypedNumberText(text)); }

std::optional<double> ParseBoxNumber(std::string_view text) { return ParseNumber(TypedNumberText(text)); }

char NumberKeyChar(int key) {
    // 0 means the key is refused; a comma is turned into a point.
    if ((key >= '0' && key <= '9') || key == '-' || key == '.') return char(key);
    return key == ',' ? '.' : 0;
}

std::optional<bool> ParseFlag(std::string_view text) {
    const std::string_view t = Trim(text);
    if (EqualsNoCase(t, "True") || EqualsNoCase(t, "#TRUE#")) return true;
    if (EqualsNoCase(t, "False") || EqualsNoCase(t, "#FALSE#")) return false;
    // A number is also a flag: nonzero is true, and "0" or "0.0" is false.
    if (const auto n = ParseNumber(t)) return *n != 0;
    return std::nullopt;
}

// ---- Rounding ----

double RoundHalfEven(double value, int decimals) {
    // Zero or negative decimals round to a whole number through the one-argument RoundHalfEven.
    if (decimals <= 0) return RoundHalfEven(value);
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // When scaling overflows, the value is returned unchanged.
    if (!std::isfinite(scaled)) return value;
    return RoundHalfEven(scaled) / scale;
}

std::optional<int16_t> CInt(double value) {
    const double r = RoundHalfEven(value);
    // The test is written as a negation so that NaN also fails the range check.
    if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
    return static_cast<int16_t>(r);
}

std::optional<int32_t> CLng(double value) {
    const double r = RoundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(r);
}

// ---- Item reader ----

void ItemReader::RequireMore() {
    // Every reading method starts here, so reading past the text throws EndOfFile.
    if (AtEnd()) throw TextReadError(TextReadError::Kind::EndOfFile, "end of file reached");
}

void ItemReader::SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
}

bool ItemReader::AtLineEnd() const {
    return pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n');
}

void ItemReader::ConsumeLineEnd() {
    // CR, LF and CR LF each count as one line end.
    if (text_[pos_] == '\r') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    } else {
        ++pos_;
    }
    ++line_;
}

// Takes at most one comma or one line end after blanks, so an empty item between two commas is
// still seen.
void ItemReader::SkipDelimiter() {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ',')
        ++pos_;
    else if (AtLineEnd())
        ConsumeLineEnd();
}

std::string ItemReader::ReadText() {
    RequireMore();
    SkipBlanks();
    std::string item;
    // A quoted item runs to the closing quote or the line end; a doubled quote is not read as an
    // escaped one.
    if (pos_ < text_.size() && text_[pos_] == '"') {
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"' && !AtLineEnd()) item += text_[pos_++];
        if (pos_ < text_.size() && text_[pos_] == '"') ++pos_;
        // Whatever follows the closing quote up to the delimiter is not part of the item.
        while (pos_ < text_.size() && text_[pos_] != ',' && !AtLineEnd()) ++pos_;
    } else {
        while (pos_ < text_.size() && text_[pos_] != ',' && !AtLineEnd()) item += text_[pos_++];
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
    }
    // The delimiter is consumed; at the end of the text nothing follows.
    if (pos_ < text_.size()) {
        if (text_[pos_] == ',')
            ++pos_;
        else
            ConsumeLineEnd();
    }
    return item;
}

// Unlike ReadText, blank lines before a number are skipped. A quoted number is kept in quoted_, so
// the view returned stays valid until the next quoted read.
std::string_view ItemReader::ReadNumberToken() {
    // Line ends and blanks before a number are passed over.
    for (;;) {
        SkipBlanks();
        if (AtLineEnd())
            ConsumeLineEnd();
        else
            break;
    }
    RequireMore();
    if (text_[pos_] == '"') {
        quoted_ = ReadText();
        return quoted_;
    }
    const size_t start = pos_;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        // A bare token ends at a blank, comma or line end, and SkipDelimiter then takes one
        // delimiter.
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') break;
        ++pos_;
    }
    const std::string_view token(text_.data() + start, pos_ - start);
    SkipDelimiter();
    return token;
}

// The plain forms the writers produce ("-1.5E-05", "0.25") convert directly; anything else
// takes the general scan.
static std::optional<double> PlainNumber(std::string_view t) {
    // from_chars takes no leading '+' and fails on out-of-range values; those texts, and forms
    // with D or inner blanks, fall through to ScanNumber, which reports overflow.
    if (t.empty() || !(t[0] == '-' || t[0] == '.' || (t[0] >= '0' && t[0] <= '9'))) return std::nullopt;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e'))
            return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

double ItemReader::ReadDouble() {
    // The line is noted before reading, because skipped line ends advance line_ and the error
    // should name the line where the item began.
    const int line = line_;
    const std::string_view token = ReadNumberToken();
    if (const auto v = PlainNumber(token)) return *v;
    const std::string_view t = Trim(token);
    const Scan s = ScanNumber(t, 0, false);
    if (!s.found || s.end != t.size())
        throw TextReadError(TextReadError::Kind::TypeMismatch,
                            "type mismatch at line " + std::to_string(line) + ": \"" + std::string(token) + "\"");
    if (s.overflow)
        throw TextReadError(TextReadError::Kind::Overflow,
                            "number out of range at line " + std::to_string(line) + ": \"" + std::string(token) + "\"");
    return s.value;
}

float ItemReader::ReadSingle() {
    const int line = line_;
    const double v = ReadDouble();
    // A double beyond the float range raises Overflow instead of becoming an infinite float.
    if (std::fabs(v) > FLT_MAX)
        throw TextReadError(TextReadError::Kind::Overflow, "number out of range at line " + std::to_string(line));
    return static_cast<float>(v);
}

int16_t ItemReader::ReadInt16() {
    const int line = line_;
    // CInt rounds first, and a result outside -32768..32767 raises Overflow.
    const auto v = CInt(ReadDouble());
    if (!v) throw TextReadError(TextReadError::Kind::Overflow, "number out of range at line " + std::to_string(line));
    return *v;
}

int32_t ItemReader::ReadInt32() {
    const int line = line_;
    const auto v = CLng(ReadDouble());
    if (!v) throw TextReadError(TextReadError::Kind::Overflow, "number out of range at line " + std::to_string(line));
    return *v;
}

bool ItemReader::ReadFlag() {
    const int line = line_;
    // Read as a text item, so a flag may be bare or quoted and takes every form ParseFlag accepts.
    const std::string item = ReadText();
    const auto f = ParseFlag(item);
    if (!f)
        throw TextReadError(TextReadError::Kind::TypeMismatch,
                            "type mismatch at line " + std::to_string(line) + ": \"" + item + "\"");
    return *f;
}

std::string ItemReader::ReadLine() {
    RequireMore();
    std::string line;
    while (pos_ < text_.size() && !AtLineEnd()) line += text_[pos_++];
    if (pos_ < text_.size()) ConsumeLineEnd();
    return line;
}

std::vector<std::string> SplitAt(std::string_view text, char sep) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t next = text.find(sep, pos);
        // n separators give n + 1 parts: "a,,b" gives "a", "" and "b", and an empty text gives one
        // empty part.
        out.emplace_back(text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos) return out;
        pos = next + 1;
    }
}

std::string Quotable(std::string_view text) {
    std::string t(text);
    for (char& c : t)
        if (c == '"') c = '\'';
    return t;
}

} // namespace tam
