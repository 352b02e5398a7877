// The stores key, from the build setting GX_STORES_KEY.
#include "stores/stores_key.h"

#ifndef GX_STORES_KEY_HEX
#error "GX_STORES_KEY_HEX is set by the build"
#endif

namespace {

constexpr std::uint8_t HexDigit(char c) {
  return c >= '0' && c <= '9'   ? std::uint8_t(c - '0')
         : c >= 'a' && c <= 'f' ? std::uint8_t(c - 'a' + 10)
                                : std::uint8_t(c - 'A' + 10);
}

constexpr std::array<std::uint8_t, kStoresKeySize> ParseKey(const char (&hex)[2 * kStoresKeySize + 1]) {
  std::array<std::uint8_t, kStoresKeySize> key{};
  for (std::size_t k = 0; k < kStoresKeySize; ++k)
    key[k] = std::uint8_t(HexDigit(hex[2 * k]) << 4 | HexDigit(hex[2 * k + 1]));
  return key;
}

constexpr auto kKey = ParseKey(GX_STORES_KEY_HEX);

}  // namespace

const std::array<std::uint8_t, kStoresKeySize>& StoresKey() { return kKey; }
