// Fixed UTF-16 text arrays inside the packed records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hall {

// Stores at most `units` units of `text` at `offset` and zeroes the rest of the array.
template <typename Bytes>
void WriteUnits(Bytes& bytes, std::size_t offset, std::size_t units, std::u16string_view text) {
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c = i < text.size() ? text[i] : u'\0';
    bytes[offset + 2 * i] = std::uint8_t(c & 0xFF);
    bytes[offset + 2 * i + 1] = std::uint8_t(c >> 8);
  }
}

}  // namespace hall
