/*
 * Converts text between UTF-16 and the ANSI code page, splits a host from its port, and writes
 * formatted trace lines. A conversion whose result exceeds its fixed room returns empty text
 * instead of a cut one. An empty result can therefore mean empty input, a failed conversion or
 * excess length.
 */
#include "common/text.h"

#include <climits>
#include <cstring>

#include "platform/codepage.h"
#include "platform/debug_output.h"

namespace {
constexpr std::size_t kNarrowRoom = 255;  // bytes, without the terminating zero
constexpr std::size_t kWideRoom = 256;    // units
}  // namespace

std::string ToNarrow(std::u16string_view wide) {
  std::optional<std::string> narrow = platform::WideToAnsi(wide);
  if (!narrow || narrow->size() > kNarrowRoom) return {};
  return *narrow;
}

std::u16string ToWide(const char* narrow, int count) {
  if (!narrow) return {};
  // A count of zero or below means the text runs to its first zero byte.
  std::size_t size = count > 0 ? static_cast<std::size_t>(count) : std::strlen(narrow);
  return ToWide(std::string_view(narrow, size));
}

std::u16string ToWide(std::string_view narrow) {
  std::u16string wide = platform::AnsiToWideLossy(narrow);
  if (wide.size() > kWideRoom) return {};
  return wide;
}

std::pair<std::string, std::uint16_t> SplitHostPort(std::string_view text) {
  std::size_t colon = text.find(':');
  std::string host(text.substr(0, colon));
  // Without a colon the whole text serves as both parts: "8080" gives host "8080" and port 8080.
  std::string_view digits = colon == std::string_view::npos ? text : text.substr(colon + 1);
  // The leading decimal number, read like atoi (blanks, a sign, saturating
  // at the 32-bit limits), then cut to 16 bits: "70000" gives 4464.
  std::size_t i = 0;
  while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  // The cap of INT_MAX + 1 in each round keeps the multiplication from overflowing, yet leaves
  // room for -2147483648.
  long long value = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
    value = std::min(value * 10 + (digits[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  if (negative) {
    value = -value;
  } else if (value > INT_MAX) {
    value = INT_MAX;
  }
  return {host, static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<int>(value)))};
}

void GXTrace(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string line = FormatWV(format, args);
  va_end(args);
  platform::WriteDebugLine(line);
}
