// NameHash: a keyed 32-bit hash over the lower-cased name, taken as 32-bit
// little-endian words with two fixed words appended after the last non-zero
// one. Each word updates two 32-bit lanes by multiplications whose high
// halves are folded back in (end-around carries), and the lanes are XORed.
#include "resources/gxp_format.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kHashedBytes = 256;

unsigned char Lower(unsigned char c) { return (c >= 0x41 && c <= 0x5A) ? static_cast<unsigned char>(c + 0x20) : c; }

std::uint32_t RotateLeft1(std::uint32_t v) { return (v << 1) | (v >> 31); }

// lo + hi (+1 when hi is not zero), with the carry out of 32 bits added back once.
std::uint32_t FoldX(std::uint64_t product) {
  std::uint32_t lo = std::uint32_t(product), hi = std::uint32_t(product >> 32);
  std::uint64_t t = std::uint64_t(lo) + hi + (hi != 0 ? 1 : 0);
  return std::uint32_t(t) + std::uint32_t(t >> 32);  // carry out (0 or 1) added back
}

// lo + 2*hi, the bit shifted out of 2*hi added back, and 2 more on a carry.
std::uint32_t FoldY(std::uint64_t product) {
  std::uint32_t lo = std::uint32_t(product), hi = std::uint32_t(product >> 32);
  std::uint32_t d = hi << 1;
  std::uint32_t carry = hi >> 31;
  std::uint64_t t = std::uint64_t(lo) + d + carry;
  return std::uint32_t(t) + 2 * std::uint32_t(t >> 32);  // 2 more on a carry out
}

}  // namespace

// The name is read as 32-bit words up to its first zero byte (at most 256
// bytes); every such word is non-zero, so they are exactly the "leading
// non-zero words" after which the two fixed words follow.
std::uint32_t NameHash(std::string_view name) {
  std::size_t length = std::min(name.size(), kHashedBytes);
  if (const void* zero = std::memchr(name.data(), 0, length))
    length = static_cast<std::size_t>(static_cast<const char*>(zero) - name.data());

  std::uint32_t v = 0xF4FA8928u, x = 0x37A8470Eu, y = 0x7758B42Bu;
  auto step = [&](std::uint32_t word) {
    v = RotateLeft1(v);
    const std::uint32_t w = 0x267B0B11u ^ v;
    x ^= word;
    y ^= word;
    const std::uint32_t a = ((w + y) | 0x02040801u) & 0xBFEF7FDFu;
    const std::uint32_t newX = FoldX(std::uint64_t(x) * a);
    const std::uint32_t b = ((w + x) | 0x00804021u) & 0x7DFEFBFFu;
    y = FoldY(std::uint64_t(y) * b);
    x = newX;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  for (std::size_t k = 0; k < length; k += 4) {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4 && k + b < length; ++b) word |= std::uint32_t(Lower(bytes[k + b])) << (8 * b);
    step(word);
  }
  step(0x9BE74448u);
  step(0x66F42C48u);
  return x ^ y;
}
