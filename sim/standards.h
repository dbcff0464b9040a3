#pragma once
// Calibration standards as the bench holds them: what an open, a short, a load, a kit's thru and
// an air line really reflect and transmit. Written from the physics of offset standards and lines,
// independently of the PC's kit models: a misreading shared by both sides must not pass unseen.

#include <array>
#include <optional>
#include <vector>

#include "sim/rf_model.h"

namespace tam::sim {

// A standard given by measured data: frequencies (Hz, rising) and the values there. Between the
// points the data is interpolated by a local cubic through the four nearest points.
struct ReflectionTable {
    std::vector<double> Freq;
    std::vector<cdouble> Gamma;
};
struct ThruTable {
    std::vector<double> Freq;
    std::vector<SParams> S;
};

// One port's standards: the lumped open and short behind lossy offsets, and measured data that
// takes their place where the kit carries it (a load without data is an ideal match, an open
// without fringing capacitance reflects fully).
struct KitStandards {
    std::array<double, 4> OpenC{}; // F, F/Hz, F/Hz^2, F/Hz^3
    double ShortL = 0;             // H
    double OpenDelay = 0, ShortDelay = 0; // one-way offset delay (s)
    double OpenLoss = 0, ShortLoss = 0;   // offset loss (Gohm/s)
    std::optional<ReflectionTable> Load, Short, Open;
};

enum class Standard { Open, Short, Load };

// A reactance x (ohm) against zo behind an offset of one-way delay and loss: turned by the two-way
// delay, attenuated by the two-way skin-effect loss, and seen through the step into the offset's
// lossy characteristic impedance.
cdouble OffsetStandard(double f, double x, double zo, double delay, double loss);

cdouble OpenReflection(const KitStandards& kit, double f, double zo);
cdouble ShortReflection(const KitStandards& kit, double f, double zo);
cdouble LoadReflection(const KitStandards& kit, double f);
cdouble Reflection(const KitStandards& kit, Standard s, double f, double zo);

cdouble Interpolate(const ReflectionTable& t, double f);
SParams Interpolate(const ThruTable& t, double f);

// A reciprocal air line of the given length (mm) with a little loss and mismatch at its ends.
SParams AirLine(double f, double lengthMm);

// Devices for the bench: a standard on each port; a kit's thru from its data; an air line.
DutModel Standards(const KitStandards& port1, Standard s1, const KitStandards& port2, Standard s2,
                   double zo = 50);
DutModel TableThru(ThruTable t);
DutModel AirLineThru(double lengthMm);

} // namespace tam::sim
