// A growable byte body with independent read and write positions. Writes
// grow `data` to exactly the bytes needed (gaps left by a write position set
// beyond the end are zero); reads never go outside `data`.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CByteBuffer {
 public:
  // No body grows beyond this (the socket library refuses larger ones too),
  // so a position set far beyond the end cannot make a write allocate gigabytes.
  static constexpr std::size_t kMaxSize = std::size_t{16} * 1024 * 1024;

  std::uint32_t readPos = 0;
  std::uint32_t writePos = 0;
  std::vector<std::uint8_t> data;

  // Each put returns false, writing nothing, when the body would exceed kMaxSize.
  bool Put(const void* bytes, std::size_t n);
  bool PutU8(std::uint8_t v) { return Put(&v, 1); }
  bool PutU16(std::uint16_t v);
  bool PutU32(std::uint32_t v);
  bool PutU64(std::uint64_t v);
  bool PutFloat(float v);
  bool PutDouble(double v);
  // Words in address order.
  bool PutWords(const std::uint16_t* words, std::size_t count);
  // n bytes of the text (cut to n, zero-padded), then one zero byte.
  bool PutText(std::string_view text, std::size_t n);
  // n UTF-16 units of the text (cut, zero-padded), then one zero unit.
  bool PutWideText(std::u16string_view text, std::size_t n);

  // Each get returns nothing, leaving readPos, when the bytes lie beyond `data`.
  bool Get(void* out, std::size_t n);
  std::optional<std::uint8_t> GetU8();
  std::optional<std::uint16_t> GetU16();
  std::optional<std::uint32_t> GetU32();
  std::optional<float> GetFloat();
  std::optional<double> GetDouble();
  std::optional<std::vector<std::uint16_t>> GetWords(std::size_t count);
  std::optional<std::string> GetBytes(std::size_t n);

  std::uint32_t Size() const { return static_cast<std::uint32_t>(data.size()); }
  void Clear();
};
