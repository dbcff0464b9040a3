#pragma once
// The one main of every bench program: the library's flags, then the benchmarks named, in whatever
// output format is asked for.

namespace tam::bench {

// Runs the benchmarks that the command line names (the library's flags: --benchmark_filter,
// --benchmark_format, --benchmark_out, ...) and answers the program's exit status: 0, or 1 for an
// argument the library does not know. A program that needs an application first (the windows' and
// the graph's) makes it before the call.
int RunBenchmarks(int argc, char** argv);

} // namespace tam::bench
