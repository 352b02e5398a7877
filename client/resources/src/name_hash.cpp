// NameHash: a keyed 32-bit hash over the lower-cased name, taken as 32-bit
// little-endian words with two fixed words appended after the last non-zero
// one. Each word updates two 32-bit lanes by multiplications whose high
// halves are folded back in (end-around carries), and the lanes are XORed.
#include "resources/gxp_format.h"

#include <cstring>

namespace {

constexpr std::size_t kNameBuffer = 260;
constexpr std::size_t kHashedBytes = 256;
constexpr std::size_t kMaxWords = kHashedBytes / 4;

std::uint32_t RotateLeft1(std::uint32_t v) { return (v << 1) | (v >> 31); }

// lo + hi (+1 when hi is not zero), with the carry out of 32 bits added back once.
std::uint32_t FoldX(std::uint64_t product) {
  std::uint32_t lo = std::uint32_t(product), hi = std::uint32_t(product >> 32);
  std::uint64_t t = std::uint64_t(lo) + hi + (hi != 0 ? 1 : 0);
  if (t > 0xFFFFFFFFu) return std::uint32_t(t) + 1;
  return std::uint32_t(t);
}

// lo + 2*hi, the bit shifted out of 2*hi added back, and 2 more on a carry.
std::uint32_t FoldY(std::uint64_t product) {
  std::uint32_t lo = std::uint32_t(product), hi = std::uint32_t(product >> 32);
  std::uint32_t d = hi << 1;
  std::uint32_t carry = hi >> 31;
  std::uint64_t t = std::uint64_t(lo) + d + carry;
  if (t > 0xFFFFFFFFu) return std::uint32_t(t) + 2;
  return std::uint32_t(t);
}

}  // namespace

std::uint32_t NameHash(std::string_view name) {
  unsigned char bytes[kNameBuffer] = {};
  std::size_t length = 0;
  while (length < name.size() && length < kNameBuffer && name[length] != '\0') {
    unsigned char c = static_cast<unsigned char>(name[length]);
    bytes[length++] = (c >= 0x41 && c <= 0x5A) ? static_cast<unsigned char>(c + 0x20) : c;
  }

  std::uint32_t m[kMaxWords + 2] = {};
  std::size_t words = 0;
  for (; words < kMaxWords; ++words) {
    const unsigned char* p = bytes + 4 * words;
    std::uint32_t w = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                      std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    if (w == 0) break;
    m[words] = w;
  }
  m[words] = 0x9BE74448u;
  m[words + 1] = 0x66F42C48u;
  const std::size_t n = words + 2;

  std::uint32_t v = 0xF4FA8928u, x = 0x37A8470Eu, y = 0x7758B42Bu;
  for (std::size_t k = 0; k < n; ++k) {
    v = RotateLeft1(v);
    const std::uint32_t w = 0x267B0B11u ^ v;
    x ^= m[k];
    y ^= m[k];
    const std::uint32_t a = ((w + y) | 0x02040801u) & 0xBFEF7FDFu;
    const std::uint32_t newX = FoldX(std::uint64_t(x) * a);
    const std::uint32_t b = ((w + x) | 0x00804021u) & 0x7DFEFBFFu;
    y = FoldY(std::uint64_t(y) * b);
    x = newX;
  }
  return x ^ y;
}
