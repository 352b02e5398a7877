/*
 * Converts text between the ANSI code page and UTF-16, reads numbers and host:port pairs, and
 * sends formatted lines to the debug output. The converters answer a result over their limit with
 * empty text instead of a shortened one, so callers cannot tell that from empty input. No state is
 * kept between calls.
 */
#include "common/text.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/codepage.h"
#include "platform/debug_output.h"

namespace {
constexpr std::size_t kNarrowRoom = 255;  // bytes, without the terminating zero
constexpr std::size_t kWideRoom = 256;    // units
}  // namespace

std::string ToNarrow(std::u16string_view wide, bool* usedDefaultChar) {
  std::string narrow = platform::WideToAnsiLossy(wide, usedDefaultChar);
  // Measured after conversion: 255 bytes pass, 256 give empty text.
  if (narrow.size() > kNarrowRoom) return {};
  return narrow;
}

std::u16string ToWide(const char* narrow, int count) {
  if (!narrow) return {};
  // A count of zero or less means up to the terminator; a positive one is used as it is, so
  // `narrow` must hold that many bytes.
  std::size_t size = count > 0 ? static_cast<std::size_t>(count) : std::strlen(narrow);
  return ToWide(std::string_view(narrow, size));
}

std::u16string ToWide(std::string_view narrow) {
  std::u16string wide = platform::AnsiToWideLossy(narrow);
  if (wide.size() > kWideRoom) return {};
  return wide;
}

std::int32_t common::ReadLeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Saturates one above INT32_MAX so that "-2147483648" survives the negation; the final clamp
  // brings a positive value back to 2147483647. Text without digits gives 0.
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t(INT32_MAX) + 1);
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::pair<std::string, std::uint16_t> SplitHostPort(std::string_view text) {
  std::size_t colon = text.find(':');
  std::string host(text.substr(0, colon));
  // Without a colon the whole text serves as both parts: "8080" gives host "8080" and port 8080.
  std::string_view digits = colon == std::string_view::npos ? text : text.substr(colon + 1);
  // The leading decimal number (saturating at the 32-bit limits), then cut
  // to 16 bits: "70000" gives 4464.
  const std::int32_t value = common::ReadLeadingInt(digits);
  return {host, static_cast<std::uint16_t>(static_cast<std::uint32_t>(value))};
}

bool common::EndsWithIgnoringAsciiCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  for (std::size_t k = 0; k < end.size(); ++k)
    if (lower(text[text.size() - end.size() + k]) != lower(end[k])) return false;
  return true;
}

void common::GXTrace(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string line = common::FormatWV(format, args);
  va_end(args);
  platform::WriteDebugLine(line);
}
