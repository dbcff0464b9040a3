// The library's read-out of a whole 10001-point trace as one text, through the operation list's
// handler (the path the dispatch interface takes): LOGMAG, LOGMAG with 10 % smoothing, and group
// delay with its table recomputed. Reference: the USB transfer of the same sweep, 0.55 s; goal:
// under 5 % of it each; "goal_ratio" is the time over that goal.
// Also the library's load of a 10001-point full 12-term calibration file, with the copy of the
// model kept for a failed load and the post-load steps: goal under 200 ms, as the program's
// reader; "load_goal_ratio" is the time over that goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>

#include "calfile/cal_file.h"
#include "automation/core/operations.h"
#include "automation/core/tambrex.h"
#include "bench/run_benchmarks.h"
#include "platform/text_file.h"

namespace {

using namespace tam;
using namespace tam::automation;

constexpr double kSweepSeconds = 0.55;
constexpr double kGoalSeconds = 0.05 * kSweepSeconds;

struct Trace {
    TestClock clock;
    LibraryState st{&clock};
    Trace() {
        DataModel& m = st.m();
        m.Plan.NumPoints = kMaxPoints;
        m.Plan.StartFreq = 300000;
        m.Plan.StepFreq = (6e9 - 300000) / (kMaxPoints - 1);
        for (int k = 0; k < kMaxPoints; ++k) {
            const double ph = -2 * 3.141592653589793 * (m.Plan.StartFreq + k * m.Plan.StepFreq) * 3e-9;
            m.Meas.S21[k] = std::polar(0.5 + 0.1 * std::sin(k * 0.01), ph);
        }
    }
};

void ReadAll(benchmark::State& state, const char* format, int16_t smooth) {
    Trace t;
    t.st.m().Enh.SmoothPercent = smooth;
    t.st.m().Enh.SmoothingOn = smooth > 0;
    const com::Variant para = com::Variant::Text("S21"), type = com::Variant::Text(format), pnt = com::Variant::Int(0);
    const TLVARIANT* args[3] = {&para.get(), &type.get(), &pnt.get()};
    const Operation& getData = OperationAt(17);
    size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        t.st.MarkTablesStale(); // a new measurement each time
        Tambrex tx(t.st);
        const auto start = std::chrono::steady_clock::now();
        com::Variant r = getData.handler(tx, OpArgs(args, 3));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bytes = com::VarText(r.get()).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
    state.counters["goal_ratio"] = seconds / state.iterations() / kGoalSeconds;
    state.counters["sweep_ratio"] = seconds / state.iterations() / kSweepSeconds;
}

void BM_GetDataLogMag(benchmark::State& s) { ReadAll(s, "LOGMAG", 0); }
void BM_GetDataLogMagSmoothed10(benchmark::State& s) { ReadAll(s, "LOGMAG", 10); }
void BM_GetDataGroupDelay(benchmark::State& s) { ReadAll(s, "GD", 0); }

BENCHMARK(BM_GetDataLogMag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetDataLogMagSmoothed10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetDataGroupDelay)->Unit(benchmark::kMillisecond);

void BM_LoadCalLargest(benchmark::State& state) {
    TestClock clock;
    LibraryState st{&clock};
    st.s().InitGlobals();
    DataModel& m = st.m();
    m.Plan.NumPoints = kMaxPoints;
    m.Plan.StartFreq = 300000;
    m.Plan.StepFreq = (6e9 - 300000) / (kMaxPoints - 1);
    m.Plan.StopFreq = 6e9;
    m.Cal.CalOn = m.Cal.FullCalOn = true;
    m.Cal.CalType = "All";
    std::mt19937_64 rng(7);
    std::normal_distribution<double> v(0.0, 0.3);
    for (int i = 0; i < kNumTerms; ++i)
        for (CVec* a : {&m.Terms.Term(i), &m.Terms.SavedTerms[i]})
            for (auto& x : *a) x = {v(rng), v(rng)};
    m.Terms.SavedNumPoints = kMaxPoints;
    const std::string path = (std::filesystem::temp_directory_path() / "tambrel-bench-libcal.cal").string();
    if (!SaveTextFile(path, WriteCalFile(st.s())).error.empty()) state.SkipWithError("cannot write the file");
    Tambrex t(st);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string answer = t.RemoteReadCalFile(path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (answer != "OK") state.SkipWithError(answer.c_str());
    }
    state.counters["load_goal_ratio"] = seconds / static_cast<double>(state.iterations()) / 0.200;
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadCalLargest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return tam::bench::RunBenchmarks(argc, argv); }
