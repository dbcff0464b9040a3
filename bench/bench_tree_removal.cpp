// The memory a removal of a deep tree takes (paths::RemoveTree): a chain of folders 2,500, 10,000
// and 50,000 levels deep, removed whole. Goal: memory that grows with the depth, not with its
// square. "peak_MB" is the most the removal held allocated at once (counted by this program's
// operator new), "bytes_per_level" that peak over the depth, which stays flat where the goal
// holds. And the time a removal of a wide tree takes, 10 and 100 folders of 1,000 files each, that
// nobody changes meanwhile: "us_per_name" the time over the names, in microseconds, for comparison
// with a build before.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "bench/run_benchmarks.h"
#include "platform/path_walk.h"

namespace {

// What the program holds allocated, and the most it held since Peak was last reset.
std::atomic<size_t> held{0}, peak{0};

// Each block carries its size in front of it, so that every delete, sized or not, counts it back.
constexpr size_t kHead = alignof(std::max_align_t);

void* Take(size_t size) {
    auto* p = static_cast<unsigned char*>(std::malloc(size + kHead));
    if (!p) throw std::bad_alloc();
    *reinterpret_cast<size_t*>(p) = size;
    const size_t now = held.fetch_add(size) + size;
    for (size_t was = peak.load(); now > was && !peak.compare_exchange_weak(was, now);) {
    }
    return p + kHead;
}

void Give(void* block) {
    if (!block) return;
    auto* p = static_cast<unsigned char*>(block) - kHead;
    held.fetch_sub(*reinterpret_cast<size_t*>(p));
    std::free(p);
}

} // namespace

void* operator new(size_t size) { return Take(size); }
void* operator new[](size_t size) { return Take(size); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }

namespace {

namespace fs = std::filesystem;

// A fresh folder of the temporary folder holding the tree "tree", removed with what is left of it
// when the object goes.
struct ScratchTree {
    fs::path base;
    std::string top;
    bool made = false;
    ScratchTree() {
        std::random_device rd;
        base = fs::temp_directory_path() / ("tambrel-bench-removal-" + std::to_string(rd()));
        fs::create_directory(base);
        top = (base / "tree").string();
    }
    ~ScratchTree() {
        // What a failed removal left: too deep for std::filesystem's own walk.
        if (fs::exists(fs::symlink_status(top))) tam::paths::RemoveTree(top);
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;
};

// A chain of `depth` folders "d".
struct DeepTree : ScratchTree {
    explicit DeepTree(int depth) {
        int fd = ::mkdir(top.c_str(), 0700) == 0 ? ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        for (int level = 0; level < depth && fd >= 0; ++level) {
            const int next = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            ::close(fd);
            fd = next;
        }
        made = fd >= 0;
        if (fd >= 0) ::close(fd);
    }
};

// `folders` folders of `files` empty files each.
struct WideTree : ScratchTree {
    WideTree(int folders, int files) {
        made = ::mkdir(top.c_str(), 0700) == 0;
        for (int f = 0; f < folders && made; ++f) {
            const std::string folder = top + "/" + std::to_string(f);
            const int fd =
                ::mkdir(folder.c_str(), 0700) == 0 ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            for (int n = 0; n < files && fd >= 0 && made; ++n) {
                const int file = ::openat(fd, std::to_string(n).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                made = file >= 0;
                if (file >= 0) ::close(file);
            }
            made = made && fd >= 0;
            if (fd >= 0) ::close(fd);
        }
    }
};

// What the removals of a benchmark took: the most they held allocated at once, and their time in
// all.
struct Took {
    size_t most = 0;
    std::chrono::duration<double> time{};
};

// Removes a tree made by `make` once an iteration, timed; sets "peak_MB", the most the removals
// held allocated at once. What they took.
template <typename Make> Took TimeRemovals(benchmark::State& state, const Make& make) {
    Took took;
    for (auto _ : state) {
        state.PauseTiming();
        const auto tree = make();
        if (!tree->made) {
            state.SkipWithError("the tree could not be made");
            break;
        }
        peak = held.load();
        const size_t before = held.load();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::string why = tam::paths::RemoveTree(tree->top);
        took.time += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        took.most = std::max(took.most, peak.load() - before);
        if (!why.empty()) state.SkipWithError(why.c_str());
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = static_cast<double>(took.most) / 1e6;
    return took;
}

void BM_RemoveDeepTree(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const Took took = TimeRemovals(state, [&] { return std::make_unique<DeepTree>(depth); });
    state.counters["bytes_per_level"] = static_cast<double>(took.most) / depth;
}
BENCHMARK(BM_RemoveDeepTree)->Arg(2500)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RemoveWideTree(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0)), files = static_cast<int>(state.range(1));
    const Took took = TimeRemovals(state, [&] { return std::make_unique<WideTree>(folders, files); });
    const double names = static_cast<double>(folders) * (files + 1) * static_cast<double>(state.iterations());
    // A plain number: a rate inverted would be shown as a time in seconds.
    state.counters["us_per_name"] = took.time.count() * 1e6 / names;
}
BENCHMARK(BM_RemoveWideTree)->Args({10, 1000})->Args({100, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return tam::bench::RunBenchmarks(argc, argv); }
