// The player record (body of a successful login reply), kept as its exact
// packed bytes. The options record lives with the stores
// (stores/options_record.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace core {

// 271 bytes, little-endian integers, UTF-16 text arrays.
struct PlayerData {
  static constexpr std::size_t kSize = 271;
  std::array<std::uint8_t, kSize> bytes{};

  // Field offsets.
  static constexpr std::size_t kSysTime = 0, kLoginResult = 16, kSYLID = 17, kSex = 21, kType = 22, kLevel = 23,
                               kMoney = 24, kCharm = 28, kSYLName = 32, kNickName = 58, kDistrict = 84,
                               kDescription = 98, kCodeID = 140, kOnLinTime = 206, kRisLevTime = 210, kBCondition = 214,
                               kHead = 218, kSMoney = 219, kGold = 223, kCoin = 227, kSGold = 231, kSCoin = 235,
                               kSHead = 239, kBoard = 240, kChat = 241, kJoin = 242, kDesType = 243, kGameTime = 244,
                               kCode = 248, kIPLimit = 262, kLowLimit = 263, kHighLimit = 267;

  std::uint32_t U32(std::size_t off) const {
    return std::uint32_t(bytes[off]) | std::uint32_t(bytes[off + 1]) << 8 | std::uint32_t(bytes[off + 2]) << 16 |
           std::uint32_t(bytes[off + 3]) << 24;
  }
  void SetU32(std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[off + i] = std::uint8_t(v >> (8 * i));
  }
  std::uint16_t U16(std::size_t off) const { return std::uint16_t(bytes[off] | bytes[off + 1] << 8); }
  // Text of `units` UTF-16 units: up to the first zero or the array's end.
  std::u16string Text(std::size_t off, std::size_t units) const {
    std::u16string s;
    for (std::size_t i = 0; i < units; ++i) {
      char16_t c = char16_t(bytes[off + 2 * i] | bytes[off + 2 * i + 1] << 8);
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  std::uint32_t SYLID() const { return U32(kSYLID); }
  std::u16string NickName() const { return Text(kNickName, 13); }
  std::u16string CodeID() const { return Text(kCodeID, 33); }
};

}  // namespace core
