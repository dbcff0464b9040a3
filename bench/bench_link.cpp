// Cost of turning a 10001-point two-port sweep (640,064 bytes: a forward and a reverse record of 32
// bytes per point) into its four raw ratios, beside the time the USB full-speed link needs to carry
// those bytes (about 0.55 s). The counter usb_percent is the time per sweep in percent of 0.55 s.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/run_benchmarks.h"
#include "instrument/point_reader.h"
#include "instrument/usb_link.h"
#include "sim/virtual_instrument.h"

using namespace tam;

namespace {

constexpr int kPoints = 10001;
constexpr double kUsbSeconds = 0.55;

std::vector<double> PlanFreqs() {
    std::vector<double> f(kPoints);
    for (int i = 0; i < kPoints; ++i) f[static_cast<size_t>(i)] = 1e6 + i * (6e9 - 1e6) / (kPoints - 1);
    return f;
}

void Configure(sim::VirtualInstrument& vi) {
    vi.Dut = sim::Bandpass(2e9, 200e6);
    vi.SetPlanFrequencies(PlanFreqs());
}

// The bytes of one sweep as the instrument sends them.
sim::Bytes SweepBytes() {
    TestClock clock;
    sim::VirtualInstrument vi(clock);
    Configure(vi);
    sim::Bytes all;
    for (const sim::PlanPoint& p : vi.Plan) {
        const sim::Bytes b = vi.PointBytes(p, true, true);
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

// Wall time of the timed parts, kept beside the benchmark's own to report the ratio.
struct UsbShare {
    using Clock = std::chrono::steady_clock;
    double seconds = 0;
    Clock::time_point t0;
    void Start() { t0 = Clock::now(); }
    void Stop() { seconds += std::chrono::duration<double>(Clock::now() - t0).count(); }
    void Report(benchmark::State& state) const {
        if (state.iterations() > 0)
            state.counters["usb_percent"] = 100 * seconds / static_cast<double>(state.iterations()) / kUsbSeconds;
    }
};

// Decoding and ratios from the received bytes.
void BM_DecodeTwoPortSweep(benchmark::State& state) {
    const sim::Bytes bytes = SweepBytes();
    if (bytes.size() != 640064) state.SkipWithError("unexpected sweep size");
    CVec s11(kPoints), s21(kPoints), s12(kPoints), s22(kPoints);
    UsbShare share;
    for (auto _ : state) {
        share.Start();
        for (size_t k = 0; k < kPoints; ++k) {
            const std::span<const uint8_t> point(bytes.data() + 64 * k, 64);
            FullRatios(DecodeRecord(point.first(32), 0), DecodeRecord(point.subspan(32), 0), s11[k], s21[k],
                       s12[k], s22[k]);
        }
        benchmark::DoNotOptimize(s22.data());
        share.Stop();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    share.Report(state);
}
BENCHMARK(BM_DecodeTwoPortSweep)->Unit(benchmark::kMillisecond);

// The same through the program's link: byte-by-byte driver reads from the virtual instrument's queue.
void BM_ReadTwoPortSweepThroughTheLink(benchmark::State& state) {
    TestClock clock;
    Session s(Profile::Program, &clock);
    sim::VirtualInstrument vi(clock);
    vi.NoiseAt140k = 0;
    Configure(vi);
    s.ftdi().SetBackend(&vi.Backend());
    OpenUSB(s, kUSBDescription);
    s.m().Inst.InstrumentOpen = true;
    cdouble s11, s21, s12, s22;
    UsbShare share;
    for (auto _ : state) {
        state.PauseTiming();
        SendCommand(s, "A"); // the instrument computes its records here, outside the timing
        state.ResumeTiming();
        share.Start();
        for (int k = 0; k < kPoints; ++k) ReadFullPoint(s, s11, s21, s12, s22, 0, 0);
        benchmark::DoNotOptimize(s22);
        share.Stop();
    }
    state.SetBytesProcessed(state.iterations() * 640064);
    share.Report(state);
}
BENCHMARK(BM_ReadTwoPortSweepThroughTheLink)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return tam::bench::RunBenchmarks(argc, argv); }
