// Trace read-out: the corrected S-parameters as text in eight formats, with group delay,
// smoothing and time-domain values from per-parameter tables.

#include <algorithm>
#include <cmath>

#include "automation/core/tambrex.h"
#include "instrument/point_processing.h"
#include "model/complex_math.h"
#include "model/textfmt.h"

namespace tam::automation {

namespace {

enum class Fmt { Real, Imag, LogMag, LinMag, Phase, SWR, GD, TD, None };

Fmt FormatOf(const std::string& t) {
    if (t == "REAL") return Fmt::Real;
    if (t == "IMAG") return Fmt::Imag;
    if (t == "LOGMAG") return Fmt::LogMag;
    if (t == "LINMAG") return Fmt::LinMag;
    if (t == "PHASE") return Fmt::Phase;
    if (t == "SWR") return Fmt::SWR;
    if (t == "GD") return Fmt::GD;
    if (t == "TD") return Fmt::TD;
    return Fmt::None;
}

// SWR with the magnitude held at 0.999, so at most 1999.
double LibSWR(cdouble z) {
    double g = CMag(z);
    if (g > 0.999) g = 0.999;
    return (1 + g) / (1 - g);
}

// The smoothing window of point k: aperture, half width and centre.
struct Window {
    int m = 0, o = 0, lo = 0, hi = 0;
    bool flat = true; // all weights 1
};

Window SmoothWindow(int16_t percent, int32_t n, int k) {
    int ap = static_cast<int>(std::floor(static_cast<double>(percent) * n / 100.0));
    if (ap < 1) ap = 1;
    if (ap > 3 && ap % 2 == 0) --ap;
    Window w;
    w.m = ap / 2;
    w.o = k;
    if (k <= w.m) w.o = w.m + 1;
    if (k > n - w.m) w.o = n - w.m;
    if (w.o < 1) w.o = 1;
    // A calibration file's percentage is taken as it stands: one far above 10 gives a window wider
    // than the sweep, which read whole would take values from past the sweep's end and from before
    // the tables' first entries (a crash or corrupted memory). Only the sweep's points are read.
    w.lo = std::max(1, w.o - w.m);
    w.hi = std::min(n, w.o + w.m);
    w.flat = ap <= 3 || w.m <= 1;
    return w;
}

} // namespace

// Group delay between neighbouring points from the single-precision phase.
void GroupDelayTableOf(const CVec& z, int32_t n, double step, std::vector<double>& table) {
    float prev = PhaseDeg(z[0], Profile::Library);
    for (int i = 2; i <= n; ++i) {
        const float ph = PhaseDeg(z[i - 1], Profile::Library);
        double d = static_cast<double>(prev) - static_cast<double>(ph);
        prev = ph;
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        table[i - 1] = d / 57.295775 / (step * 6.2831853);
    }
    if (n >= 2) table[0] = table[1];
}

double Tambrex::RemoteGroupDelay(int p, int k) {
    ReadoutCache& c = st_.cache[p];
    if (c.GroupDelayStale) {
        const auto& plan = st_.m().Plan;
        GroupDelayTableOf(Trace(st_.m(), p), plan.NumPoints, plan.StepFreq, c.GroupDelayTable);
        c.GroupDelayStale = false;
    }
    return c.GroupDelayTable[k - 1];
}

double Tambrex::RemoteSmoothValue(int p, int k) {
    const DataModel& m = st_.m();
    const Window w = SmoothWindow(m.Enh.SmoothPercent, m.Plan.NumPoints, k);
    const auto& work = st_.cache[p].SmoothWork;
    float wsum = 0;
    double sum = 0;
    for (int i = w.lo; i <= w.hi; ++i) {
        float weight = 1;
        if (!w.flat) {
            weight = static_cast<float>(static_cast<double>(w.m - std::abs(i - w.o)) / (w.m - 1) * 0.8 + 0.2);
            if (weight > 1) weight = 1;
        }
        wsum += weight;
        sum += weight * work[i - 1];
    }
    return sum / wsum;
}

int16_t Tambrex::RemoteTD(int p) {
    for (int q = 0; q < 4; ++q)
        if (q != p) st_.cache[q].TDStale = true; // the transform's work data are shared
    ReadoutCache& c = st_.cache[p];
    if (!c.TDStale) return 0;
    c.TDStale = false;
    DataModel& m = st_.m();
    if (m.Plan.NumPoints != 1024) {
        c.TDStale = true;
        return 1;
    }
    Session& s = st_.s();
    TimeDomain& td = st_.td;
    const CVec& z = Trace(m, p);
    for (int d = 1; d <= 1024; ++d) {
        const cdouble r = ApplyRefPlane(s, z[d - 1], 5.09e-9, d);
        td.TDInRe[d] = r.real();
        td.TDInIm[d] = r.imag();
    }
    td.ComputeTD(s, m.TD.TDWindow, m.TD.TDTermination, m.TD.KaiserOrder, m.TD.TDTermRes);
    td.TDSplineSetup(s);
    for (int i = 1; i <= 1024; ++i) {
        const double t = ((i - 1) * m.TD.TDStep + m.TD.TDStart) * 1e-9;
        c.TDValueTable[i - 1] = static_cast<float>(td.TDSplineValue(s, t));
    }
    return 0;
}

std::string Tambrex::RemoteGetData(const std::string& para, const std::string& MeasType, int16_t Pnt) {
    DataModel& m = st_.m();
    const int32_t n = m.Plan.NumPoints;
    if (Pnt > n) return "Error";
    const int first = Pnt >= 1 ? Pnt : 1;
    const int last = Pnt >= 1 ? Pnt : n;
    // A plan without points gives no item: the answer keeps its first value.
    if (last < first) return "Error";
    const int p = SParamIndex(para);
    const Fmt f = FormatOf(MeasType);
    // A trace of another plan has no value at this plan's points: each point answers "Error" (its
    // point 1 of 100 MHz was read as measured at the 200 MHz of the plan in force).
    const bool known = p >= 0 && f != Fmt::None && TraceOnPlanInForce(m, p);
    const bool smooth = known && m.Enh.SmoothingOn && f != Fmt::TD;
    const CVec* z = known ? &Trace(m, p) : nullptr;

    auto value = [&](int k) -> double {
        const cdouble v = (*z)[k - 1];
        switch (f) {
        case Fmt::Real: return v.real();
        case Fmt::Imag: return v.imag();
        case Fmt::LogMag: return MagdB(v, Profile::Library);
        case Fmt::LinMag: return CMag(v);
        case Fmt::Phase: return PhaseDeg(v, Profile::Library);
        case Fmt::SWR: return LibSWR(v);
        default: return RemoteGroupDelay(p, k);
        }
    };
    // With smoothing each point's value is needed by its neighbours' windows: evaluate every point
    // the requested windows cover once, then form the weighted sums.
    if (smooth) {
        auto& work = st_.cache[p].SmoothWork;
        const Window a = SmoothWindow(m.Enh.SmoothPercent, n, first);
        const Window b = SmoothWindow(m.Enh.SmoothPercent, n, last);
        if (f == Fmt::GD) RemoteGroupDelay(p, first);
        for (int i = a.lo; i <= b.hi; ++i)
            work[i - 1] = f == Fmt::GD ? st_.cache[p].GroupDelayTable[i - 1] : value(i);
    }

    std::string out;
    out.reserve(static_cast<size_t>(last - first + 1) * 24);
    std::string item = "Error";
    const bool cw = m.Plan.CWMode;
    for (int k = first; k <= last; ++k) {
        if (known) {
            if (f == Fmt::TD) {
                if (RemoteTD(p) == 0) {
                    const float t = static_cast<float>(m.TD.TDStart + (k - 1) * m.TD.TDStep);
                    item = NumText(t) + "," + NumText(st_.cache[p].TDValueTable[k - 1]);
                }
            } else {
                const double x = cw ? (k - 1) * static_cast<double>(m.Plan.CWTime) * 0.001
                                    : m.Plan.StartFreq + (k - 1) * m.Plan.StepFreq;
                const double v = smooth ? RemoteSmoothValue(p, k) : value(k);
                item = NumText(x) + "," + NumText(v);
            }
        }
        if (k > first) out += ',';
        out += item;
    }
    return out;
}

std::string Tambrex::GetData(const Var& para, const Var& MeasType, const Var& Pnt) {
    const std::string p = AsciiUpper(com::VarText(para));
    const std::string t = AsciiUpper(com::VarText(MeasType));
    return RemoteGetData(p, t, com::VarInt(Pnt));
}

} // namespace tam::automation
