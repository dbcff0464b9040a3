// Writing and reading a 10001-point two-port Touchstone file, beside scikit-rf reading the same
// file (median of several reads in one Python process): "skrf_over_ours" is its read time over
// ours; the goal is at least 2. For the record: resampling four parameters onto a 10001-point
// sweep, as a load does.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/run_benchmarks.h"
#include "measfiles/core/load_meas.h"
#include "measfiles/core/save_meas.h"
#include "platform/text_file.h"

namespace {

using namespace tam;

// Each parameter's magnitude and phase ramp linearly over t from 0 to 1; at the last point S21 has
// magnitude 0.5 and phase -300 rad.
struct LargeSweep {
    Session s;
    std::string path;
    LargeSweep() {
        s.InitGlobals();
        DataModel& m = s.m();
        m.Plan.NumPoints = kMaxPoints;
        m.Plan.StartFreq = 300000;
        m.Plan.StepFreq = (6e9 - 300000) / (kMaxPoints - 1);
        for (int i = 0; i < kMaxPoints; ++i) {
            const double t = i / double(kMaxPoints - 1);
            m.Meas.S11[i] = std::polar(0.1 + 0.3 * t, -20 * t);
            m.Meas.S21[i] = std::polar(0.9 - 0.4 * t, -300 * t);
            m.Meas.S12[i] = std::polar(0.01 + 0.02 * t, -290 * t);
            m.Meas.S22[i] = std::polar(0.2, 15 * t);
        }
        path = (std::filesystem::temp_directory_path() / "tambrel_bench_10001.s2p").string();
    }
    // Sweep() holds the only instance as a static, so the file is removed at program exit, not
    // after each benchmark.
    ~LargeSweep() { std::filesystem::remove(path); }
};

// The instance is built on the first call, and every benchmark shares its session and file path.
LargeSweep& Sweep() {
    static LargeSweep l;
    return l;
}

std::string WriteFile() {
    SaveMeasEngine eng(Sweep().s);
    eng.FormLoad();
    // FormLoad runs before FileText, and the time stamp is fixed so each call gets the same input.
    std::string text = eng.FileText(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    SaveTextFile(Sweep().path, text);
    return text;
}

// Median seconds of one scikit-rf read of the file; 0 when scikit-rf is not there.
double SkrfSeconds() {
    // The lambda runs only once; every later call returns the cached seconds.
    static double seconds = [] {
        const std::string script = std::string(TAMBREL_SOURCE_DIR) + "/tests/data/measfiles/skrf_io.py";
        // The script's error output is discarded, so a missing Python or scikit-rf shows only as a
        // result of 0.
        FILE* p = popen(("/usr/bin/python3 '" + script + "' time '" + Sweep().path + "' 7 2>/dev/null").c_str(), "r");
        if (!p) return 0.0;
        char buf[256];
        double t = 0;
        while (fgets(buf, sizeof buf, p))
            if (buf[0] == 'T' && buf[1] == ' ') t = std::atof(buf + 2);
        pclose(p);
        return t;
    }();
    return seconds;
}

void BM_WriteS2p10001(benchmark::State& state) {
    // Each run includes saving the file, because WriteFile writes it to disk as well as forming
    // the text.
    for (auto _ : state) benchmark::DoNotOptimize(WriteFile());
}
BENCHMARK(BM_WriteS2p10001)->Unit(benchmark::kMillisecond);

void BM_ReadS2p10001(benchmark::State& state) {
    // The file is written first so the reads always see a current file.
    WriteFile();
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = ReadTouchstoneFile(Sweep().path, LoadMeasEngine::Options());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r);
    }
    const double ours = total / static_cast<double>(n);
    const double skrf = SkrfSeconds();
    state.counters["skrf_ms"] = skrf * 1000;
    // The ratio is 0 when scikit-rf gave no time, which keeps a division by zero out of the
    // counter.
    state.counters["skrf_over_ours"] = skrf > 0 ? skrf / ours : 0;
}
BENCHMARK(BM_ReadS2p10001)->Unit(benchmark::kMillisecond);

void BM_ResampleFour10001(benchmark::State& state) {
    WriteFile();
    // The file is read once, outside the loop, so only StoreTable is timed.
    const auto r = ReadTouchstoneFile(Sweep().path, LoadMeasEngine::Options());
    DataModel& m = Sweep().s.m();
    m.Disp.DisplayLayout = "all";
    const char* params[] = {"S11", "S21", "S12", "S22"};
    // The four channels show S11, S21, S12 and S22, so each StoreTable resamples all four
    // parameters.
    for (int c = 1; c <= 4; ++c) m.Disp.GraphSet[c].Parameter = params[c - 1];
    LoadMeasEngine eng(Sweep().s);
    for (auto _ : state) eng.StoreTable(r.data);
}
BENCHMARK(BM_ResampleFour10001)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return tam::bench::RunBenchmarks(argc, argv); }
