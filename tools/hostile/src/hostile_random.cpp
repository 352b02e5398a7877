#include "hostile_random.h"

#include <cstring>

HostileRandom HostileRandom::For(std::uint64_t seed, std::string_view name, std::uint64_t index) {
  // FNV-1a over the name, mixed with the seed and the index (splitmix64), so
  // neighbouring seeds and indices give unrelated streams.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  std::uint64_t z = seed ^ (h + 0x9e3779b97f4a7c15ull * (index + 1));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return HostileRandom(z ^ (z >> 31));
}

void HostileRandom::Fill(std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t v = engine_();
    std::memcpy(out + i, &v, 8);
  }
  for (; i < n; ++i) out[i] = Byte();
}

protocol::Bytes HostileRandom::Bytes(std::size_t n) {
  protocol::Bytes b(n);
  Fill(b.data(), n);
  return b;
}

std::u16string HostileRandom::Text(std::size_t units) {
  std::u16string s;
  const std::size_t n = std::size_t(Between(0, units));
  for (std::size_t i = 0; i < n; ++i) {
    static const double kinds[] = {4, 4, 1, 1, 1};
    switch (Pick(kinds)) {
      case 0:
        s.push_back(char16_t(Between(0x20, 0x7E)));
        break;
      case 1:
        s.push_back(char16_t(Between(0x4E00, 0x9FA5)));
        break;
      case 2:
        s.push_back(char16_t(Between(1, 0x1F)));
        break;
      case 3:
        s.push_back(char16_t(Between(0xD800, 0xDFFF)));
        break;
      default:
        s.push_back(char16_t(Between(1, 0xFFFF)));
        break;
    }
  }
  return s;
}
