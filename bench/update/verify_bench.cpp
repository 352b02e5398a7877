// The cost of verified updates: the SHA-256 of a downloaded file against
// reading the same file (the baseline every install already pays), and
// checking a large signed manifest (signature and parse) once per pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "update/ed25519.h"
#include "update/manifest.h"
#include "update/sha256.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 16u << 20;

const fs::path& TestFile() {
  static const fs::path file = [] {
    fs::path path = fs::temp_directory_path() / ("verify_bench_" + std::to_string(::getpid()) + ".bin");
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 16, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 251);
    for (std::size_t done = 0; done < kFileBytes; done += block.size()) out.write(block.data(), block.size());
    return path;
  }();
  return file;
}

// Baseline: the same file read in the same 64 KiB pieces, bytes touched.
void BM_ReadFile(benchmark::State& state) {
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    std::ifstream in(TestFile(), std::ios::binary);
    std::size_t sum = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      sum += static_cast<unsigned char>(buffer[static_cast<std::size_t>(in.gcount()) - 1]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Sha256File(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(update::Sha256File(TestFile()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A release of 10000 files: signature check and parse, as each pass does.
void BM_VerifyManifest(benchmark::State& state) {
  std::vector<update::ManifestEntry> entries;
  for (int i = 0; i < 10000; ++i) {
    entries.push_back({"game/g" + std::to_string(i / 100) + "/part/script/file" + std::to_string(i) + ".gxp",
                       update::Sha256(std::to_string(i))});
  }
  const std::string text = update::Manifest::FromEntries(entries)->Format();
  const auto key = update::Ed25519SigningKey::Generate();
  const std::string signature = key->Sign(text);
  const update::Ed25519PublicKey publicKey = key->PublicKey();
  for (auto _ : state) {
    auto manifest = update::SignedManifest::Verify(publicKey, text, signature);
    if (!manifest) state.SkipWithError("the manifest does not verify");
    benchmark::DoNotOptimize(manifest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_VerifyManifest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(TestFile(), ec);
  return 0;
}
