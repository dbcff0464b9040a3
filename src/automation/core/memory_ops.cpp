// Memory traces, memory math and the trace search.

#include <cmath>

#include "automation/core/tambrex.h"
#include "model/complex_math.h"
#include "model/textfmt.h"

namespace tam::automation {

namespace {
constexpr int kWidthPoints = 1024;
} // namespace

double FieldNumber(const std::string& text) {
    const auto v = ParseNumber(text);
    if (!v) com::Raise(13);
    return *v;
}

std::string Tambrex::SaveToMem(const Var& para) {
    const int p = SParamIndex(AsciiUpper(com::VarText(para)));
    if (p < 0) return "Error";
    // A trace of another plan would be stored as this plan's memory, and only in part.
    if (!TraceOnPlanInForce(st_.m(), p)) return "Error";
    DataModel& m = st_.m();
    MemoryTrace& t = st_.mem[p];
    const CVec& z = Trace(m, p);
    std::copy(z.begin(), z.begin() + m.Plan.NumPoints, t.Mem.begin());
    t.origin = TraceOrigin::Of(m.Plan);
    t.MemGroupDelayStale = true;
    m.Disp.MemLoaded = true;
    return "OK";
}

double Tambrex::RemoteGroupDelayMem(const std::string& para, int16_t Pnt) {
    const int p = SParamIndex(para);
    if (p < 0) return -1;
    MemoryTrace& t = st_.mem[p];
    if (t.MemGroupDelayStale) {
        const auto& plan = st_.m().Plan;
        GroupDelayTableOf(t.Mem, plan.NumPoints, plan.StepFreq, t.MemGroupDelayTable);
        t.MemGroupDelayStale = false;
    }
    return t.MemGroupDelayTable[Pnt - 1];
}

std::string Tambrex::RemoteGetMem(const std::string& para, const std::string& MeasType, int16_t Pnt) {
    const DataModel& m = st_.m();
    if (Pnt < 1 || Pnt > m.Plan.NumPoints) return "Error";
    const double f = m.Plan.StartFreq + (Pnt - 1) * m.Plan.StepFreq;
    const int p = SParamIndex(para);
    if (p < 0) return "Error";
    // A memory of another plan has no value at this plan's points.
    if (!st_.mem[p].origin.ReadOn(m.Plan)) return "Error";
    const cdouble v = st_.mem[p].Mem[Pnt - 1];
    double value;
    if (MeasType == "REAL") value = v.real();
    else if (MeasType == "IMAG") value = v.imag();
    else if (MeasType == "LOGMAG") value = MagdB(v, Profile::Library);
    else if (MeasType == "LINMAG") value = CMag(v);
    else if (MeasType == "PHASE") value = PhaseDeg(v, Profile::Library);
    else if (MeasType == "SWR") {
        double g = CMag(v);
        if (g > 0.999) g = 0.999;
        value = (1 + g) / (1 - g);
    } else if (MeasType == "GD") value = RemoteGroupDelayMem(para, Pnt);
    else return "Error";
    return NumText(f) + "," + NumText(value);
}

std::string Tambrex::GetMem(const Var& para, const Var& MeasType, const Var& Pnt) {
    const std::string p = AsciiUpper(com::VarText(para));
    const std::string t = AsciiUpper(com::VarText(MeasType));
    return RemoteGetMem(p, t, com::VarInt(Pnt));
}

std::string Tambrex::AppMemMath(const Var& para, const Var& Func) {
    if (!st_.m().Disp.MemLoaded) return "No Memory";
    return RemoteMemMath(AsciiUpper(com::VarText(para)), AsciiUpper(com::VarText(Func)));
}

std::string Tambrex::RemoteMemMath(const std::string& para, const std::string& Func) {
    if (Func != "/" && Func != "+" && Func != "-" && Func != "RESTORE") return "Error";
    const int p = SParamIndex(para);
    if (p < 0) return "Error";
    DataModel& m = st_.m();
    MemoryTrace& t = st_.mem[p];
    CVec& d = Trace(m, p);
    const int32_t n = m.Plan.NumPoints;
    const TracePlan plan = TracePlanOf(m.Plan);
    if (Func == "RESTORE") {
        // Nothing to undo: restoring an empty backup would wipe the trace and answer OK. A backup
        // of another plan would put that plan's points over this plan's trace.
        if (t.backupPlan != plan) return "Error";
        std::copy(t.MemMathBackup.begin(), t.MemMathBackup.begin() + n, d.begin());
    } else {
        // Point k of two plans is no point of either: a trace of another plan is not combined, and
        // a memory of another plan is no memory of this one.
        if (!TraceOnPlanInForce(m, p)) return "Error";
        // MemLoaded is one flag for four memories and a loaded file sets it as the file says: a
        // parameter never stored holds zeros, and "/" by them put 0 in every point of the
        // measurement under an "OK".
        if (t.origin.holds == TraceOrigin::Holds::Defaults || !t.origin.ReadOn(m.Plan)) return "No Memory";
        for (int i = 0; i < n; ++i) {
            t.MemMathBackup[i] = d[i];
            if (Func == "/") d[i] = CDiv(d[i], t.Mem[i]);
            else if (Func == "+") d[i] = d[i] + t.Mem[i];
            else d[i] = d[i] - t.Mem[i];
        }
        t.backupPlan = plan;
    }
    m.Meas.Origin[p] = TraceOrigin::Of(m.Plan);
    // Tables computed before the step would answer "GD" and "TD" for the trace as it was (a group
    // delay of 1e-10 s beside a phase of 0 after a division by itself).
    st_.MarkTablesStale();
    return "OK";
}

std::string Tambrex::FndPt(const Var& Freq, const Var& para, const Var& MeasType, const Var& Func) {
    const float f = com::VarSingle(Freq);
    return RemoteFindPoint(f, AsciiUpper(com::VarText(para)), AsciiUpper(com::VarText(MeasType)), AsciiUpper(com::VarText(Func)));
}

std::string Tambrex::RemoteFindPoint(float Freq, const std::string& para, const std::string& MeasType,
                                     const std::string& Func) {
    const DataModel& m = st_.m();
    const auto& plan = m.Plan;
    if (!(static_cast<float>(m.Inst.MinFreq / 1e6) <= Freq && Freq <= static_cast<float>(m.Inst.MaxFreq / 1e6)))
        return "Error";
    const double p0d = std::floor((static_cast<double>(Freq) * 1e6 - plan.StartFreq) / plan.StepFreq + 1.5);
    if (!(p0d >= 1 && p0d <= plan.NumPoints)) return "Error";
    const int p0 = static_cast<int>(p0d);
    const int32_t n = plan.NumPoints;
    auto freqOf = [&](int k) { return plan.StartFreq + (k - 1) * plan.StepFreq; };

    // One point of the read-out as a single-precision value; false when it is not two fields.
    auto read = [&](int k, float& v) {
        const std::string t = RemoteGetData(para, MeasType, static_cast<int16_t>(k));
        const auto comma = t.find(',');
        if (comma == std::string::npos || t.find(',', comma + 1) != std::string::npos) return false;
        v = static_cast<float>(FieldNumber(t.substr(comma + 1)));
        return true;
    };

    if (Func == "NORMAL") return RemoteGetData(para, MeasType, static_cast<int16_t>(p0)) + "," + NumText(p0);
    const bool peak = Func == "PK" || Func == "-3DB" || Func == "-6DB";
    const bool dip = Func == "MIN" || Func == "+3DB" || Func == "+6DB";
    if (!peak && !dip) return "Error";
    const bool width = Func != "PK" && Func != "MIN";
    if (width && MeasType != "LOGMAG") return "Error";

    // The widths' working table holds 1024 points: a longer sweep runs out of it at point 1025.
    std::vector<float> values(kWidthPoints);
    float best = peak ? -1e9f : 1e9f;
    int pk = 1;
    for (int k = 1; k <= n; ++k) {
        float v;
        if (!read(k, v)) return "Error";
        if (width) {
            if (k > kWidthPoints) com::Raise(9);
            values[k - 1] = v;
        }
        if (peak ? v > best : v < best) {
            best = v;
            pk = k;
        }
    }
    if (!width) return NumText(freqOf(pk)) + "," + NumText(best) + "," + NumText(pk);

    const float delta = (Func == "-3DB" || Func == "+3DB") ? 3.0f : 6.0f;
    auto distance = [&](int k) {
        return peak ? std::fabs(best - values[k - 1] - delta) : std::fabs(best - values[k - 1] + delta);
    };
    int left = 1, right = n;
    if (pk != 1) {
        float d = 0;
        for (int k = pk - 1; k >= 1; --k)
            if (k == pk - 1 || distance(k) < d) {
                d = distance(k);
                left = k;
            }
    }
    if (pk != n) {
        float d = 0;
        for (int k = pk + 1; k <= n; ++k)
            if (k == pk + 1 || distance(k) < d) {
                d = distance(k);
                right = k;
            }
    }
    const double w = (right - left) * plan.StepFreq;
    return NumText(freqOf(pk)) + "," + NumText(best) + "," + NumText(w) + "," + NumText(pk);
}

} // namespace tam::automation
