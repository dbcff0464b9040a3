// The enhancement panel's work on the largest sweep, each as a fraction of one 16.7 ms display
// frame ("of_frame"; the goal is below 1): the system-impedance conversion of 10001 points of
// live data and of four memory traces, and resampling a 10001-row two-port fixture onto 10001
// sweep points.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench/run_benchmarks.h"
#include "model/embed_network.h"
#include "settings/core/enhance_engine.h"

namespace {

using namespace tam;

constexpr double kFrameSeconds = 1.0 / 60;

DataModel& Model() {
    static DataModel m = [] {
        DataModel d;
        InitGlobalsData(d, Profile::Program);
        d.Plan.NumPoints = kMaxPoints;
        d.Plan.StartFreq = 300000;
        d.Plan.StepFreq = (6e9 - 300000) / (kMaxPoints - 1);
        d.Cal.FullCalOn = true;
        const char* p[] = {"S11", "S21", "S12", "S22"};
        for (int i = 0; i < kMaxPoints; ++i) {
            const double t = i / double(kMaxPoints - 1);
            d.Meas.S11[i] = std::polar(0.1 + 0.3 * t, -20 * t);
            d.Meas.S21[i] = std::polar(0.9 - 0.4 * t, -300 * t);
            d.Meas.S12[i] = std::polar(0.01 + 0.02 * t, -290 * t);
            d.Meas.S22[i] = std::polar(0.2, 15 * t);
        }
        for (int c = 1; c <= 4; ++c) {
            d.Disp.GraphSet[c].Parameter = p[c - 1];
            d.Disp.GraphSet[c].MemValid = true;
            for (int pt = 1; pt <= kMaxPoints; ++pt)
                d.Trace.MemData(c, pt, 0) = 0.1 * c, d.Trace.MemData(c, pt, 1) = 0.01;
        }
        // A 10001-row fixture just wider than the sweep.
        EmbedNetworkTable& t = d.Emb.NetTables[0];
        for (int i = 0; i < kMaxPoints; ++i) {
            const double f = 200000 + i * (6.001e9 - 200000) / (kMaxPoints - 1);
            t.Freq.push_back(static_cast<float>(f));
        }
        for (int k = 0; k < 4; ++k) {
            t.Has[k] = true;
            for (int i = 0; i < kMaxPoints; ++i)
                t.S[k].push_back(std::polar(0.5, -1e-9 * t.Freq[i] * (k + 1)));
        }
        return d;
    }();
    return m;
}

template <class F> void PerFrame(benchmark::State& state, F work) {
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["of_frame"] = seconds / state.iterations() / kFrameSeconds;
}

void BM_ZoConversion10001(benchmark::State& state) {
    DataModel& m = Model();
    bool to75 = true;
    PerFrame(state, [&] {
        // Alternating there and back keeps the values bounded over the iterations.
        if (to75) {
            ConvertLiveZo(m, 50, 75, true);
            ConvertMemoryZo(m, 50, 75, false);
        } else {
            ConvertLiveZo(m, 75, 50, false);
            ConvertMemoryZo(m, 75, 50, true);
        }
        to75 = !to75;
    });
}
BENCHMARK(BM_ZoConversion10001)->Unit(benchmark::kMillisecond);

void BM_ResampleNetwork10001(benchmark::State& state) {
    DataModel& m = Model();
    PerFrame(state, [&] { benchmark::DoNotOptimize(ResampleNetwork(m.Emb, 0, m.Plan)); });
}
BENCHMARK(BM_ResampleNetwork10001)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return tam::bench::RunBenchmarks(argc, argv); }
