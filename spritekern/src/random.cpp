// One process-wide generator (xoshiro128** on 32-bit words), seeded on first
// use from GX_RANDOM_SEED or the clock.
#include "spritekern/random.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct Generator {
  std::uint32_t s[4]{};
  bool seeded = false;

  static std::uint32_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return std::uint32_t((z ^ (z >> 31)) >> 16);
  }
  void Seed(std::uint32_t seed) {
    std::uint64_t x = seed;
    for (auto& w : s) w = SplitMix(x);
    if ((s[0] | s[1] | s[2] | s[3]) == 0) s[0] = 1;
    seeded = true;
  }
  static std::uint32_t Rotl(std::uint32_t v, int k) { return (v << k) | (v >> (32 - k)); }
  std::uint32_t Next() {
    std::uint32_t result = Rotl(s[1] * 5, 7) * 9;
    std::uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 11);
    return result;
  }
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

bool SeedFromEnvironment(Generator& g) {
  const char* env = std::getenv("GX_RANDOM_SEED");
  char* end = nullptr;
  unsigned long v = env ? std::strtoul(env, &end, 10) : 0;
  if (env && *env && end && *end == '\0') {
    g.Seed(std::uint32_t(v));
    return true;
  }
  g.Seed(std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  return false;
}

Generator& Gen() {
  static Generator g;
  if (!g.seeded) SeedFromEnvironment(g);
  return g;
}

}  // namespace

void CGXRandom::Seed(std::uint32_t seed) {
  std::lock_guard<std::mutex> lock(Lock());
  Gen().Seed(seed);
}

bool CGXRandom::SeedFromEnvironment() {
  std::lock_guard<std::mutex> lock(Lock());
  return ::SeedFromEnvironment(Gen());
}

std::uint32_t CGXRandom::Next() {
  std::lock_guard<std::mutex> lock(Lock());
  return Gen().Next();
}

int CGXRandom::Random_Int(int low, int high) {
  if (high < low) std::swap(low, high);
  std::uint64_t span = std::uint64_t(std::int64_t(high) - std::int64_t(low)) + 1;
  // Multiply-shift maps 32 random bits onto the span without a division.
  std::uint64_t pick = (std::uint64_t(Next()) * span) >> 32;
  return int(std::int64_t(low) + std::int64_t(pick));
}

float CGXRandom::Random_Float(float low, float high) {
  // 24 random bits: every value is exact in a float and below 1.
  float unit = float(Next() >> 8) * (1.0f / 16777216.0f);
  float v = low + (high - low) * unit;
  // Rounding can land on `high` for wide ranges; keep the half-open range.
  if (low < high && v >= high) v = low;
  return v;
}
