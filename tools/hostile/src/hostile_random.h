// The random source of one hostile stream: seeded, so a seed and the order
// of a server's connections decide everything a run sends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "packets/protocol.h"

class HostileRandom {
 public:
  explicit HostileRandom(std::uint64_t seed) : engine_(seed) {}
  // A source of its own for stream `index` of `name` under `seed`.
  static HostileRandom For(std::uint64_t seed, std::string_view name, std::uint64_t index);

  bool Chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  // Uniform in [low, high].
  std::uint64_t Between(std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(engine_);
  }
  std::uint32_t Word() { return std::uint32_t(engine_()); }
  std::uint8_t Byte() { return std::uint8_t(engine_()); }
  // Index chosen by relative weights.
  template <std::size_t N>
  std::size_t Pick(const double (&weights)[N]) {
    return std::discrete_distribution<std::size_t>(std::begin(weights), std::end(weights))(engine_);
  }
  void Fill(std::uint8_t* out, std::size_t n);
  protocol::Bytes Bytes(std::size_t n);
  // UTF-16 text of up to `units` units: printable, Chinese, control units,
  // lone surrogates or anything at all.
  std::u16string Text(std::size_t units);

 private:
  std::mt19937_64 engine_;
};
