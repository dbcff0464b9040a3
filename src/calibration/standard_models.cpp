#include "calibration/standard_models.h"

#include <cmath>

#include "instrument/point_processing.h"
#include "model/complex_math.h"
#include "model/cspline.h"
#include "services/spline_error_box.h"

namespace tam {

double SolverFreq(const SweepPlan& plan, int point) {
    return plan.CWMode ? plan.StartFreq : plan.StartFreq + (point - 1) * plan.StepFreq;
}

double OffsetLossFactor(double f, double loss, double delay, Profile profile) {
    if (profile == Profile::Library)
        return std::pow(10.0, -(loss * 1e9 * 4.3429 * delay / 50) * std::sqrt(f / 1e9) / 20);
    return std::exp(-(loss * 1e9 * delay / 50) * std::sqrt(f / 1e9));
}

cdouble OffsetLineModel(double f, double loss, cdouble g) {
    const double k = (loss * 1e9 / (f * 12.5663706)) * std::sqrt(f / 1e9);
    const cdouble zc(50 + k, -k);
    const cdouble gz = CDiv(zc - 50.0, zc + 50.0);
    const cdouble x = CMul(-gz, g);
    // The step is a two-port with S11 = Gz, S22 = -Gz and S21 S12 = 1 - Gz^2: what comes back
    // from behind it passes it both ways. Without that factor a lossless open or short would
    // reflect more than it receives.
    return gz + CMul(1.0 - CMul(gz, gz), CDiv(g, 1.0 - x));
}

template <size_t Cols>
KitSplinePair::KitSplinePair(const std::array<std::array<float, Cols>, kKitRows>& table, int c, Dialogs* dialogs)
    : re_(std::make_unique<CSplineObject>(dialogs ? SplineDataErrorBox(*dialogs) : std::function<void()>())),
      im_(std::make_unique<CSplineObject>(dialogs ? SplineDataErrorBox(*dialogs) : std::function<void()>())) {
    for (const auto& row : table) {
        re_->XYAdd(row[0], row[c]);
        im_->XYAdd(row[0], row[c + 1]);
    }
    re_->DoCoeffs();
    im_->DoCoeffs();
}
template KitSplinePair::KitSplinePair(const KitTable<3>&, int, Dialogs*);
template KitSplinePair::KitSplinePair(const KitTable<9>&, int, Dialogs*);

KitSplinePair::~KitSplinePair() = default;
KitSplinePair::KitSplinePair(KitSplinePair&&) noexcept = default;

cdouble KitSplinePair::At(double f) const { return {re_->GetY(f).value_or(0), im_->GetY(f).value_or(0)}; }

KitStandardModel::KitStandardModel(Session& s, const CalKitPort& kit) : s_(s), kit_(kit) {
    if (kit.LoadAvail) load_.emplace(kit.LoadData, 1, &s.dialogs());
    if (kit.ShortOpenOn) {
        short_.emplace(kit.ShortData, 1, &s.dialogs());
        open_.emplace(kit.OpenData, 1, &s.dialogs());
    }
}

// A lumped reactance X against SysZo, turned by the offset's two-way delay, attenuated by its
// loss and seen through its impedance step.
cdouble KitStandardModel::Lumped(int point, double f, double x, double delay, double loss) const {
    const double zo = s_.m().Emb.SysZo;
    const cdouble g0 = CDiv(cdouble(-zo, x), cdouble(zo, x));
    // The library keeps the offsets in single precision and doubles the delay in it too.
    const bool lib = s_.IsLibrary();
    if (lib) {
        delay = static_cast<float>(delay);
        loss = static_cast<float>(loss);
    }
    const double twoWay = lib ? static_cast<double>(static_cast<float>(2 * delay)) : 2 * delay;
    const cdouble g1 = ApplyRefPlane(s_, g0, twoWay, point);
    const double a = OffsetLossFactor(f, loss, delay, s_.profile());
    return OffsetLineModel(f, loss, a * g1);
}

StandardReflections KitStandardModel::At(int point, double f, double openCFloor) const {
    StandardReflections r;
    r.Load = load_ ? load_->At(f) : cdouble{};
    if (kit_.ShortOpenOn) {
        r.Short = short_->At(f);
        r.Open = open_->At(f);
        return r;
    }
    const auto& c = kit_.OpenC;
    double cap = c[0] + c[1] * f + c[2] * f * f + c[3] * f * f * f;
    if (cap < openCFloor) cap = openCFloor;
    r.Open = Lumped(point, f, -1 / (6.283185307 * f * cap), kit_.OpenDelay, kit_.OpenLoss);
    r.Short = Lumped(point, f, 6.283185307 * f * kit_.ShortL, kit_.ShortDelay, kit_.ShortLoss);
    return r;
}

} // namespace tam
