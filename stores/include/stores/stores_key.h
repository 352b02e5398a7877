// The key under which the local stores ("info.db", "config.db") are
// enciphered. A build setting (CMake cache variable GX_STORES_KEY, 38 hex
// digits); stores written by one build are read only by a build with the
// same key.
#pragma once
#include <array>
#include <cstdint>

inline constexpr std::size_t kStoresKeySize = 19;

const std::array<std::uint8_t, kStoresKeySize>& StoresKey();
