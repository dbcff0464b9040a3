// Cost of computing and encoding a 10001-point measurement plan (two synthesiser computations,
// a level word and a 60-byte record per point), beside the time its upload takes over USB: 10001
// "B" commands of 65 bytes, each waiting for its acknowledgement, which the FT240X returns after
// its 1 ms latency timer at the earliest; with the bytes at 4 Mb/s that is at least
// 10001 x (1 ms + 65 x 8 / 4e6 s) = 11.3 s. The counter usb_percent is the time per plan in
// percent of 11.3 s.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/run_benchmarks.h"
#include "instrument/instrument_tables.h"
#include "instrument/plan_upload.h"
#include "instrument/usb_link.h"
#include "sim/virtual_instrument.h"

using namespace tam;

namespace {

constexpr int kPoints = 10001;
constexpr double kUsbSeconds = 10001 * (1e-3 + 65 * 8 / 4e6);

// A session that has read the virtual instrument's tables, as start-up does.
struct Rig {
    TestClock clock;
    Session s{Profile::Program, &clock};
    sim::VirtualInstrument vi{clock};
    Rig() {
        s.ftdi().SetBackend(&vi.Backend());
        OpenUSB(s, kUSBDescription);
        s.m().Inst.InstrumentOpen = true;
        ReadVCOTables(s);
        ReadLevelTables(s);
        s.m().Plan.TestLevel = 0;
    }
};

void ReportUsbShare(benchmark::State& state, double seconds) {
    if (state.iterations() > 0)
        state.counters["usb_percent"] = 100 * seconds / static_cast<double>(state.iterations()) / kUsbSeconds;
    state.counters["usb_ms"] = kUsbSeconds * 1e3;
}

// Records of a 300 kHz .. 6 GHz plan computed and encoded, nothing sent.
void BM_ComputeAndEncodePlan(benchmark::State& state) {
    Rig rig;
    const double step = (6e9 - 300e3) / (kPoints - 1);
    SynthRegs regs{};
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        StartPlanRecords(rig.s.m());
        for (int i = 0; i < kPoints; ++i) {
            if (!ComputePlanRecord(rig.s, i, 300e3 + i * step, kMeasIFOffset, 0.0f, regs))
                state.SkipWithError("point out of range");
            std::string rec = EncodePlanRecord(regs);
            benchmark::DoNotOptimize(rec.data());
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    ReportUsbShare(state, seconds);
}
BENCHMARK(BM_ComputeAndEncodePlan)->Unit(benchmark::kMillisecond);

// The whole upload through the link into the in-process virtual instrument (no USB times): the
// PC's side of the exchange plus the instrument's decoding of every record.
void BM_UploadPlanToTheVirtualInstrument(benchmark::State& state) {
    Rig rig;
    auto& p = rig.s.m().Plan;
    p.NumPoints = kPoints;
    p.StartFreq = 300e3;
    p.StopFreq = 6e9;
    p.StepFreq = (6e9 - 300e3) / (kPoints - 1);
    double seconds = 0;
    for (auto _ : state) {
        rig.vi.ClearTranscript();
        const auto t0 = std::chrono::steady_clock::now();
        LoadFreqSweep(rig.s);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!p.SweepSet) state.SkipWithError("upload failed");
    }
    ReportUsbShare(state, seconds);
}
BENCHMARK(BM_UploadPlanToTheVirtualInstrument)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return tam::bench::RunBenchmarks(argc, argv); }
