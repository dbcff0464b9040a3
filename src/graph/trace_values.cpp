#include "graph/trace_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "graph/graph_axes.h"
#include "model/complex_math.h"
#include "model/memory_trace.h"
#include "model/ref_plane.h"

namespace tam {

namespace {

bool IsReflection(const std::string& parameter) { return parameter == "S11" || parameter == "S22"; }

// "mU" shows thousandths of the value.
double UnitScaled(double v, const std::string& unit) { return unit == "mU" ? v / 0.001 : v; }

// The trace tables hold SWR in single precision: magnitude, cap and quotient.
float TraceSWR(cdouble z) {
    float g = static_cast<float>(CMag(z));
    if (g > 0.99f) g = 0.99f;
    return (1.0f + g) / (1.0f - g);
}

enum Conversion : int32_t { kConvMagdB = 1, kConvPhaseDeg = 2 };

// The conversion of the point's complex value, taken from the memo when the same conversion of
// the same value is stored there.
template <typename F>
double Converted(GraphModule& g, int channel, int kind, int point, cdouble z, Conversion conversion, F convert) {
    if (channel < 1 || channel > kGraphs || kind < 0 || kind >= kTraceKinds || point < 1 || point > kMaxPoints)
        return convert(z);
    auto& entries = g.st.Conversions.Entries[channel - 1][kind];
    if (entries.empty()) entries.resize(StoredTrace::kPoints);
    auto& e = entries[point];
    const uint64_t re = std::bit_cast<uint64_t>(z.real()), im = std::bit_cast<uint64_t>(z.imag());
    if (e.Conversion == conversion && e.Re == re && e.Im == im) return e.Value;
    const double v = convert(z);
    e = {re, im, v, conversion};
    return v;
}

double ConvertedMagdB(GraphModule& g, int channel, int kind, int point, cdouble z) {
    return Converted(g, channel, kind, point, z, kConvMagdB, [](cdouble v) { return MagdB(v); });
}

// PhaseDeg is single precision; the memo holds it exactly.
float ConvertedPhaseDeg(GraphModule& g, int channel, int kind, int point, cdouble z) {
    return static_cast<float>(
        Converted(g, channel, kind, point, z, kConvPhaseDeg, [](cdouble v) { return double(PhaseDeg(v)); }));
}

void HandOff(GraphModule& g, int channel, int point, int kind, const std::string& format) {
    if (SmoothingApplies(g, format))
        SmoothTrace(g, channel, point, kind);
    else
        PlotTracePoint(g, point, channel - 1, kind, g.m.Trace.DispValues(channel, point, 0), 0);
}

// Group delay from the phase step to the previous point of the same channel. Point 1 only
// records its phase and repeats the value it holds; a point without a finite delay (a CW sweep
// has no frequency step) stores and draws nothing.
void GroupDelay(GraphModule& g, cdouble z, int point, int channel, int kind, const std::string& format) {
    auto& dv = g.m.Trace.DispValues;
    float& prev = g.st.GDPrevPhase[channel];
    const float phase = ConvertedPhaseDeg(g, channel, kind, point, z);
    if (point == 1) {
        prev = phase;
        HandOff(g, channel, point, kind, format);
        return;
    }
    float d = prev - phase;
    prev = phase;
    if (d > 180) d = d - 360;
    if (d < -180) d = d + 360;
    double delay = (d / 57.295775) / (g.m.Plan.StepFreq * 6.2831853);
    const auto& unit = g.m.Disp.GraphSet[channel].Units;
    if (unit == "ps")
        delay /= 1e-12;
    else if (unit == "ns")
        delay /= 1e-9;
    else if (unit == "us")
        delay /= 1e-6;
    if (!std::isfinite(delay)) return;
    dv(channel, point, 0) = delay;
    dv(channel, 1, 0) = dv(channel, 2, 0);
    HandOff(g, channel, point, kind, format);
}

// Collects the point of the channel's data or memory trace (turned 5 ns back, so that time 0 falls
// 5 ns into the display) and, at the last point, transforms that trace's pass and plots it whole.
// The input serves the time-domain point counts only: with any other plan nothing is stored or
// drawn.
void TimeDomainPoint(GraphModule& g, cdouble z, int point, int channel, int kind) {
    auto& m = g.m;
    const int32_t n = m.Plan.NumPoints;
    if (!TimeDomain::IsTDPointCount(n) || point < 1 || point > n || channel < 1 || channel > kGraphs) return;
    const bool memory = kind == kTraceMemory;
    auto& input = (memory ? g.st.TDMemoryInput : g.st.TDInput)[channel];
    if (input.size() <= size_t(n)) input.resize(TimeDomain::kMaxInput + 1);
    input[point] = ApplyRefPlane(m.Plan, z, 5e-9, point);
    if (point != n) return;

    // While sweeping fast, each channel transforms its data on every second sweep only: a skipped
    // pass keeps the trace's previous picture. The redraw's passes are transformed every time and
    // leave the sweeps' rhythm be: a skipped memory pass would leave the memory trace flat at the
    // reference (the redraw resets it first), and a skipped data pass after a change of format
    // would show the other format's values as a step response.
    if (!memory && !g.st.Replotting) {
        bool& alternate = g.st.TDAlternate[channel];
        if (m.Run.SweepRunning && alternate && m.Enh.BWIndexReq <= 7) {
            alternate = false;
            return;
        }
        alternate = true;
    }
    for (int i = 1; i <= n; ++i) {
        g.td.TDInRe[i] = input[i].real();
        g.td.TDInIm[i] = input[i].imag();
    }
    g.s.shell().SetStatusPanel(5, "Computing TD");
    g.td.ComputeTD(g.s, m.TD.TDWindow, m.TD.TDTermination, m.TD.KaiserOrder, m.TD.TDTermRes);
    g.td.TDSplineSetup(g.s);
    const auto& unit = m.Disp.GraphSet[channel].Units;
    const double k = unit == "U" ? 1 : unit == "mU" ? 1000 : 0;
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>((m.TD.TDStart + (i - 1) * m.TD.TDStep) * 1e-9);
        const double v = k * g.td.TDSplineValue(g.s, t);
        // The channel's values are its data's, which the limit test reads: the memory's stay in
        // its stored trace, so that a skipped data pass never leaves the test the memory's values.
        if (!memory) m.Trace.DispValues(channel, i, 0) = v;
        PlotTracePoint(g, i, channel - 1, kind, v, 0);
    }
    g.s.shell().SetStatusPanel(5, m.Run.SweepStatusText);
}

void CalcTraceValue(GraphModule& g, cdouble z, int point, int channel, const std::string& format, int kind,
                    bool reflection) {
    if (point < 1 || point > kMaxPoints) return;
    auto& m = g.m;
    const auto& ch = m.Disp.GraphSet[channel];
    auto& dv = m.Trace.DispValues;

    // Only a memory of the parameter shown enters: S21 plus a memory of S11 (kept after the
    // channel switched parameter, with the warning that it cannot be displayed) would give the
    // trace, its markers and the limit test a sum of two parameters.
    if (m.Disp.DisplayMode == "Memory+" && MemoryShown(ch)) {
        const cdouble mem{m.Trace.MemData(channel, point, 0), m.Trace.MemData(channel, point, 1)};
        const auto& op = m.Disp.MemMathOp;
        if (op == "Plus")
            z += mem;
        else if (op == "Subtract")
            z -= mem;
        else if (op == "Divide")
            z = CDiv(z, mem);
    }

    const std::string& unit = ch.Units;
    double v;
    if (format == "LogMag") {
        v = ConvertedMagdB(g, channel, kind, point, z);
    } else if (format == "Phase") {
        v = ConvertedPhaseDeg(g, channel, kind, point, z);
    } else if (format == "Smith" || format == "Polar linear") {
        if (format == "Smith" && !reflection) return;
        double re = z.real(), im = z.imag();
        if (format == "Polar linear" && !reflection) {
            re = UnitScaled(re, unit);
            im = UnitScaled(im, unit);
        }
        dv(channel, point, 0) = re;
        dv(channel, point, 1) = im;
        PlotTracePoint(g, point, channel - 1, kind, re, im);
        return;
    } else if (format == "SWR") {
        if (!reflection) return;
        v = UnitScaled(TraceSWR(z), unit);
    } else if (format == "Group Delay") {
        GroupDelay(g, z, point, channel, kind, format);
        return;
    } else if (format == "LinMag" || format == "Real" || format == "Imag") {
        v = format == "LinMag" ? CMag(z) : format == "Real" ? z.real() : z.imag();
        v = UnitScaled(v, unit);
        if (reflection) {
            m.Trace.ReflValues(channel, point, 0) = z.real();
            m.Trace.ReflValues(channel, point, 1) = z.imag();
        }
    } else if (format == "TD") {
        TimeDomainPoint(g, z, point, channel, kind);
        return;
    } else {
        return;
    }
    dv(channel, point, 0) = v;
    HandOff(g, channel, point, kind, format);
}

// Channels of a layout: first and last.
bool LayoutChannels(const std::string& layout, int& first, int& last) {
    if (layout == "one")
        first = last = 1;
    else if (layout == "one-two")
        first = 1, last = 2;
    else if (layout == "three-four")
        first = 3, last = 4;
    else if (layout == "all")
        first = 1, last = 4;
    else
        return false;
    return true;
}

} // namespace

bool SmoothingApplies(GraphModule& g, const std::string& format) {
    if (g.m.Enh.SmoothPercent <= 0 || !g.s.shell().SmoothOnSelected()) return false;
    return format == "LogMag" || format == "Phase" || format == "SWR" || format == "Group Delay" ||
           format == "LinMag" || format == "Real" || format == "Imag";
}

bool ChannelComputed(const DataModel& m, int channel, int kind) {
    int first, last;
    if (!LayoutChannels(m.Disp.DisplayLayout, first, last) || channel < 1 || channel > kGraphs) return false;
    if (channel >= first && channel <= last) return true;
    // A hidden channel is still judged by the limit test: on values of this sweep, not on those of
    // whenever it was last shown, which would pass or fail a sweep on old data.
    return kind == kTraceData && m.Disp.GraphSet[channel].LimitOn && m.Lim.LimitsOn && m.Lim.LimitAlarm;
}

void PlotPoint(GraphModule& g, double re, double im, int point, const std::string& parameter, int kind) {
    for (int c = 1; c <= kGraphs; ++c)
        if (ChannelComputed(g.m, c, kind)) PlotChannelPoint(g, re, im, point, parameter, kind, c);
}

void PlotPoints(GraphModule& g, const CVec& data, int n, const std::string& parameter, int kind) {
    // Only the channels that show the parameter take its points; still point by point, as the
    // time-domain input and the group-delay phase follow the order of the points.
    int channels[kGraphs], count = 0;
    for (int c = 1; c <= kGraphs; ++c)
        if (ChannelComputed(g.m, c, kind) && g.m.Disp.GraphSet[c].Parameter == parameter) channels[count++] = c;
    if (count == 0) return;
    n = std::min<int>(n, int(data.size()));
    for (int p = 1; p <= n; ++p)
        for (int i = 0; i < count; ++i)
            PlotChannelPoint(g, data[p - 1].real(), data[p - 1].imag(), p, parameter, kind, channels[i]);
}

void PlotChannelPoint(GraphModule& g, double re, double im, int point, const std::string& parameter, int kind,
                      int channel) {
    const auto& ch = g.m.Disp.GraphSet[channel];
    if (parameter != ch.Parameter) return;
    if (IsReflection(parameter))
        CalcReflTraceValue(g, re, im, point, channel, ch.Format, kind);
    else if (parameter == "S21" || parameter == "S12")
        CalcTransTraceValue(g, re, im, point, channel, ch.Format, kind);
}

void CalcReflTraceValue(GraphModule& g, double re, double im, int point, int channel, const std::string& format,
                        int kind) {
    CalcTraceValue(g, {re, im}, point, channel, format, kind, true);
}

void CalcTransTraceValue(GraphModule& g, double re, double im, int point, int channel, const std::string& format,
                         int kind) {
    CalcTraceValue(g, {re, im}, point, channel, format, kind, false);
}

void SmoothTrace(GraphModule& g, int channel, int point, int kind) {
    auto& m = g.m;
    const int32_t numPoints = m.Plan.NumPoints;
    int n = int(m.Enh.SmoothPercent * double(numPoints) / 100);
    if (n < 1) n = 1;
    if (n > 3 && n % 2 == 0) n -= 1;
    const int half = n / 2;
    if (point < n) return;

    const auto& dv = m.Trace.DispValues;
    double s1 = 0, s2 = 0;
    float wsum = 0;
    for (int k = 0; k < n; ++k) {
        float w = 1;
        if (n > 3 && half > 1) {
            const int o = std::abs(k - half);
            w = static_cast<float>(0.8 * (half - o) / (half - 1) + 0.2);
            if (w > 1) w = 1;
        }
        const int i = point - n + 1 + k;
        s1 += w * dv(channel, i, 0);
        s2 += w * dv(channel, i, 1);
        wsum += w;
    }
    auto& sm = m.Trace.DispValuesSmooth;
    const int centre = point - half;
    const float v1 = static_cast<float>(s1 / wsum), v2 = static_cast<float>(s2 / wsum);
    sm(channel, centre, 0) = v1;
    sm(channel, centre, 1) = v2;
    PlotTracePoint(g, centre, channel - 1, kind, v1, v2);

    // The window cannot centre on the first and last half-apertures: they repeat its ends.
    auto repeat = [&](int from, int to, int source) {
        for (int i = from; i <= to; ++i) {
            sm(channel, i, 0) = sm(channel, source, 0);
            sm(channel, i, 1) = sm(channel, source, 1);
            PlotTracePoint(g, i, channel - 1, kind, sm(channel, i, 0), sm(channel, i, 1));
        }
    };
    if (point == n) repeat(1, half, centre);
    if (point == numPoints && half >= 1) repeat(numPoints - half + 1, numPoints, numPoints - half);
}

void GraphModule::PlotPoint(double re, double im, int point, const std::string& parameter, int trace, bool) {
    tam::PlotPoint(*this, re, im, point, parameter, trace);
}

} // namespace tam
