// Reference plane, system impedance and impedance conversion.

#include <cmath>
#include <type_traits>

#include "automation/core/tambrex.h"
#include "model/complex_math.h"
#include "model/ref_plane.h"
#include "model/textfmt.h"
#include "model/twoport.h"

namespace tam::automation {

namespace {

constexpr double kLight = 299792458.0;
constexpr int32_t kAutoRefPoints = 1024;

// Stores a length and its delay in the precision the parameter is held in.
void StoreRef(ReferencePlane& r, const std::string& para, double len) {
    WithStoredRefPlane(r, para, [&](auto& l, auto& d) {
        using T = std::decay_t<decltype(l)>;
        l = static_cast<T>(len);
        d = static_cast<T>(l / kLight);
    });
}

double StoredRefLength(ReferencePlane& r, const std::string& para) {
    double len = 0;
    WithStoredRefPlane(r, para, [&](auto& l, auto&) { len = l; });
    return len;
}

// The square root of the dielectric constant; a negative one has none.
double RootEffEr(const ReferencePlane& r) {
    if (!(r.EffEr >= 0)) com::Raise(5);
    return std::sqrt(static_cast<double>(r.EffEr));
}

} // namespace

std::string Tambrex::SetRef(const Var& para, const Var& k) {
    try {
        const std::string name = AsciiUpper(com::VarText(para));
        if (SParamIndex(name) < 0) return "Error";
        ReferencePlane& r = st_.m().Ref;
        const std::string kt = com::VarText(k);
        if (kt == "?") {
            const double root = RootEffEr(r);
            if (root == 0) com::Raise(11);
            return NumText(StoredRefLength(r, name) / root);
        }
        if (AsciiUpper(kt) == "AUTO") return RemoteAutoRef(name);
        const float len = com::VarSingle(k);
        if (!(len > -10 && len < 10)) return "Error";
        // Only the query divides by the root: a constant of 0 (nothing opened yet) gives length 0.
        StoreRef(r, name, len * RootEffEr(r));
        return "0";
    } catch (const com::RunTimeError&) {
        return "Error";
    }
}

std::string Tambrex::RemoteAutoRef(const std::string& para) {
    DataModel& m = st_.m();
    const auto& c = m.Cal;
    if (!c.S11CalOn && !c.FullCalOn && !c.S21CalOn && !c.S11S21CalOn) return "No Cal";
    const int p = SParamIndex(para);
    // The slope of data of another plan, whose points lie another step apart, is no delay of this
    // plan's: the length found would be wrong by the ratio of the steps.
    if (!TraceOnPlanInForce(m, p)) return "Error";
    ReferencePlane& r = m.Ref;
    const double l0 = StoredRefLength(r, para);
    r.RefPlaneLen = static_cast<float>(l0);
    const int32_t n = m.Plan.NumPoints;
    // The walk's table holds 1024 points: a longer sweep runs out of it at point 1025.
    if (n > kAutoRefPoints) com::Raise(9);
    std::vector<double> gd(static_cast<size_t>(std::max(n, 2)), 0.0);
    GroupDelayTableOf(Trace(m, p), n, m.Plan.StepFreq, gd);
    double sum = 0;
    for (int i = 2; i <= n; ++i) sum += gd[i - 1];
    const double tau = (sum + gd[1]) / n;
    // The present length joins the mean delay's before a reflection's halving and the dielectric
    // factor.
    double l = tau * kLight + l0;
    if (p == kS11 || p == kS22) l /= 2;
    const float len = static_cast<float>(l * RootEffEr(r));
    const float delay = static_cast<float>(len / kLight);
    r.RefPlaneLen = len;
    r.RefPlaneDelay = delay;
    // Found in single precision, and stored as found.
    WithStoredRefPlane(r, para, [&](auto& l, auto& d) { l = len, d = delay; });
    return NumText(len);
}

std::string Tambrex::SetSysZo(int16_t SysZo, const Var& ExMatch) {
    try {
        if (!(SysZo > 10 && SysZo < 200)) return "Error";
        return RemoteSetSysZo(SysZo, com::VarBool(ExMatch));
    } catch (const com::RunTimeError&) {
        return "Error";
    }
}

std::string Tambrex::RemoteSetSysZo(int16_t Z, bool ExMatch) {
    DataModel& m = st_.m();
    auto& e = m.Emb;
    auto& d = m.Meas;
    // Every point held, not only the plan's: data of another plan, read again once their plan is
    // back, would otherwise keep their points past this plan's count in the impedance they left.
    const int32_t n = kMaxPoints;
    const cdouble placeholder(1e-6, 0);
    // Renormalises the held data point by point from one reference to another.
    auto convert = [&](float from, float to, bool s11, bool s21, bool others) {
        for (int i = 0; i < n; ++i) {
            SParams in{s11 ? d.S11[i] : placeholder, others ? d.S12[i] : placeholder, s21 ? d.S21[i] : placeholder,
                       others ? d.S22[i] : placeholder};
            const SParams out = RenormaliseS(from, to, in);
            d.S11[i] = out.m11;
            d.S12[i] = out.m12;
            d.S21[i] = out.m21;
            d.S22[i] = out.m22;
        }
    };
    auto backTo50 = [&] {
        if (!e.ExtZoMatch && e.SysZo != 50) convert(e.SysZo, 50, true, true, true);
    };
    if (Z == 50) {
        e.ConvertZo = false;
        backTo50();
        e.SysZo = 50;
        e.ExtZoMatch = false;
    } else if (ExMatch) {
        e.ConvertZo = true;
        backTo50();
        e.SysZo = Z;
        e.ExtZoMatch = true;
    } else {
        // From an externally matched state the held data are in 50 ohms, not in SysZo: converted
        // from SysZo they would come out wrong.
        const float from = e.ExtZoMatch ? 50.0f : e.SysZo;
        if (from != Z) {
            const auto& c = m.Cal;
            bool s11 = true, s21 = true, others = true;
            if (c.S11CalOn) s21 = others = false;
            else if (c.S21CalOn) s11 = others = false;
            else if (c.S11S21CalOn) others = false;
            convert(from, Z, s11, s21, others);
            // The conversion writes its placeholders into the parameters the calibration does not
            // measure: they hold no measurement from here on. Left readable, a full measurement's
            // S11 answered the placeholder's -0.2 as that measurement's at 75 ohms, and about 0 back
            // at 50. They are read on no plan until a sweep stores them whole.
            const bool kept[] = {s11, s21, others, others}; // by sparam::SParam
            for (int p = sparam::kS11; p <= sparam::kS22; ++p)
                if (!kept[p]) d.Origin[p] = {TraceOrigin::Holds::TwoPlans, TracePlanOf(m.Plan)};
        }
        e.ExtZoMatch = false;
        e.ConvertZo = true;
        e.SysZo = Z;
    }
    // The held data are re-expressed: tables computed from them before would answer "GD" and "TD"
    // in the impedance they left.
    st_.MarkTablesStale();
    return "OK";
}

std::string Tambrex::ZConversion(const Var& ZoOld, const Var& ZoNew, const Var& A11R, const Var& A11I,
                                 const Var& A21R, const Var& A21I, const Var& A12R, double A12I, double A22R,
                                 double A22I) {
    try {
        const float zOld = com::VarSingle(ZoOld), zNew = com::VarSingle(ZoNew);
        const cdouble s11(com::VarDouble(A11R), com::VarDouble(A11I));
        const cdouble s21(com::VarDouble(A21R), com::VarDouble(A21I));
        const cdouble s12(com::VarDouble(A12R), A12I);
        const cdouble s22(A22R, A22I);
        const SParams r = RenormaliseS(zOld, zNew, {s11, s12, s21, s22});
        std::string out;
        for (double v : {r.m11.real(), r.m11.imag(), r.m21.real(), r.m21.imag(), r.m12.real(), r.m12.imag(),
                         r.m22.real(), r.m22.imag()}) {
            if (!std::isfinite(v)) return "Error"; // an arithmetic overflow
            if (!out.empty()) out += ',';
            out += NumText(v);
        }
        return out;
    } catch (const com::RunTimeError&) {
        return "Error";
    }
}

} // namespace tam::automation
