/*
 * Reads the user's uncertainty definition text into a table of reflection and transmission rows,
 * and finds the uncertainty of a measured value in those rows. ReadUncertaintyText scans the items
 * for block keywords and hands each block to ReadBlock. A misplaced keyword unwinds through a
 * private exception, so the reader can tell a wrong layout from an unreadable number. LookUpUnc
 * serves both row sets from the 1-based arrays the reader fills.
 */
#include "measfiles/core/uncertainty.h"

#include <cmath>

#include "model/complex_math.h"
#include "model/textfmt.h"

namespace tam {

namespace {

// Thrown only by Expect and caught only in ReadUncertaintyText, where it becomes KeywordError with
// no description.
struct KeywordMismatch {};

void Expect(ItemReader& r, const char* keyword) {
    if (r.ReadText() != keyword) throw KeywordMismatch{};
}

// Consumes one block after its [REFLECTION] or [TRANSMISSION] keyword, in fixed order: [RANGEDB]
// low high, [FREQ] start stop, [MAGDB] then either [POLY] with three coefficients or one constant,
// and [PHASE] with three values or one to match.
UncertaintyRow ReadBlock(ItemReader& r) {
    UncertaintyRow row;
    Expect(r, "[RANGEDB]");
    row.RangeLo = r.ReadSingle();
    row.RangeHi = r.ReadSingle();
    Expect(r, "[FREQ]");
    // Frequencies are written in MHz and stored in Hz, so 1.5 becomes 1500000.
    row.FStart = r.ReadDouble() * 1e6;
    row.FStop = r.ReadDouble() * 1e6;
    Expect(r, "[MAGDB]");
    const std::string mag = r.ReadText();
    // The item after [MAGDB] is both the switch and, when it is not [POLY], the constant itself,
    // read as its leading number.
    row.IsPoly = mag == "[POLY]";
    if (row.IsPoly) {
        row.MagA = r.ReadSingle();
        row.MagB = r.ReadSingle();
        row.MagC = r.ReadSingle();
    } else {
        row.MagConst = static_cast<float>(LeadingNumber(mag));
    }
    Expect(r, "[PHASE]");
    if (row.IsPoly) {
        row.PhaseA = r.ReadSingle();
        row.PhaseB = r.ReadSingle();
        row.PhaseC = r.ReadSingle();
    } else {
        row.PhaseConst = r.ReadSingle();
    }
    return row;
}

} // namespace

UncReadResult ReadUncertaintyText(const std::string& content, UncTable& table) {
    table = UncTable{};
    ItemReader r(content);
    UncReadResult res;
    try {
        while (!r.AtEnd()) {
            const std::string item = r.ReadText();
            const bool refl = item == "[REFLECTION]";
            // Any other item between blocks is skipped, so text outside the blocks is ignored.
            if (!refl && item != "[TRANSMISSION]") continue;
            // Taken before the block is read, so an overflow names the line of the block's
            // keyword.
            const int line = r.LineNumber();
            UncertaintyRow row = ReadBlock(r);
            int16_t& count = refl ? table.ReflCount : table.TransCount;
            if (count >= UncTable::kMaxRows) {
                res.status = UncReadResult::Status::Failed;
                res.error = "Line " + std::to_string(line) + ": more than 20 " +
                            (refl ? "[REFLECTION]" : "[TRANSMISSION]") + " blocks";
                return res;
            }
            // Counted before storing, so rows fill indexes 1 to 20 and index 0 stays unused; a
            // 21st block fails before it touches the table.
            ++count;
            (refl ? table.ReflRows : table.TransRows)[count] = row;
        }
    } catch (const KeywordMismatch&) {
        res.status = UncReadResult::Status::KeywordError;
        return res;
    } catch (const TextReadError& e) {
        res.status = UncReadResult::Status::Failed;
        // Names the line the reader stood on when the read failed; rows read before the failure
        // stay in the table, but Loaded stays false.
        res.error = "Line " + std::to_string(r.LineNumber()) + ": " + e.what();
        return res;
    }
    table.Loaded = true;
    return res;
}

UncLookup LookUpUnc(const std::array<UncertaintyRow, UncTable::kMaxRows + 1>& rows, int count, double freq,
                    cdouble value) {
    UncLookup out;
    // The magnitude in dB, as MagdB gives it and held in single precision, is matched against each
    // row's dB range.
    const float db = static_cast<float>(MagdB(value));
    for (int i = 1; i <= count && i <= UncTable::kMaxRows; ++i) {
        const UncertaintyRow& row = rows[i];
        // Rows are tried in file order and the first covering one wins; a NaN dB fails every
        // comparison and leaves the result uncovered.
        if (!(row.FStart <= freq && freq <= row.FStop && row.RangeLo <= db && db <= row.RangeHi)) continue;
        out.covered = true;
        if (!row.IsPoly) {
            out.mag = row.MagConst;
            out.phase = row.PhaseConst;
        } else {
            const double x = db;
            // Polynomial in the dB value, A + B|x| + C x²: A 0.1, B 0.01 and C 0.001 at -20 dB
            // give 0.1 + 0.2 + 0.4 = 0.7.
            out.mag = static_cast<float>(row.MagA + row.MagB * std::fabs(x) + static_cast<double>(row.MagC) * x * x);
            out.phase =
                static_cast<float>(row.PhaseA + row.PhaseB * std::fabs(x) + static_cast<double>(row.PhaseC) * x * x);
        }
        return out;
    }
    return out;
}

} // namespace tam
