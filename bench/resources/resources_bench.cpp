// Name hashing and archive lookups against a plain hash-map lookup in the
// same run, and opening a 10,000-entry archive. Prints the ratios at the end.
//
//   resources_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "resources/gxp_file_loader.h"
#include "resources/gxp_format.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 10000;

// Names shaped like the hall's: folders, mixed case, 20 to 40 bytes.
const std::vector<std::string>& Names() {
  // Built on the first call and shared afterwards, so the archive and the benchmarks use the same
  // names in the same order.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    const char* folders[] = {"Hall\\Script\\", "Hall\\Image\\Button\\", "Hall\\UI\\", "Hall\\sound\\"};
    // The running number makes each name distinct; k = 5 gives Hall\Image\Button\Entry5.luac.
    for (int k = 0; k < kEntries; ++k)
      out.push_back(std::string(folders[k % 4]) + "Entry" + std::to_string(k) + (k % 2 ? ".luac" : ".bmp"));
    return out;
  }();
  return names;
}

// An archive of kEntries small entries in the temp folder, made once.
const fs::path& ArchivePath() {
  // The random number in the file name keeps runs that share the temp folder apart. The path stays
  // fixed for the process, so main can remove the same file at the end.
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("gx-bench-" + std::to_string(std::random_device()()) + ".gxp");
    std::vector<gxp::NamedEntry> entries;
    for (const std::string& name : Names()) entries.push_back({name, std::vector<std::uint8_t>(64, 'x')});
    if (!gxp::WriteArchive(p, entries)) std::abort();
    return p;
  }();
  return path;
}

void BM_NameHash(benchmark::State& state) {
  const auto& names = Names();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NameHash(names[k]));
    // Wraps by comparison, which spares the timed loop a division: after k = 9999 comes 0.
    k = k + 1 == names.size() ? 0 : k + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NameHash);

// The baseline: one unordered_map probe by a precomputed hash.
void BM_MapLookup(benchmark::State& state) {
  // Both the map and the hashes are filled before the timed loop, and every hash probed is in the
  // map, so only successful finds are measured.
  std::unordered_map<std::uint32_t, gxp::Record> map;
  std::vector<std::uint32_t> hashes;
  for (const std::string& name : Names()) {
    hashes.push_back(NameHash(name));
    map.emplace(hashes.back(), gxp::Record{hashes.back(), 64, 0});
  }
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(hashes[k]));
    k = k + 1 == hashes.size() ? 0 : k + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapLookup);

// The goal's yardstick: one hash and one map probe.
void BM_MapLookupPlusHash(benchmark::State& state) {
  std::unordered_map<std::uint32_t, gxp::Record> map;
  // The records can stay empty because only the find is timed, never what it finds.
  for (const std::string& name : Names()) map.emplace(NameHash(name), gxp::Record{});
  const auto& names = Names();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(NameHash(names[k])));
    k = k + 1 == names.size() ? 0 : k + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapLookupPlusHash);

void BM_CachedReadEntry(benchmark::State& state) {
  CGXPFileLoader loader;
  if (!loader.Open(ToWide(ArchivePath().string()))) {
    // A run skipped this way is marked as an error, so RatioReporter does not store it and main
    // leaves out the ratio that needs it.
    state.SkipWithError("cannot open the archive");
    return;
  }
  const auto& names = Names();
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  for (const std::string& name : names) loader.ReadEntry(name, &data, &size);  // fill the cache
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(loader.ReadEntry(names[k], &data, &size));
    k = k + 1 == names.size() ? 0 : k + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedReadEntry);

void BM_Open10000(benchmark::State& state) {
  // Converting the path, and writing the archive if this is its first use, happens here, outside
  // the timing.
  const std::u16string path = ToWide(ArchivePath().string());
  for (auto _ : state) {
    // Constructed inside the loop, so each iteration opens with a fresh loader and its destruction
    // counts too.
    CGXPFileLoader loader;
    benchmark::DoNotOptimize(loader.Open(path));
  }
}
BENCHMARK(BM_Open10000)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The adjusted time comes in the benchmark's own unit, so microseconds are scaled to
  // nanoseconds: 1500 us is stored as 1500000. Aggregates are left out, and with repetitions the
  // last run's time stays.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        nanos[run.benchmark_name()] =
            run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
    ConsoleReporter::ReportRuns(runs);
  }
  // Keyed by the full benchmark name, which main looks up literally; options that add a suffix to
  // the name, such as UseRealTime, would need the new key there.
  std::map<std::string, double> nanos;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.nanos;
  // A filter can leave benchmarks out, and operator[] would then insert a zero and spoil the
  // ratio, hence the counts first.
  if (t.count("BM_CachedReadEntry") && t.count("BM_MapLookupPlusHash") && t.count("BM_MapLookup"))
    std::printf("cached ReadEntry / (hash + map lookup): %.2fx (goal <= 3x); / bare map lookup: %.2fx\n",
                t["BM_CachedReadEntry"] / t["BM_MapLookupPlusHash"], t["BM_CachedReadEntry"] / t["BM_MapLookup"]);
  // 1e3 divided by nanoseconds gives millions per second: 20 ns is 50 M names/s.
  if (t.count("BM_NameHash") && t.count("BM_MapLookup"))
    std::printf("NameHash: %.1f M names/s; %.2fx a bare map lookup\n", 1e3 / t["BM_NameHash"],
                t["BM_NameHash"] / t["BM_MapLookup"]);
  if (t.count("BM_Open10000"))
    std::printf("open of a %d-entry archive: %.3f ms (goal < 2 ms)\n", kEntries, t["BM_Open10000"] / 1e6);
  // With an error code, a failed removal does not throw.
  std::error_code ec;
  fs::remove(ArchivePath(), ec);
  benchmark::Shutdown();
  return 0;
}
