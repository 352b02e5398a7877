// The options record (content of "info.db"), kept as its exact packed
// bytes.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

// 44 bytes.
struct OptionsData {
  static constexpr std::size_t kSize = 44;
  std::array<std::uint8_t, kSize> bytes{};
  OptionsData() { SetDefaults(); }

  void SetDefaults();
  std::int32_t I32(std::size_t off) const {
    std::int32_t v;
    std::memcpy(&v, &bytes[off], 4);
    return v;
  }
  void SetI32(std::size_t off, std::int32_t v) { std::memcpy(&bytes[off], &v, 4); }
  // Stored values below 1 read as the defaults 1024 and 724.
  int Width() const { return I32(0) < 1 ? 1024 : I32(0); }
  int Height() const { return I32(4) < 1 ? 724 : I32(4); }
  bool BkSound() const { return bytes[8] != 0; }
  bool GBkSound() const { return bytes[9] != 0; }
  bool GameSound() const { return bytes[10] != 0; }
};

inline void OptionsData::SetDefaults() {
  bytes.fill(0);
  SetI32(0, 1024);
  SetI32(4, 724);
  bytes[8] = bytes[9] = bytes[10] = bytes[11] = 1;
  SetI32(12, 1);
  bytes[16] = bytes[17] = bytes[18] = bytes[19] = 1;
}
