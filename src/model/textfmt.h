#pragma once
// Number and text formats of every file, box and read-out: digit-placeholder patterns, the plain
// number texts, print records (14-column zones), write records and the item reader that takes
// them back. Every reader and writer goes through here; no file field is formatted by hand
// elsewhere. Decimal point is always "." whatever the process locale.

#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <string_view>

#include "model/byte_pack.h"

class QDate;
class QTime;
class QDateTime;

namespace tam {

template <typename T>
concept IntegerValue = std::integral<T> && !std::same_as<T, bool>;

// ---- Digit-placeholder formats -------------------------------------------------------------
// Pattern: integer placeholders, optional "." and fraction placeholders, optional exponent
// "E-"/"E+" (or lower case) followed by exponent placeholders. "0" is a digit always shown, "#"
// a digit shown only when significant. The value is first taken to 15 significant digits (7 for
// a single), then rounded half away from zero to the pattern's last place. A pattern with "."
// always shows the point ("#0.##" gives "3." for 3). "E-" shows the exponent's sign only when
// negative, "E+" always; the exponent has at least as many digits as placeholders follow it. In
// exponent form the mantissa has as many integer digits as the pattern has integer placeholders.
// Literal characters may stand before and after the placeholders ("*0.00" gives "*1.23", and
// "-*1.23" for a negative value: the sign comes first). A result that rounds to zero carries no
// minus sign. Throws std::invalid_argument for a pattern outside this grammar (grouping, percent,
// sections: a programming error).
std::string Format(double value, std::string_view pattern);
std::string Format(float value, std::string_view pattern);
template <IntegerValue T>
std::string Format(T value, std::string_view pattern) {
    return Format(static_cast<double>(value), pattern);
}

// ---- Plain number texts --------------------------------------------------------------------
// The general number-to-text conversion: the shortest text with up to 15 significant digits (7
// for a single), no leading blank, a zero before the point of magnitudes below 1 ("0.5"),
// no point for whole values, and exponent form "1E-05", "1.5E+20" (at least two exponent
// digits) when the decimal exponent is below -4 or reaches the digit count (15 or 7).
std::string NumText(double value);
std::string NumText(float value);
template <IntegerValue T>
std::string NumText(T value) {
    return std::to_string(static_cast<long long>(value));
}

// Number with its sign place: a blank before a non-negative number, no zero before the point
// (" .5", "-.5", " 10", " 1E-05"). Used for marker numbers, box texts and inside print records.
std::string StrNum(double value);
std::string StrNum(float value);
template <IntegerValue T>
std::string StrNum(T value) {
    return value < 0 ? std::to_string(static_cast<long long>(value))
                     : " " + std::to_string(static_cast<long long>(value));
}

// A number as a print record writes it without explicit format: StrNum and a trailing blank.
template <typename T>
std::string PrintNum(T value) {
    return StrNum(value) + " ";
}

// ---- Dates and times -----------------------------------------------------------------------
// As the user's settings write them (the application's default QLocale): the short date form,
// the long time form (with seconds, without a time zone), and the general form (date, a blank,
// time) of the log, file headers and result files.
std::string DateText(const QDate& date);
std::string TimeText(const QTime& time);
std::string DateTimeText(const QDateTime& when);
// The short time form (hours and minutes), as measurement file headers carry it.
std::string ShortTimeText(const QTime& time);

// ---- Print records -------------------------------------------------------------------------
// Items joined directly (";") or moved to the next 14-column print zone (","), ended by CR LF.
class PrintRecord {
public:
    static constexpr int kZoneWidth = 14;

    PrintRecord& Text(std::string_view text); // joined directly
    template <typename T>
    PrintRecord& Num(T value) { // a number without explicit format
        return Text(PrintNum(value));
    }
    // Move to the first zone start (columns 1, 15, 29, ...) beyond the column where the next
    // character would go, filling with blanks.
    PrintRecord& Zone();
    // Move to the given column (1-based) with blanks; nothing happens when already past it.
    PrintRecord& Column(int column);

    // The record so far, without the line end.
    const std::string& Body() const { return body_; }
    // The complete record ending with CR LF.
    std::string Line() const { return body_ + "\r\n"; }

private:
    std::string body_;
};

// ---- Write records -------------------------------------------------------------------------
// A double quote inside a text item would end the item early and shift every item after it;
// write records have no escape, so writers pass text items through Quotable (an apostrophe).
std::string Quotable(std::string_view text);

// Items separated by ",", texts between double quotes (a quote inside is written unchanged),
// numbers in the general text form with ".", booleans #TRUE#/#FALSE#, ended by CR LF.
class WriteRecord {
public:
    WriteRecord& Str(std::string_view text);
    // The program's calibration, status and kit writers turn flags into quoted "True"/"False".
    WriteRecord& Flag(bool on) { return Str(on ? "True" : "False"); }
    // Unquoted #TRUE#/#FALSE#, as the library's writers store booleans.
    WriteRecord& Bool(bool on) { return Item(on ? "#TRUE#" : "#FALSE#"); }
    WriteRecord& Num(double value);
    WriteRecord& Num(float value);
    template <IntegerValue T>
    WriteRecord& Num(T value) {
        return Item(NumText(value));
    }

    std::string Line() const { return body_ + "\r\n"; }
    // Appends the complete record to `out` and starts an empty one (no allocation per record).
    void AppendLine(std::string& out);

private:
    WriteRecord& Item(std::string_view text);
    void Separate();
    std::string body_;
    bool first_ = true;
};

// ---- Reading numbers -----------------------------------------------------------------------
// The value of the longest beginning of the text that forms a decimal number: leading blanks
// skipped, blanks and TABs inside skipped, optional sign, digits with an optional ".", optional
// exponent introduced by E or D (either case) with an optional sign. 0 when there is none.
// A magnitude beyond the double range reads as the largest double of its sign.
double LeadingNumber(std::string_view text);
// The pieces of a text between each separator (empty pieces kept; one piece without separators).
std::vector<std::string> SplitAt(std::string_view text, char sep);

// ---- Numbers typed into boxes --------------------------------------------------------------
// A box where the user types one number can take a comma for nothing but the decimal point, and
// users of decimal-comma locales type 2,5: in every locale a typed comma is read as the point.
// Files and the library's answers keep the point alone (the readers above).
std::string TypedNumberText(std::string_view text);
// A text box's numeric value: its leading number (a comma read as the point), 0 when it does not
// begin with one.
double BoxValue(std::string_view text);
// A text box's whole text as one number, as ParseNumber reads it (a comma read as the point).
std::optional<double> ParseBoxNumber(std::string_view text);
// The character a key types into a number: a digit, "-" or ".", and "." for a ","; 0 for a key
// that types none of them.
char NumberKeyChar(int key);

// The whole text (surrounding blanks allowed) as one decimal number of the form above, without
// inner blanks; nothing when it is not such a number or overflows the double range (then
// `overflow`, when given, is set).
std::optional<double> ParseNumber(std::string_view text, bool* overflow = nullptr);

// A flag item: "True"/"False" in any letter case, #TRUE#/#FALSE#, or a number (0 false, any
// other true); nothing for any other text.
std::optional<bool> ParseFlag(std::string_view text);

// ---- Letter case ---------------------------------------------------------------------------
// Keywords, names and extensions in one letter case: the ASCII letters only, the same in every
// locale (the C library's case mapping under a Turkish locale leaves "i" and "I" as they are).
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

// ---- Rounding ------------------------------------------------------------------------------
// Nearest whole number, halves to the even neighbour: RoundHalfEven(double) of byte_pack.h.
// Rounded to the given number of decimals (0 to 15), halves to even on the scaled value.
double RoundHalfEven(double value, int decimals);
// Conversion to 16-bit and 32-bit integers, halves to even; nothing when the rounded value does
// not fit (or is not a number).
std::optional<int16_t> CInt(double value);
std::optional<int32_t> CLng(double value);

// ---- Item reader ---------------------------------------------------------------------------
// Why a read failed; the readers put their own message around the description.
class TextReadError : public std::runtime_error {
public:
    enum class Kind { EndOfFile, TypeMismatch, Overflow };
    TextReadError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Reads a text file's content item by item, as written by write records and print records:
// an item ends at a "," or at a line end (CR LF, LF or CR); blanks and TABs before an item are
// skipped; an item that begins with a double quote runs to the next double quote, and anything
// after that quote up to the delimiter is dropped; an unquoted text item loses its trailing
// blanks. A number item also ends at a blank, and line ends before it are skipped, so numbers
// may stand several to a line separated by blanks.
class ItemReader {
public:
    explicit ItemReader(std::string content) : text_(std::move(content)) {}

    // True at the physical end of the content.
    bool AtEnd() const { return pos_ >= text_.size(); }

    // One item as text, quotes removed. An empty line gives an empty item.
    std::string ReadText();
    // One number item; TypeMismatch when it is not a number, Overflow beyond the type's range.
    double ReadDouble();
    float ReadSingle();
    int16_t ReadInt16(); // rounded half to even
    int32_t ReadInt32();
    // One item converted by its leading number (0 when it has none); never a type failure.
    double ReadLeadingNumber() { return LeadingNumber(ReadText()); }
    // One flag item (see ParseFlag); TypeMismatch for other text.
    bool ReadFlag();
    // The rest of the current line, without its line end.
    std::string ReadLine();

    // Line number (1-based) of the read position, for failure descriptions.
    int LineNumber() const { return line_; }

private:
    void RequireMore();
    void SkipBlanks();
    void SkipDelimiter();
    bool AtLineEnd() const;
    void ConsumeLineEnd();
    std::string_view ReadNumberToken();

    std::string text_;
    std::string quoted_; // a quoted number item, while it is being converted
    size_t pos_ = 0;
    int line_ = 1;
};

} // namespace tam
