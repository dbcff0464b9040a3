// Writing and reading the largest calibration file: a 10001-point full 12-term calibration with
// its backup terms. Goal: each under 200 ms; "goal_ratio" is the time over that goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "bench/run_benchmarks.h"
#include "calfile/cal_file.h"

namespace {

using namespace tam;

// Report divides the mean seconds of one run by this, so a mean of 0.1 s gives a goal_ratio of
// 0.5.
constexpr double kGoalSeconds = 0.200;

// A session holding a full calibration of the largest plan; the values carry all their digits.
struct LargeCal {
    Session s;
    std::string path;
    // InitGlobals runs first so the plan's start and stop are set before the step is derived from
    // them; the divisor kMaxPoints - 1 puts the last point exactly on StopFreq.
    LargeCal() {
        s.InitGlobals();
        DataModel& m = s.m();
        m.Inst.MaxFreq = 6020000000.0;
        m.Plan.NumPoints = kMaxPoints;
        m.Plan.StepFreq = (m.Plan.StopFreq - m.Plan.StartFreq) / (kMaxPoints - 1);
        m.Cal.CalOn = m.Cal.FullCalOn = true;
        m.Cal.CalType = "All";
        // The fixed seed 7 gives every run the same values and the same file, so times compare
        // between runs.
        std::mt19937_64 rng(7);
        std::normal_distribution<double> v(0.0, 0.3);
        // Both the live terms and the saved backup terms are filled, so the file carries the full
        // 12-term set twice.
        for (int i = 0; i < kNumTerms; ++i)
            for (CVec* a : {&m.Terms.Term(i), &m.Terms.SavedTerms[i]})
                for (auto& x : *a) x = {v(rng), v(rng)};
        for (CVec* a : {&m.Meas.S11, &m.Meas.S21, &m.Meas.S12, &m.Meas.S22, &m.Meas.MemConvS11, &m.Meas.MemConvS12,
                        &m.Meas.MemConvS21, &m.Meas.MemConvS22})
            for (auto& x : *a) x = {v(rng), v(rng)};
        // Channels and points count from 1 here, and each point has two planes; the smoothed
        // values are narrowed to float.
        for (int c = 1; c <= 4; ++c)
            for (int p = 1; p <= kMaxPoints; ++p)
                for (int plane = 0; plane < 2; ++plane) {
                    m.Trace.DispValues(c, p, plane) = v(rng) * 40;
                    m.Trace.MemData(c, p, plane) = v(rng);
                    m.Trace.DispValuesSmooth(c, p, plane) = static_cast<float>(v(rng) * 40);
                }
        // The saved plan fields copy the live plan, so the backup terms describe the same sweep as
        // the live ones.
        m.Terms.SavedNumPoints = kMaxPoints;
        m.Terms.SavedStartFreq = m.Plan.StartFreq;
        m.Terms.SavedStopFreq = m.Plan.StopFreq;
        m.Terms.SavedStepFreq = m.Plan.StepFreq;
        path = (std::filesystem::temp_directory_path() / "tambrel-bench-calfile.cal").string();
    }
    // The file in the temporary directory is removed when the rig goes out of scope, after the
    // benchmark ends.
    ~LargeCal() { std::filesystem::remove(path); }
};

using Clock = std::chrono::steady_clock;

// The mean time of one run as a share of the goal, and the file size.
void Report(benchmark::State& state, double seconds, size_t bytes) {
    // The byte count is that of the last run's text; the file size does not change between runs.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["goal_ratio"] = seconds / static_cast<double>(state.iterations()) / kGoalSeconds;
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_WriteCalFile(benchmark::State& state) {
    LargeCal cal;
    size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The timing covers both forming the text and saving it to disk.
        const std::string text = WriteCalFile(cal.s);
        const SaveOutcome r = SaveTextFile(cal.path, text);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        if (!r.error.empty()) state.SkipWithError(r.error.c_str());
        bytes = text.size();
    }
    Report(state, seconds, bytes);
}
BENCHMARK(BM_WriteCalFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCalFile(benchmark::State& state) {
    LargeCal cal;
    // The file is written once, outside the timing, so each run only reads and parses it.
    const std::string text = WriteCalFile(cal.s);
    SaveTextFile(cal.path, text);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::string content, error;
        const bool read = ReadTextFile(cal.path, content, error);
        // The text is moved into ReadCalFile, and a run counts as loaded only on
        // CalReadResult::Loaded; the load goes into the same session that wrote the file.
        const bool loaded = read && ReadCalFile(cal.s, std::move(content)) == CalReadResult::Loaded;
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        // The error text from ReadTextFile is shown only when the read itself failed.
        if (!loaded) state.SkipWithError(read ? "not loaded" : error.c_str());
    }
    Report(state, seconds, text.size());
}
BENCHMARK(BM_ReadCalFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return tam::bench::RunBenchmarks(argc, argv); }
