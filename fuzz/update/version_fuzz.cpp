// Two version texts of any bytes (split at the first line feed): the
// comparison is an order, so a text is never older than itself and two
// texts are never each older than the other, and an empty local text is
// always out of date.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/version_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\n');
  const std::string_view a = text.substr(0, cut);
  const std::string_view b = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  if (!update::CompareVersions({}, a)) std::abort();
  if (!a.empty() && update::CompareVersions(a, a)) std::abort();
  if (!a.empty() && !b.empty() && update::CompareVersions(a, b) && update::CompareVersions(b, a)) std::abort();
  return 0;
}
