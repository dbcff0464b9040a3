#pragma once
// Kit files (*.kit) and standard data files (*.dat): one reader and writer for the kit window,
// the kit editor and the library's kit operations, and the pure computations beside them
// (phase-slope length, ideal thru). Readers fill a separate kit value and report a failure with
// its description; callers commit only on success, so a bad file changes nothing in use.

#include <optional>
#include <string>
#include <vector>

#include "model/data_model.h"

namespace tam {

inline constexpr double kLightSpeed = 299792458; // m/s, no velocity factor

// Everything a kit file holds. `port` carries the model values, the losses, the load flag
// (LoadAvail) with its table and the Short/Open flag (ShortOpenAvail) with its two tables.
struct KitFile {
    CalKitPort port;
    bool thru = false;
    KitTable<9> thruData{};
    bool shortOpenFlag = false; // item 10 was a flag; false when the file ended with "EOF" there
};

// How a reader treats the thru block: stored (port 1, the editor) or passed over as 201 whole
// lines without reading them (port 2).
enum class ThruBlock { Read, SkipLines };

// The outcome of a read: the value, or the failure's description.
template <typename T>
struct ReadOutcome {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

// The layouts a reader takes: today's, or also the older one of the library's kit editor, which
// has no losses item (the load flag follows L) and no Short/Open flag ("EOF" follows the thru).
enum class KitLayouts { Current, AlsoOlder };

// Reads a kit file's content. Flags are "True"/"False" (any case) or #TRUE#/#FALSE#; anything
// else where a flag is due fails.
ReadOutcome<KitFile> ReadKitFile(const std::string& content, ThruBlock thru,
                                 KitLayouts layouts = KitLayouts::Current);
// The same from a file (a file that cannot be read fails with the reason).
ReadOutcome<KitFile> LoadKitFile(const std::string& path, ThruBlock thru, KitLayouts layouts = KitLayouts::Current);

// The two layouts written: the program's editor ("True"/"False", the Short/Open flag always
// written), and the library's kit store (#TRUE#/#FALSE#, delays and losses in single
// precision, no Short/Open flag).
enum class KitLayout { Editor, Store };
std::string WriteKitFile(const KitFile& kit, KitLayout layout);

// A standard data file: 201 records of 3 (load, short, open) or 9 (thru) numbers, frequency in
// MHz; anything after the 201st record is ignored.
ReadOutcome<KitTable<3>> ReadStandardData3(const std::string& content);
ReadOutcome<KitTable<9>> ReadStandardData9(const std::string& content);

// Offset length (m) from the phase slope between rows a and a + 1 (1-based) of a table, using
// the real and imaginary columns re and re + 1; k is 4 pi for the short and open (two-way) and
// 2 pi for the thru. The phases are the profile's (PhaseDeg). Nothing when the two frequencies are
// equal (a division by zero).
inline constexpr double kSlopeTwoWay = 12.5663708;
inline constexpr double kSlopeOneWay = 6.2831854;
std::optional<double> PhaseSlopeLength(const KitTable<3>& table, int a, int re, double k,
                                       Profile profile = Profile::Program);
std::optional<double> PhaseSlopeLength(const KitTable<9>& table, int a, int re, double k,
                                       Profile profile = Profile::Program);

// The lengths that loading a kit file takes from its data, by the profile's phase: the short's
// offset (rows 200 and 201) and the open's (rows 100 and 101) from the port's Short/Open data when
// the file carries it (0 otherwise), and for port 1 the thru's length (S12, rows 200 and 201) when
// it carries thru data. Nothing is made up where a length cannot be had: the failure's description,
// "Division by zero" for rows at one frequency, "Overflow" for a length beyond single precision.
struct KitSlopes {
    float shortOffset = 0, openOffset = 0;
    std::optional<double> thruLength;
};
ReadOutcome<KitSlopes> KitDataSlopes(const KitFile& f, int port, Profile profile = Profile::Program);

// The ideal lossy thru line: length in mm, loss in Gohm/s, reference frequency in GHz.
struct IdealThruInput {
    double lengthMm = 5, lossGohm = 2.0, refGHz = 1;
};
// Thru table on the 201-point kit grid (S11 = S22 = 0, S12 = S21); the description of the
// failure when the reference frequency is not above zero or a value leaves its field's range.
ReadOutcome<KitTable<9>> CalcIdealThru(const IdealThruInput& in);
// Loss at the reference frequency in dB, the model's c.
double IdealThruLossAtRef(const IdealThruInput& in);
// The loss curve of the editor's plot: (GHz, dB) per grid point; nothing on the same failures.
struct PlotPoint2 {
    double x, y;
};
ReadOutcome<std::vector<PlotPoint2>> ThruLossCurve(const IdealThruInput& in);

// The kit grid point k (0 to 200) in Hz.
inline double KitGridFreq(int k) { return 300000.0 + k * 30000000.0; }

// A kit port's fields as a kit file holds them (port 1 also carries the thru).
KitFile KitFromPort(const DataModel& m, int port);

} // namespace tam
