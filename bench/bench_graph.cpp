// Trace values and pixels of a full sweep on four channels, and the time-domain transform of the
// largest time-domain sweep. Both run within the 300 ms redraw pacing of a sweep; the goal is
// 5 ms each, so that the redraw pacing never waits on them. Then the full and the overlay redraw
// of the graph picture against a display frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <numbers>

#include <QGuiApplication>

#include "bench/run_benchmarks.h"
#include "graph/graph_axes.h"
#include "graph/qimage_canvas.h"
#include "graph/recording_canvas.h"
#include "graph/time_domain.h"
#include "graph/trace_values.h"

using namespace tam;

namespace {

constexpr double kPacingMs = 300;
constexpr double kGoalMs = 5;

void Report(benchmark::State& state, double totalMs) {
    const double ms = totalMs / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["of_5ms_goal"] = ms / kGoalMs;
    state.counters["of_300ms_pacing"] = ms / kPacingMs;
}

template <typename F>
double TimeMs(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// One S11+S21 sweep of 10001 points onto four channels: S21 log magnitude, S21 phase, S11 Smith
// chart, S21 group delay.
static void BM_SweepValuesAndPixels(benchmark::State& state) {
    Session s;
    s.InitGlobals();
    auto& m = s.m();
    m.Plan.NumPoints = 10001;
    m.Plan.StepFreq = (m.Plan.StopFreq - m.Plan.StartFreq) / 10000;
    m.Disp.DisplayLayout = "all";
    m.Disp.GridDivs = 10;
    const char* formats[] = {"LogMag", "Phase", "Smith", "Group Delay"};
    const char* units[] = {"dB", "deg", "U", "ns"};
    RecordingCanvas pic(1600, 1000);
    GraphModule g(s, pic);
    InitTracePens(g);
    for (int c = 1; c <= 4; ++c) {
        auto& ch = m.Disp.GraphSet[c];
        ch.Parameter = c == 3 ? "S11" : "S21";
        ch.Format = formats[c - 1];
        ch.Units = units[c - 1];
        g.st.Axes[c - 1].PlotRect = {50 + 800 * ((c - 1) % 2), 80 + 450 * ((c - 1) / 2), 760 + 800 * ((c - 1) % 2),
                                     450 + 450 * ((c - 1) / 2)};
        SetGraphAxes(g, c - 1, c == 1, true, m.Plan.StartFreq, m.Plan.StepFreq, ch.RefValue, ch.ScalePerDiv, ch.RefPos,
                     10001, ch.Units, c == 3, false, false);
    }
    CVec s11(10001), s21(10001);
    for (int i = 0; i < 10001; ++i) {
        const double f = m.Plan.StartFreq + i * m.Plan.StepFreq;
        s11[i] = std::polar(0.3, -2 * std::numbers::pi * f * 1.3e-9);
        s21[i] = std::polar(0.8, -2 * std::numbers::pi * f * 2.1e-9);
    }
    double total = 0;
    for (auto _ : state) {
        total += TimeMs([&] {
            for (int p = 1; p <= 10001; ++p) {
                PlotPoint(g, s11[p - 1].real(), s11[p - 1].imag(), p, "S11", kTraceData);
                PlotPoint(g, s21[p - 1].real(), s21[p - 1].imag(), p, "S21", kTraceData);
            }
        });
        benchmark::DoNotOptimize(g.st.Trace(3, kTraceData).Pixel[5000]);
    }
    Report(state, total);
}
BENCHMARK(BM_SweepValuesAndPixels)->Unit(benchmark::kMillisecond);

// What the last point of a 4096-point time-domain sweep computes: the transform with the
// Kaiser-Bessel window, the spline, and the step response at every displayed point.
static void BM_TimeDomain4096(benchmark::State& state) {
    Session s;
    s.InitGlobals();
    auto& m = s.m();
    m.Plan.NumPoints = 4096;
    m.Plan.StartFreq = m.Plan.StepFreq = 6e9 / 4096;
    m.Plan.StopFreq = m.Plan.StartFreq + 4095 * m.Plan.StepFreq;
    m.TD.TDMaxSpan = float(4095 / (m.Plan.StopFreq - m.Plan.StartFreq) * 1e9);
    TimeDomain td;
    for (int i = 1; i <= 4096; ++i) {
        const cdouble z = std::polar(0.5, -2 * std::numbers::pi * i * m.Plan.StepFreq * 7e-9);
        td.TDInRe[i] = z.real();
        td.TDInIm[i] = z.imag();
    }
    double total = 0, sum = 0;
    for (auto _ : state) {
        total += TimeMs([&] {
            td.ComputeTD(s, "KaiserB", "Auto", 6, 50);
            td.TDSplineSetup(s);
            for (int i = 1; i <= 4096; ++i) sum += td.TDSplineValue(s, (-5 + (i - 1) * 0.02) * 1e-9);
        });
    }
    benchmark::DoNotOptimize(sum);
    Report(state, total);
}
BENCHMARK(BM_TimeDomain4096)->Unit(benchmark::kMillisecond);

// The full redraw the settings windows end in, and the overlay redraw of a sweep, on the graph
// picture at 1920 x 1080: four graphs of 10001 points (S11 and S21 log magnitude, S11 Smith, S21
// phase), four markers with the panel, memory and limits on channel 1. Each against a display
// frame of 16.7 ms; goals 0.5 and 0.1 frames.
namespace {

constexpr double kFrameMs = 1000.0 / 60;

struct RedrawRig {
    Session s;
    QImageCanvas pic{1760, 745};
    GraphModule g{s, pic};
    RedrawRig() {
        s.InitGlobals();
        auto& m = s.m();
        m.Col.TextScaleY = 1.40625f;
        m.Plan.NumPoints = 10001;
        m.Plan.StepFreq = (m.Plan.StopFreq - m.Plan.StartFreq) / 10000;
        m.Disp.DisplayLayout = "all";
        m.Disp.DisplayMode = "Data+";
        m.Lim.LimitsOn = true;
        m.Mark.MarkerPanelOn = true;
        const char* params[] = {"S11", "S21", "S11", "S21"};
        const char* formats[] = {"LogMag", "LogMag", "Smith", "Phase"};
        const char* units[] = {"dB", "dB", "U", "deg"};
        for (int c = 1; c <= 4; ++c) {
            auto& ch = m.Disp.GraphSet[c];
            ch.Parameter = params[c - 1];
            ch.Format = formats[c - 1];
            ch.Units = units[c - 1];
            ch.Active = c == 1;
        }
        m.Disp.GraphSet[4].ScalePerDiv = 45;
        m.Disp.GraphSet[1].MemValid = true;
        m.Disp.GraphSet[1].MemParameter = "S11";
        m.Disp.GraphSet[1].LimitOn = true;
        for (int i = 0; i < 10001; ++i) {
            const double f = m.Plan.StartFreq + i * m.Plan.StepFreq;
            m.Meas.S11[i] = std::polar(0.3, -2 * std::numbers::pi * f * 1.3e-9);
            m.Meas.S21[i] = std::polar(0.8, -2 * std::numbers::pi * f * 2.1e-9);
            m.Trace.MemData(1, i + 1, 0) = 0.25;
            m.Trace.LimitValues(1, i + 1, 0) = -5;
            m.Trace.LimitValues(1, i + 1, 1) = -20;
        }
        for (int n = 1; n <= 4; ++n) {
            auto& mk = m.Mark.MarkerSettings[n];
            mk.Shown = true;
            mk.Point = int16_t(2000 * n);
            mk.IsRef = n == 1;
            mk.IsActive = n == 2;
        }
        g.RedrawGraphs(false);
    }
};

void ReportFrames(benchmark::State& state, double totalMs, double goal) {
    const double ms = totalMs / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["of_16.7ms_frame"] = ms / kFrameMs;
    state.counters["goal_frames"] = goal;
}

} // namespace

static void BM_RedrawGraphsFourGraphs(benchmark::State& state) {
    RedrawRig rig;
    double total = 0;
    for (auto _ : state) total += TimeMs([&] { rig.g.RedrawGraphs(true); });
    ReportFrames(state, total, 0.5);
}
BENCHMARK(BM_RedrawGraphsFourGraphs)->Unit(benchmark::kMillisecond);

// The same redraw with every data point new since the last one, so that no conversion of the
// previous redraw can be reused: with plotted false the data changed without being plotted (a
// loaded file), the worst case; with plotted true a sweep plotted each point as it came, as the
// sweep loop does, before the redraw.
static void BM_RedrawGraphsAfterNewData(benchmark::State& state) {
    const bool plotted = state.range(0) != 0;
    RedrawRig rig;
    auto& meas = rig.s.m().Meas;
    const cdouble turn = std::polar(1.0, 1e-3);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10001; ++i) {
            meas.S11[i] *= turn;
            meas.S21[i] *= turn;
            if (plotted) {
                rig.g.PlotPoint(meas.S11[i].real(), meas.S11[i].imag(), i + 1, "S11", kTraceData, false);
                rig.g.PlotPoint(meas.S21[i].real(), meas.S21[i].imag(), i + 1, "S21", kTraceData, false);
            }
        }
        state.ResumeTiming();
        total += TimeMs([&] { rig.g.RedrawGraphs(true); });
    }
    ReportFrames(state, total, 0.5);
}
BENCHMARK(BM_RedrawGraphsAfterNewData)->ArgName("plotted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_OverlayRedraw(benchmark::State& state) {
    RedrawRig rig;
    double total = 0;
    for (auto _ : state)
        total += TimeMs([&] {
            rig.pic.Clear();
            rig.g.RedrawOverlay();
        });
    ReportFrames(state, total, 0.1);
}
BENCHMARK(BM_OverlayRedraw)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return tam::bench::RunBenchmarks(argc, argv);
}
