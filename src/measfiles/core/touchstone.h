#pragma once
// Touchstone files and the plain data export: the writers of the Save Measurements window and the
// one Touchstone reader of the system. Measurement loads, embedding networks and the library's
// de-embedding all read through ReadTouchstone; what differs between them is an option here or
// stays with the caller.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/data_model.h"
#include "platform/dialogs.h"

class QDateTime;

namespace tam {

// ---- Pair conversions ----------------------------------------------------------------------
// Magnitude (linear, or dB) and angle in degrees to real and imaginary parts, through the
// quadrant reduction with pi as 3.1415927; the imaginary part comes back in single precision.
cdouble MagAngToRI(double magnitude, double angleDeg);
cdouble DbAngToRI(double magnitudeDb, double angleDeg);

// ---- Reading -------------------------------------------------------------------------------
enum class TouchstoneFormat { MA, DB, RI };

// A pair as the file holds it turned into real and imaginary parts.
using PairConverter = cdouble (*)(double first, double second, TouchstoneFormat format);
// The measurement loader's conversion: MagAngToRI, DbAngToRI, or the pair unchanged.
cdouble LoadMeasPair(double first, double second, TouchstoneFormat format);

struct TouchstoneOptions {
    int MinRows = 2;
    int MaxRows = kMaxPoints;
    // Values a row must hold: 0 takes any of 2, 4, 6 and 8 (the same count in every row).
    int RequiredValueCount = 0;
    // Null keeps the file's pairs as they stand (no renormalisation then).
    PairConverter ConvertPair = &LoadMeasPair;
    // Renormalise from the file's R to this impedance when R differs and lies within the bounds
    // (inclusive); 0 leaves the values as read, as does an R outside the bounds.
    float RenormaliseTo = 50;
    double RenormaliseMinR = 0, RenormaliseMaxR = 1e300;
    // Round every stored value (not the frequencies) to single precision.
    bool SinglePrecision = false;
    // Every row holds 2, 4, 6 or 8 values (more fail), the count of the rows before, at a frequency
    // above theirs (a two-port's noise block may start at the last frequency). Off: each row keeps
    // the values it holds up to the eighth, the last row's count is the file's whatever it is, and
    // a frequency may repeat the one before.
    bool StrictRows = true;
    // An option line whose frequency unit is not followed by a blank fails.
    bool UnitNeedsBlank = false;
    // A file of more lines fails; 0 takes any length.
    int MaxLines = 0;
    // The embedding-network loader's own rows (with StrictRows off): a line beginning with a blank
    // is skipped, a row of more than eight values fails, and the last row's count must be 2, 4, 6
    // or 8. Frequencies and values are held in single precision as they are read (a falling
    // frequency is judged so, and the pairs are converted from the held values); a number beyond
    // that range fails.
    bool EmbeddingRules = false;
};

// The read table: per row the frequency in Hz and up to eight values in the order of a two-port
// line (S11, S21, S12, S22 as pairs); a row holds ValueCount values, the rest are 0.
struct TouchstoneData {
    std::vector<double> Freq;
    std::vector<std::array<double, 8>> Values;
    int ValueCount = 0;
    TouchstoneFormat Format = TouchstoneFormat::MA;
    double R = 50;
    double FreqMultiplier = 1e9;

    int Rows() const { return static_cast<int>(Freq.size()); }
    // The pair of a parameter (0 S11, 1 S21, 2 S12, 3 S22) of a row as a complex value.
    cdouble Param(int row, int index) const { return {Values[row][2 * index], Values[row][2 * index + 1]}; }
};

struct TouchstoneResult {
    bool ok = false;
    std::string error; // the failure's description, naming the line ("Line 12: ...")
    TouchstoneData data;
};

// Reads a whole file's content (after a UTF-8 byte-order mark, if any). The option line is the
// first item (items end at a comma or a line end) of the first line whose first item begins with
// "#" (a line that begins with "!" is a comment wherever it stands): its unit, then the word
// after the first "S" as the format (MA, DB, anything else real and imaginary), then the number
// after the next "R". Each later line splits at runs of blanks and TABs, up to a "!" comment; a
// piece reads as its leading number (0 when it has none). A falling frequency ends the data.
// Nothing is returned unless the whole read succeeds.
TouchstoneResult ReadTouchstone(std::string_view content, const TouchstoneOptions& options = {});
// The same from a file; an unreadable file is a failure with its description.
TouchstoneResult ReadTouchstoneFile(const std::string& path, const TouchstoneOptions& options = {});

// The loaders' splines hold frequencies in single precision, where rows closer than its resolution
// (512 Hz near 6 GHz) fall together and leave the spline nothing to divide by. The failure's
// description for the first pair of rows whose frequencies do not rise once held so; empty when
// every row lies above the one before.
std::string SplineClash(const std::vector<double>& freq);
// The same, showing the "Cubic Spline data error" box when there is a clash.
std::string SplineRowsClash(const std::vector<double>& freq, Dialogs& dialogs);

// ---- Writing -------------------------------------------------------------------------------
enum class ValueForm { LogMagPhase, MagPhase, RealImag };

struct MeasWriteSpec {
    bool touchstone = true;            // Touchstone header and MA pairs; else a plain data export
    ValueForm form = ValueForm::MagPhase; // data export only
    std::array<bool, 4> params{};      // S11, S21, S12, S22 written
    bool library = false;              // the automation library's variant of the formats
    // Touchstone header.
    std::string comment;
    bool uncorrected = false; // reference plane written as 0
    float SysZo = 50, RefPlaneLen = 0, EffEr = 1;
    // Sweep.
    int32_t NumPoints = 0;
    double StartFreq = 0, StepFreq = 0;
};

// The four header lines of a Touchstone file (CR LF each), dated `when`.
std::string TouchstoneHeader(const MeasWriteSpec& layout, const QDateTime& when);
// One data line; values[k] is the value of parameter k (S11, S21, S12, S22) at this point.
void AppendDataLine(std::string& out, const MeasWriteSpec& layout, int point, const std::array<cdouble, 4>& values);
// A whole file: the header (Touchstone) and the lines of points 1 to NumPoints; value(k, p)
// gives parameter k at point p.
template <typename ValueAt>
std::string MeasFileText(const MeasWriteSpec& layout, const QDateTime& when, ValueAt value) {
    std::string out = layout.touchstone ? TouchstoneHeader(layout, when) : std::string();
    out.reserve(out.size() + static_cast<size_t>(layout.NumPoints) * 140);
    std::array<cdouble, 4> v{};
    for (int p = 1; p <= layout.NumPoints; ++p) {
        for (int k = 0; k < 4; ++k) v[k] = layout.params[k] ? value(k, p) : cdouble{};
        AppendDataLine(out, layout, p, v);
    }
    return out;
}

inline constexpr const char* kParamNames[4] = {"S11", "S21", "S12", "S22"};

} // namespace tam
