#include "bench/run_benchmarks.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tam::bench {

namespace {

// The library's CSV report takes its columns from the first benchmark's counters and aborts at a
// later one's that are not among them ("All counters must be present in each run"), whereas each
// benchmark here sets counters of its own. So the runs are kept until the end and reported at once:
// the columns are every benchmark's counters, a row leaving those of others empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class WholeCsvReporter : public benchmark::CSVReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override { runs_.insert(runs_.end(), runs.begin(), runs.end()); }
    void Finalize() override {
        if (!runs_.empty()) CSVReporter::ReportRuns(runs_);
        runs_.clear();
    }

private:
    std::vector<Run> runs_;
};
#pragma GCC diagnostic pop

// A flag's value as the library reads it before taking it out of the arguments: the last
// "--<name>=<value>", else the environment's <NAME>, else `otherwise`.
std::string FlagValue(int argc, char** argv, const std::string& name, const char* otherwise) {
    std::string env;
    for (const char c : name) env += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* fromEnv = std::getenv(env.c_str());
    std::string value = fromEnv ? fromEnv : otherwise;
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) value = argv[i] + prefix.size();
    return value;
}

} // namespace

int RunBenchmarks(int argc, char** argv) {
    const bool csvShown = FlagValue(argc, argv, "benchmark_format", "console") == "csv";
    const bool csvFile = !FlagValue(argc, argv, "benchmark_out", "").empty() &&
                         FlagValue(argc, argv, "benchmark_out_format", "json") == "csv";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The library's own reporters for the other formats (null: its choice by the flags).
    std::unique_ptr<benchmark::BenchmarkReporter> shown, file;
    if (csvShown) shown = std::make_unique<WholeCsvReporter>();
    if (csvFile) file = std::make_unique<WholeCsvReporter>();
    benchmark::RunSpecifiedBenchmarks(shown.get(), file.get());
    benchmark::Shutdown();
    return 0;
}

} // namespace tam::bench
