// Host time of a full two-port sweep of 10001 points taken through the point processor, with
// averaging 4, reference planes on all four parameters, de-embedding of both fixture networks and
// conversion to 75 ohm, beside the time the USB full-speed link needs to carry the sweep's 640,064
// bytes (about 0.55 s). The counter usb_percent is the time per sweep in percent of 0.55 s;
// peak_rss_mb is the peak resident memory of the process so far. The plain variant switches every
// option off, so the difference is the cost of the options; the link-only variant reads and decodes
// the same sweep without processing it (one driver call per byte, as the link does). The program's
// processors pass window events after every point (a full pass, which asks the system for input,
// at most once a millisecond); the library's never do, and read a point's bytes in one driver call
// where the program takes one per byte, so the plain sweep in the library's build is the floor of
// both. What one pass costs when nothing is pending, beside a full pass, the last two show.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <memory>

#include "bench/run_benchmarks.h"
#include "graph/graph_module.h"
#include "graph/qimage_canvas.h"
#include "instrument/point_processing.h"
#include "instrument/point_reader.h"
#include "instrument/usb_link.h"
#include "platform/events.h"
#include "sim/virtual_instrument.h"

using namespace tam;

namespace {

constexpr int kPoints = 10001;
constexpr double kUsbSeconds = 0.55;

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A session on the virtual instrument with a 10001-point plan and a calibration in force.
struct Bench {
    TestClock clock;
    Session s;
    sim::VirtualInstrument vi{clock};

    explicit Bench(bool options, Profile profile = Profile::Program) : s(profile, &clock) {
        DataModel& m = s.m();
        InitGlobalsData(m, profile);
        vi.NoiseAt140k = 0;
        vi.Dut = sim::Bandpass(2e9, 200e6);
        std::vector<double> f(kPoints);
        m.Plan.NumPoints = kPoints;
        m.Plan.StartFreq = 1e6;
        m.Plan.StepFreq = (6e9 - 1e6) / (kPoints - 1);
        for (int i = 0; i < kPoints; ++i) {
            f[static_cast<size_t>(i)] = m.Plan.StartFreq + i * m.Plan.StepFreq;
            m.Plan.RawPointFlag[static_cast<size_t>(i)] = 0;
        }
        vi.SetPlanFrequencies(f);
        ErrorTermSet& t = m.Terms;
        for (int k = 0; k < kPoints; ++k) {
            const sim::TwelveTerms e = vi.Errors(f[static_cast<size_t>(k)]);
            t.ED[k] = e.ED, t.ERT[k] = e.ERT, t.ES[k] = e.ES, t.EX[k] = e.EX, t.ETT[k] = e.ETT,
            t.EL[k] = e.EL;
            t.EDRev[k] = e.EDRev, t.ERTRev[k] = e.ERTRev, t.ESRev[k] = e.ESRev, t.EXRev[k] = e.EXRev;
            t.ETTRev[k] = e.ETTRev, t.ELRev[k] = e.ELRev;
            t.IsoFwd0[k] = e.EX, t.IsoRev0[k] = e.EXRev;
        }
        m.Cal.CalOn = m.Cal.FullCalOn = true;
        if (options) {
            m.Enh.NumAverages = 4;
            for (auto& av : m.MovAvObjects)
                av.emplace().init(kPoints, 4);
            ReferencePlane& r = m.Ref;
            r.RefLenS11 = r.RefLenS21 = r.RefLenS12 = r.RefLenS22 = 0.01f;
            r.RefDelayS11 = r.RefDelayS22 = 30e-12f;
            r.RefDelayS21 = r.RefDelayS12 = 60e-12f;
            EmbeddingNetworks& e = m.Emb;
            e.DeEmbedOn = e.Port1NetOn = e.Port2NetOn = true;
            for (int k = 0; k < kPoints; ++k) {
                e.Port1NetS21[k] = e.Port1NetS12[k] = std::polar(0.95, -0.001 * k);
                e.Port2NetS21[k] = e.Port2NetS12[k] = std::polar(0.93, -0.0012 * k);
                e.Port1NetS11[k] = e.Port2NetS22[k] = {0.02, 0.01};
            }
            e.ConvertZo = true;
            e.SysZo = 75;
        }
        s.ftdi().SetBackend(&vi.Backend());
        OpenUSB(s, kUSBDescription);
        m.Inst.InstrumentOpen = true;
    }
};

// Sweeps taken by `take`, each started outside the timing (the instrument computes its records then).
template <typename Take>
void RunSweeps(benchmark::State& state, bool options, Take take,
               const std::function<void(Session&)>& prepare = {}, Profile profile = Profile::Program) {
    Bench b(options, profile);
    if (prepare)
        prepare(b.s);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SendCommand(b.s, "A");
        b.vi.Available(); // the instrument computes the whole sweep's records here, outside the timing
        b.s.m().Run.PointIndex2 = 0;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        take(b.s);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    benchmark::DoNotOptimize(b.s.m().Meas.S22.data());
    state.counters["usb_percent"] = 100 * seconds / static_cast<double>(state.iterations()) / kUsbSeconds;
    state.counters["peak_rss_mb"] = PeakRssMb();
}

void ProcessSweep(Session& s) {
    while (s.m().Run.PointIndex2 < kPoints)
        ProcessAllData(s);
}

void BM_FullTwoPortSweepWithAllOptions(benchmark::State& state) {
    RunSweeps(state, true, ProcessSweep);
}
BENCHMARK(BM_FullTwoPortSweepWithAllOptions)->Unit(benchmark::kMillisecond);

void BM_FullTwoPortSweepPlain(benchmark::State& state) {
    RunSweeps(state, false, ProcessSweep);
}
BENCHMARK(BM_FullTwoPortSweepPlain)->Unit(benchmark::kMillisecond);

// The same plain sweep without the window-event pass after every point (the library's build, which
// also hands nothing to the graph): the difference to the plain sweep above is what the passes cost.
void BM_FullTwoPortSweepPlainWithoutEventPasses(benchmark::State& state) {
    RunSweeps(state, false, ProcessSweep, {}, Profile::Library);
}
BENCHMARK(BM_FullTwoPortSweepPlainWithoutEventPasses)->Unit(benchmark::kMillisecond);

// The baseline: the same sweep only read off the link and decoded into its ratios, as the 12-term
// processor reads it. The processing's own share is the difference to the two above.
void BM_LinkReadsOnly(benchmark::State& state) {
    RunSweeps(state, false, [](Session& s) {
        cdouble s11, s21, s22, s12;
        for (int p = 0; p < kPoints; ++p) {
            ReadFwdPoint(s, s11, s21, 0, 0);
            ReadRevPoint(s, s22, s12, 0, 0);
        }
        benchmark::DoNotOptimize(s12);
    });
}
BENCHMARK(BM_LinkReadsOnly)->Unit(benchmark::kMillisecond);

// The main window's share: the same plain sweep handed point by point to the real graph module on
// a picture of PicGraph's size at 1920 x 1080, four channels (S11, S21, S12, S22 log magnitude),
// with the overlay redrawn whenever 300 ms have passed (the redraw timer) and at the last point.
struct PictureShell : ShellServices {
    QImageCanvas* canvas = nullptr;
    void PicGraphCls() override { canvas->Clear(); }
};

void BM_FullTwoPortSweepDrawn(benchmark::State& state) {
    QImageCanvas canvas(1757, 744);
    PictureShell shell;
    shell.canvas = &canvas;
    auto redrawDue = std::chrono::steady_clock::now();
    std::unique_ptr<GraphModule> graph;
    auto prepare = [&](Session& s) {
        graph = std::make_unique<GraphModule>(s, canvas);
        s.SetGraph(graph.get());
        s.SetShell(&shell);
        const char* params[] = {"", "S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c) {
            s.m().Disp.GraphSet[c].Parameter = params[c];
            s.m().Disp.GraphSet[c].Active = true;
        }
        s.m().Disp.DisplayLayout = "all";
        graph->RedrawGraphs(false);
    };
    RunSweeps(
        state, false,
        [&](Session& s) {
            while (s.m().Run.PointIndex2 < kPoints) {
                const auto now = std::chrono::steady_clock::now();
                if (now - redrawDue >= std::chrono::milliseconds(300)) {
                    s.m().Run.RedrawDue = true;
                    redrawDue = now;
                }
                ProcessAllData(s);
            }
        },
        prepare);
}
BENCHMARK(BM_FullTwoPortSweepDrawn)->Unit(benchmark::kMillisecond);

// The pass the program's processors make after every point, with nothing pending (a full pass at
// most once a millisecond included), beside the full pass the sweep loop makes once per call.
void BM_PointEventPassNothingPending(benchmark::State& state) {
    for (auto _ : state)
        DoPointEvents();
}
BENCHMARK(BM_PointEventPassNothingPending);

void BM_FullEventPassNothingPending(benchmark::State& state) {
    for (auto _ : state)
        DoEvents();
}
BENCHMARK(BM_FullEventPassNothingPending);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv); // the picture measures its texts with the platform's fonts
    return tam::bench::RunBenchmarks(argc, argv);
}
