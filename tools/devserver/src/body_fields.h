// Fields of the packet bodies the platform builds: little-endian integers
// and fixed UTF-16 texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "packets/protocol.h"

inline void PutLe(protocol::Bytes& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// The little-endian integer of `bytes` bytes at `at`; 0 when the body is shorter.
inline std::uint64_t LeAt(const protocol::Bytes& b, std::size_t at, int bytes) {
  if (b.size() < at + std::size_t(bytes)) return 0;
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint64_t(b[at + i]) << (8 * i);
  return v;
}

// `units` UTF-16 units, cut or zero-filled (no room kept for a terminator).
inline void PutWide(protocol::Bytes& b, std::u16string_view text, std::size_t units) {
  std::size_t at = b.size();
  b.resize(at + 2 * units, 0);
  protocol::PutFixedText(b.data() + at, units, text, false);
}
