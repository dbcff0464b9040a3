#pragma once
// What each calibration standard of a kit really reflects at a sweep point: from the kit's measured
// data (splined from the 201-point kit grid) or from its lumped model behind a lossy offset line.

#include <memory>
#include <optional>

#include "model/data_model.h"
#include "services/session.h"

namespace tam {

class CSplineObject;

// Floors of the open standard's capacitance: the one-port solver's and the 12-term solvers'.
inline constexpr double kOpenCFloorOnePort = 1e-23;
inline constexpr double kOpenCFloorTwelveTerm = 1e-20;

// Frequency the solvers use for point i (1-based): every point sits at StartFreq in CW mode.
double SolverFreq(const SweepPlan& plan, int point);

// Magnitude factor of a lossy offset (loss in Gohm/s, delay in s). The program applies the
// two-way attenuation, the library the one-way one.
double OffsetLossFactor(double f, double loss, double delay, Profile profile);

// The reflection g at the end of a lossy offset line, seen from 50 ohm through the step into the
// line's characteristic impedance: Gz + (1 - Gz^2) g / (1 + Gz g).
cdouble OffsetLineModel(double f, double loss, cdouble g);

struct StandardReflections {
    cdouble Load, Short, Open;
};

// A spline pair over the real and imaginary columns c and c + 1 of a kit table.
class KitSplinePair {
public:
    template <size_t Cols>
    KitSplinePair(const std::array<std::array<float, Cols>, kKitRows>& table, int c, Dialogs* dialogs);
    ~KitSplinePair();
    KitSplinePair(KitSplinePair&&) noexcept;
    cdouble At(double f) const;

private:
    std::unique_ptr<CSplineObject> re_, im_;
};

// The model of one port's kit for one solver run: splines are built once, then evaluated per point.
class KitStandardModel {
public:
    KitStandardModel(Session& s, const CalKitPort& kit);
    StandardReflections At(int point, double f, double openCFloor) const;

private:
    cdouble Lumped(int point, double f, double x, double delay, double loss) const;

    Session& s_;
    const CalKitPort& kit_;
    std::optional<KitSplinePair> load_, short_, open_;
};

} // namespace tam
