#include "instrument/point_processing.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "instrument/error_correction.h"
#include "instrument/point_reader.h"
#include "instrument/usb_link.h"
#include "model/byte_pack.h"
#include "model/complex_math.h"
#include "model/deembed.h"
#include "model/twoport.h"
#include "platform/events.h"

namespace tam {

namespace {

bool InRange(int point) {
    return point >= 1 && point <= kMaxPoints;
}

// Placeholder of a parameter the calibration does not measure, on its way through the impedance
// conversion.
constexpr cdouble kUnmeasured{0.000001, 0};

// In the model's order of the traces (SParam).
enum class Param { S11 = sparam::kS11, S21 = sparam::kS21, S12 = sparam::kS12, S22 = sparam::kS22 };

const char* Name(Param p) {
    switch (p) {
    case Param::S11:
        return "S11";
    case Param::S21:
        return "S21";
    case Param::S12:
        return "S12";
    case Param::S22:
        return "S22";
    }
    return "";
}

cdouble& Corrected(MeasuredData& d, Param p, int k) {
    switch (p) {
    case Param::S11:
        return d.S11[k];
    case Param::S21:
        return d.S21[k];
    case Param::S12:
        return d.S12[k];
    case Param::S22:
        return d.S22[k];
    }
    return d.S11[k];
}

// The per-point context of one processor call.
struct Point {
    Session& s;
    DataModel& m;
    int P; // point number, 1..NumPoints
    int k; // its array index
    MeasuredData& d = m.Meas;
    ErrorTermSet& t = m.Terms;

    // The forward record (or blocks) of the point into the raw S11 and S21 arrays.
    // Both directions of a two-port point into the raw arrays (switch-corrected by the full read, or
    // as the plain ratios), averaged; then the isolation terms of the point.
    bool ReadTwoPort(bool switchCorrected) {
        cdouble s11, s21, s12, s22;
        const int bw = m.Enh.BWIndex, raw = m.Plan.RawPointFlag[k];
        bool ok;
        if (switchCorrected) {
            ok = ReadFullPoint(s, s11, s21, s12, s22, bw, raw);
        } else {
            ok = ReadFwdPoint(s, s11, s21, bw, raw);
            ok = ReadRevPoint(s, s22, s12, bw, raw) && ok; // the reverse record is read all the same
        }
        if (!ok)
            return false;
        d.S11Raw[k] = s11, d.S21Raw[k] = s21, d.S12Raw[k] = s12, d.S22Raw[k] = s22;
        Average(d.S11Raw[k], 0);
        Average(d.S21Raw[k], 1);
        Average(d.S22Raw[k], 2);
        Average(d.S12Raw[k], 3);
        ShowAverages(3);
        UpdateIsolation2(s, d.S11Raw[k], d.S22Raw[k], P);
        return true;
    }

    // false when the instrument stopped sending within the point; the raw arrays are then untouched.
    bool ReadForward() {
        cdouble s11, s21;
        if (!ReadFwdPoint(s, s11, s21, m.Enh.BWIndex, m.Plan.RawPointFlag[k]))
            return false;
        d.S11Raw[k] = s11, d.S21Raw[k] = s21;
        return true;
    }

    void Plot(Param p) {
        if (!s.IsLibrary())
            s.graph().PlotPoint(Corrected(m.Meas, p, k).real(), Corrected(m.Meas, p, k).imag(), P, Name(p), 0,
                                false);
    }

    // Averages a raw reading in place through averaging object `obj` (0..3) when averaging is on.
    void Average(cdouble& raw, int obj) {
        if (m.Enh.NumAverages <= 1)
            return;
        std::optional<MovingAver>& av = m.MovAvObjects[obj];
        if (av)
            raw = av->AverData(P, raw); // an object not sized for the point passes it through
    }

    // "Averages: " and the readings averaged so far at point 1, shown while point 2 is processed.
    void ShowAverages(int obj) {
        if (m.Enh.NumAverages <= 1 || P != 2 || s.IsLibrary())
            return;
        const std::optional<MovingAver>& av = m.MovAvObjects[obj];
        const int count = av ? av->CounterValue(1) - 1 : 0;
        s.shell().SetStatusPanel(9, "Averages: " + std::to_string(count));
    }

    // The reference plane of one parameter, when its length is set.
    void RefPlane(Param p) {
        const ReferencePlane& r = m.Ref;
        double len = 0, delay = 0;
        switch (p) {
        case Param::S11:
            len = r.RefLenS11, delay = -2 * r.RefDelayS11;
            break;
        case Param::S21:
            len = r.RefLenS21, delay = -r.RefDelayS21;
            break;
        case Param::S12:
            len = r.RefLenS12, delay = -r.RefDelayS12;
            break;
        case Param::S22:
            len = r.RefLenS22, delay = -2 * r.RefDelayS22;
            break;
        }
        if (len == 0)
            return;
        cdouble& v = Corrected(m.Meas, p, k);
        v = ApplyRefPlane(s, v, delay, P);
    }

    // Conversion to the system impedance; parameters the calibration does not measure enter as the
    // placeholder, and all four converted values are stored.
    void ConvertImpedance(std::initializer_list<Param> measured) {
        const EmbeddingNetworks& e = m.Emb;
        if (!e.ConvertZo || e.ExtZoMatch)
            return;
        auto in = [&](Param p) {
            return std::find(measured.begin(), measured.end(), p) != measured.end() ? Corrected(d, p, k)
                                                                                    : kUnmeasured;
        };
        const SParams out =
            RenormaliseS(50, e.SysZo, {in(Param::S11), in(Param::S12), in(Param::S21), in(Param::S22)});
        d.S11[k] = out.m11, d.S12[k] = out.m12, d.S21[k] = out.m21, d.S22[k] = out.m22;
        // The placeholders written over the others are no measurement: left readable, an S21 sweep
        // at 75 ohms made an earlier measurement's S11 read the placeholder's -0.2 as that device's.
        for (Param p : {Param::S11, Param::S12, Param::S21, Param::S22})
            if (std::find(measured.begin(), measured.end(), p) == measured.end())
                d.Origin[static_cast<int>(p)] = {TraceOrigin::Holds::TwoPlans, TracePlanOf(m.Plan)};
    }

    // De-embedding, impedance conversion and hand-off of the measured parameters, in hand-off order.
    // Each measured trace then holds this point of the plan in force (the placeholders the
    // conversion writes into the others are no measurement).
    void Finish(void (*deEmbed)(DataModel&, int), std::initializer_list<Param> measured) {
        if (m.Emb.DeEmbedOn)
            deEmbed(m, k);
        ConvertImpedance(measured);
        for (Param p : measured) {
            d.Origin[static_cast<int>(p)].PointMeasured(m.Plan, P);
            Plot(p);
        }
    }
};

// The skeleton shared by every processor: take the points whose bytes have (half) arrived, at most a
// batch per call, and never beyond the plan: bytes still queued after its last point are surplus and
// purged, so they can neither be written past the arrays nor be read as the next sweep's data.
template <typename Body> std::string RunPoints(Session& s, int16_t& counter, bool twoPort, Body&& body) {
    DataModel& m = s.m();
    const int last = std::clamp<int>(m.Plan.NumPoints, 0, kMaxPoints);
    const int batch = PointsPerCall(m.Plan.NumPoints);
    for (int done = 0;; ++done) {
        if (counter >= last) {
            if (RxQueueCount(s) > 0)
                PurgeUSB(s);
            break;
        }
        if (done >= batch || !PointReady(s, counter, twoPort))
            break;
        ++counter;
        Point pt{s, m, counter, counter - 1};
        if (!body(pt)) {
            // The point broke off (a short read): storing its meaningless values would corrupt the
            // measurement, and what follows it in the queue is out of step. It is not taken.
            --counter;
            PurgeUSB(s);
            break;
        }
        if (!s.IsLibrary() && (pt.P == m.Plan.NumPoints || m.Run.RedrawDue)) {
            s.shell().PicGraphCls();
            s.graph().RedrawOverlay();
            s.shell().PicGraphRefresh();
            m.Run.RedrawDue = false;
        }
        // Events pass after every point, so a setting changed meanwhile applies from the next point
        // on. The library's blocking measurement never yields: nothing else may run in it meanwhile.
        if (!s.IsLibrary())
            DoPointEvents();
    }
    return "OK";
}

} // namespace

int PointsPerCall(int numPoints) {
    return std::max(1, static_cast<int>(RoundHalfEven(numPoints / 100.0)));
}

std::string ProcessS11Data(Session& s) {
    return RunPoints(s, s.m().Run.PointIndex, false, [](Point& pt) {
        MeasuredData& d = pt.d;
        const ErrorTermSet& t = pt.t;
        const int k = pt.k;
        if (!pt.ReadForward())
            return false;
        pt.Average(d.S11Raw[k], 0);
        pt.ShowAverages(0);
        d.S11[k] = CorrectOnePort(t.ED[k], t.ERT[k], t.ES[k], d.S11Raw[k]);
        pt.RefPlane(Param::S11);
        pt.Finish(DeEmbedS11, {Param::S11});
        return true;
    });
}

std::string ProcessS11S21Data(Session& s) {
    return RunPoints(s, s.m().Run.PointIndex2, false, [](Point& pt) {
        const DataModel& m = pt.m;
        MeasuredData& d = pt.d;
        const ErrorTermSet& t = pt.t;
        const int k = pt.k;
        if (!pt.ReadForward())
            return false;
        pt.Average(d.S11Raw[k], 0);
        const cdouble s11c = CorrectOnePort(t.ED[k], t.ERT[k], t.ES[k], d.S11Raw[k]);
        d.S11[k] = s11c;
        pt.RefPlane(Param::S11);
        if (!m.Emb.DeEmbedOn)
            pt.Plot(Param::S11);
        pt.Average(d.S21Raw[k], 1);
        pt.ShowAverages(1);
        UpdateIsolation1(pt.s, d.S11Raw[k], pt.P);
        d.S21[k] = CorrectEnhancedResponse(t.EX[k], t.ES[k], t.ETT[k], s11c, d.S21Raw[k]);
        pt.RefPlane(Param::S21);
        pt.Finish(DeEmbedS11S21, {Param::S11, Param::S21});
        return true;
    });
}

std::string ProcessS21Data(Session& s) {
    return RunPoints(s, s.m().Run.PointIndexS21, false, [](Point& pt) {
        MeasuredData& d = pt.d;
        const ErrorTermSet& t = pt.t;
        const int k = pt.k;
        if (!pt.ReadForward())
            return false;
        pt.Average(d.S11Raw[k], 1);
        pt.Average(d.S21Raw[k], 0);
        pt.ShowAverages(0);
        d.S21[k] = CorrectResponse(t.EX[k], t.ETT[k], d.S21Raw[k]);
        pt.RefPlane(Param::S21);
        pt.Finish(DeEmbedS21, {Param::S21});
        return true;
    });
}

namespace {

// What both two-port processors do after their own read, isolation and correction.
void FinishTwoPort(Point& pt) {
    for (Param p : {Param::S21, Param::S12, Param::S11, Param::S22})
        pt.RefPlane(p);
    pt.Finish(DeEmbedAll, {Param::S21, Param::S12, Param::S11, Param::S22});
}

void StoreCorrected(MeasuredData& d, int k, const SParams& c) {
    d.S11[k] = c.m11, d.S12[k] = c.m12, d.S21[k] = c.m21, d.S22[k] = c.m22;
}

} // namespace

std::string ProcessAllData(Session& s) {
    return RunPoints(s, s.m().Run.PointIndex2, true, [](Point& pt) {
        if (!pt.ReadTwoPort(false))
            return false;
        MeasuredData& d = pt.d;
        const int k = pt.k;
        StoreCorrected(d, k, Correct12Term(pt.t, k, {d.S11Raw[k], d.S12Raw[k], d.S21Raw[k], d.S22Raw[k]}));
        FinishTwoPort(pt);
        return true;
    });
}

std::string ProcessAllDataUT(Session& s) {
    return RunPoints(s, s.m().Run.PointIndex2, true, [](Point& pt) {
        if (!pt.ReadTwoPort(true))
            return false;
        MeasuredData& d = pt.d;
        const ErrorTermSet& t = pt.t;
        const int k = pt.k;
        d.S21Raw[k] -= t.EX[k];
        d.S12Raw[k] -= t.EXRev[k];
        if (!pt.m.Enh.MiscCorrOff) {
            d.S21Raw[k] = CDiv(d.S21Raw[k], t.HiBandCorrFwd[k]);
            d.S12Raw[k] = CDiv(d.S12Raw[k], t.HiBandCorrRev[k]);
        }
        StoreCorrected(d, k, CorrectUnknownThru(t, k, {d.S11Raw[k], d.S12Raw[k], d.S21Raw[k], d.S22Raw[k]}));
        FinishTwoPort(pt);
        return true;
    });
}

void UpdateIsolation1(Session& s, cdouble g1, int point) {
    if (!InRange(point))
        return;
    ErrorTermSet& t = s.m().Terms;
    const int k = point - 1;
    t.EX[k] = s.m().Cal.EnhIso == 1 ? t.IsoFwd0[k] + CMul(g1, t.IsoFwdP1[k]) : t.IsoFwd0[k];
}

void UpdateIsolation2(Session& s, cdouble g1, cdouble g2, int point) {
    if (!InRange(point))
        return;
    const CalState& c = s.m().Cal;
    ErrorTermSet& t = s.m().Terms;
    const int k = point - 1;
    if (c.EnhIso == 1) {
        t.EX[k] = CMul(t.IsoFwdP1[k], g1) + t.IsoFwd0[k] + CMul(t.IsoFwdP2[k], g2);
        t.EXRev[k] = CMul(t.IsoRevP1[k], g1) + t.IsoRev0[k] + CMul(t.IsoRevP2[k], g2);
    } else if (!c.IsoCalDone) {
        // The intercepts hold load-step leakage only after an insertable calibration; what a
        // non-insertable one finds there belongs to an earlier calibration. Clearing them also
        // keeps a saved calibration free of it.
        if (c.NonInsCalOn)
            t.IsoFwd0[k] = t.IsoRev0[k] = 0;
        t.EX[k] = t.IsoFwd0[k];
        t.EXRev[k] = t.IsoRev0[k];
    }
}

} // namespace tam
