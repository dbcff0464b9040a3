// Per-sweep cost of the numeric foundation on the largest plan (10001 points): the conversions, the
// de-embedding of all four parameters, receiver-word decoding and a spline re-grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/run_benchmarks.h"
#include "model/byte_pack.h"
#include "model/complex_math.h"
#include "model/cspline.h"
#include "model/deembed.h"

using namespace tam;

namespace {

CVec Trace() {
    CVec v(kMaxPoints);
    // The magnitude swings between 0.1 and 0.9 and the phase grows by 0.003 rad per point, so the
    // trace is never zero.
    for (int k = 0; k < kMaxPoints; ++k) v[k] = std::polar(0.5 + 0.4 * std::sin(k * 0.01), k * 0.003);
    return v;
}

void BM_ConversionsPerSweep(benchmark::State& state) {
    const CVec v = Trace();
    for (auto _ : state) {
        double sum = 0;
        // Each point goes through four conversions; summing the results keeps the compiler from
        // dropping any of them.
        for (const cdouble& z : v) sum += MagdB(z) + PhaseDeg(z) + CalcSWR(z) + CDiv(1.0, z).real();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMaxPoints);
}
BENCHMARK(BM_ConversionsPerSweep);

void BM_DeEmbedAllPerSweep(benchmark::State& state) {
    auto m = std::make_unique<DataModel>();
    m->Emb.Port1NetOn = m->Emb.Port2NetOn = true;
    // Both port networks are switched on, so DeEmbedAll works on both sides at every point.
    m->Emb.Port1NetS21 = m->Emb.Port1NetS12 = m->Emb.Port2NetS21 = m->Emb.Port2NetS12 = Trace();
    m->Meas.S11 = m->Meas.S21 = m->Meas.S12 = m->Meas.S22 = Trace();
    for (auto _ : state) {
        for (int k = 0; k < kMaxPoints; ++k) DeEmbedAll(*m, k);
        benchmark::DoNotOptimize(m->Meas.S21[kMaxPoints - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kMaxPoints);
}
BENCHMARK(BM_DeEmbedAllPerSweep);

void BM_DecodeRxPairsPerSweep(benchmark::State& state) {
    const uint8_t words[8] = {0x00, 0x7D, 0x00, 0x00, 0x00, 0x83, 0xFF, 0xFF};
    for (auto _ : state) {
        cdouble sum = 0;
        // A sweep decodes four word pairs per point; the third argument cycles through 0 to 10.
        for (int k = 0; k < 4 * kMaxPoints; ++k) sum += DecodeRxPair({words, 4}, {words + 4, 4}, k % 11);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4 * kMaxPoints);
}
BENCHMARK(BM_DecodeRxPairsPerSweep);

// The kit grid (201 points) onto a 10001-point sweep, as the solvers do per standard.
void BM_SplineRegrid(benchmark::State& state) {
    CSplineObject sp(nullptr);
    for (auto _ : state) {
        // init runs at the start of each run, so the 201 kit points are added afresh every time.
        sp.init();
        // The kit grid runs from 300 kHz in 30 MHz steps up to 6.0003 GHz.
        for (int i = 0; i < 201; ++i) sp.XYAdd(300e3 + i * 30e6, std::sin(i * 0.05));
        sp.DoCoeffs();
        double sum = 0;
        // The step 599970 Hz is (6e9 - 300e3) / 10000, so point 10000 lands on 6 GHz, inside the
        // kit grid; a missing value counts as 0.
        for (int k = 0; k < kMaxPoints; ++k) sum += sp.GetY(300e3 + k * 599970.0).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SplineRegrid);

} // namespace

int main(int argc, char** argv) { return tam::bench::RunBenchmarks(argc, argv); }
