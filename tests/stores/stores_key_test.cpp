// The stores key is the build setting GX_STORES_KEY.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "stores/stores_key.h"

namespace {

// Reads two digits per byte, so "0F10" gives 15 and 16. An odd last digit is dropped, and a pair
// that does not start with a hex digit throws.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
    out.push_back(std::uint8_t(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16)));
  return out;
}

TEST(StoresKey, IsTheBuildSetting) {
  EXPECT_EQ(StoresKey().size(), 19u);
  EXPECT_EQ(std::vector<std::uint8_t>(StoresKey().begin(), StoresKey().end()), FromHex(GX_TEST_STORES_KEY));
}

TEST(StoresKey, DefaultValue) {
  // The setting is compared as text, so the same key written in small letters also skips this
  // test.
  if (std::string_view(GX_TEST_STORES_KEY) != "3AC10F92E45B7D08B62FA9C31E64D08AF74C00")
    GTEST_SKIP() << "this build sets its own stores key";
  const std::array<std::uint8_t, 19> expected = {0x3A, 0xC1, 0x0F, 0x92, 0xE4, 0x5B, 0x7D, 0x08, 0xB6, 0x2F,
                                                 0xA9, 0xC3, 0x1E, 0x64, 0xD0, 0x8A, 0xF7, 0x4C, 0x00};
  EXPECT_EQ(StoresKey(), expected);
}

}  // namespace
