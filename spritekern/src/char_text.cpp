/*
 * Converts one Unicode code point to ANSI text by way of UTF-16; refused codes and failed
 * conversions both give an empty string.
 */
#include "char_text.h"

#include "platform/codepage.h"

namespace spritekern {

std::string CharText(std::int64_t code) {
  if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return {};
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
  std::u16string wide;
  if (code < 0x10000) {
    wide.push_back(char16_t(code));
  } else {
    // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
    const std::uint32_t v = std::uint32_t(code) - 0x10000;
    wide.push_back(char16_t(0xD800 + (v >> 10)));
    wide.push_back(char16_t(0xDC00 + (v & 0x3FF)));
  }
  return platform::WideToAnsi(wide).value_or(std::string());
}

}  // namespace spritekern
