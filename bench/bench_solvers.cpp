// Calibration solvers on the largest plan (10001 points), and the re-grid of every term from 10001
// to 4001 points. Reference: one sweep's USB transfer, about 0.55 s; the counter pct_of_usb_sweep
// is one run's time in percent of it (goal: below 100), and pct_of_50ms the insertable solve's
// time in percent of its own goal of 50 ms.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/run_benchmarks.h"
#include "calibration/cal_engine.h"
#include "tests/calibration/cal_rig.h"

namespace tam {
namespace {

using namespace calrig;

constexpr double kUsbSweepSeconds = 0.55;

struct Rig {
    Rig() {
        s.InitGlobals();
        SweepPlan& p = s.m().Plan;
        p.NumPoints = 10001;
        p.StartFreq = 300000;
        p.StopFreq = 6e9;
        p.StepFreq = (p.StopFreq - p.StartFreq) / 10000;
        MakeKit(s.m().P1, 1.0);
        MakeKit(s.m().P2, 1.4);
        SetThruData(s.m(), DefinedThru);
    }
    // Readings of every standard; the thru readings are kept to be put back before each solve.
    void Measure(bool eightTerm, const std::function<SParams(double)>& thru) {
        MeasureReflections(eng, s.m().P1, s.m().P2, eightTerm);
        MeasureThru(eng, thru, eightTerm);
        MeasureIsolation(eng, eightTerm);
        ett = s.m().Terms.ETT;
        ettRev = s.m().Terms.ETTRev;
        thruS11 = eng.ThruS11;
    }
    void PutBackThru() {
        s.m().Terms.ETT = ett;
        s.m().Terms.ETTRev = ettRev;
        eng.ThruS11 = thruS11;
    }
    Session s;
    CalibrationEngine eng{s};
    CVec ett, ettRev, thruS11;
};

// Runs fn once per iteration (prepare untimed before each) and reports its mean time against the
// goals.
void Run(benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& fn,
         bool insertable) {
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double mean = seconds / static_cast<double>(state.iterations());
    state.counters["pct_of_usb_sweep"] = 100 * mean / kUsbSweepSeconds;
    if (insertable) state.counters["pct_of_50ms"] = 100 * mean / 0.05;
}

void Solve(benchmark::State& state, bool eightTerm, const std::function<SParams(double)>& thru,
           const std::function<void(CalibrationEngine&)>& solver, bool insertable) {
    Rig rig;
    rig.Measure(eightTerm, thru);
    Run(state, [&] { rig.PutBackThru(); }, [&] { solver(rig.eng); }, insertable);
}

SParams Flush(double) { return {0, 1, 1, 0}; }
SParams Line30(double f) { return LineThru(f, 30); }

void BM_OnePort_10001(benchmark::State& st) { Solve(st, false, Flush, &CalibrationEngine::CalcS11Terms, false); }
void BM_Response_10001(benchmark::State& st) { Solve(st, false, Flush, &CalibrationEngine::CalcS21Terms, false); }
void BM_EnhancedResponse_10001(benchmark::State& st) {
    Solve(st, false, Flush, &CalibrationEngine::CalcS11S21Terms, false);
}
void BM_Insertable12Term_10001(benchmark::State& st) { Solve(st, false, Flush, &CalibrationEngine::Calc12Terms, true); }
void BM_DefinedThru12Term_10001(benchmark::State& st) {
    Solve(st, false, DefinedThru, &CalibrationEngine::Calc12TermsN, false);
}
// The length estimate is answered Yes by the session's scripted dialogs.
void BM_UnknownThru12Term_10001(benchmark::State& st) {
    Solve(st, true, Line30, &CalibrationEngine::Calc12TermsUT, false);
}

void BM_Regrid_10001_to_4001(benchmark::State& state) {
    Rig rig;
    DataModel& m = rig.s.m();
    for (int term = 0; term < kNumTerms; ++term)
        for (int k = 0; k < 10001; ++k) m.Terms.Term(term)[k] = std::polar(0.2 + 0.01 * term, -1e-9 * k * 6e5);
    rig.eng.CopyTerms();
    m.Plan.NumPoints = 4001;
    m.Plan.StartFreq = 1e9;
    m.Plan.StopFreq = 5e9;
    m.Plan.StepFreq = 1e6;
    Run(state, [] {}, [&] { rig.eng.AllNewTerms(); }, false);
}

BENCHMARK(BM_OnePort_10001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Response_10001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnhancedResponse_10001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insertable12Term_10001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefinedThru12Term_10001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnknownThru12Term_10001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Regrid_10001_to_4001)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tam

int main(int argc, char** argv) { return tam::bench::RunBenchmarks(argc, argv); }
