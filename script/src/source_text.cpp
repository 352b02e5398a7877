#include "script/source_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/codepage.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Length of the UTF-8 sequence at `k`, 0 when it is not a valid one.
std::size_t SequenceLength(std::string_view s, std::size_t k) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(k);
  std::size_t n = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (n == 0 || k + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((byte(k + i) & 0xC0) != 0x80) return 0;
  if (n == 3 && lead == 0xE0 && byte(k + 1) < 0xA0) return 0;   // overlong
  if (n == 3 && lead == 0xED && byte(k + 1) >= 0xA0) return 0;  // surrogates
  if (n == 4 && lead == 0xF0 && byte(k + 1) < 0x90) return 0;
  if (n == 4 && lead == 0xF4 && byte(k + 1) >= 0x90) return 0;
  return n;
}

}  // namespace

bool IsUtf8Source(std::string_view bytes) {
  if (bytes.starts_with(kBom)) return true;
  if (!bytes.empty() && bytes.front() == '\x1B') return false;  // precompiled
  bool beyondAscii = false;
  for (std::size_t k = 0; k < bytes.size();) {
    const std::size_t n = SequenceLength(bytes, k);
    if (n == 0) return false;
    beyondAscii |= n > 1;
    k += n;
  }
  return beyondAscii;
}

namespace {

// The code point of the valid sequence of `n` bytes at `k`.
char32_t CodePoint(std::string_view s, std::size_t k, std::size_t n) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[k + i]); };
  if (n == 1) return byte(0);
  char32_t c = byte(0) & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// Per character: slower than one whole conversion, so only for text that
// the whole conversion refused.
AnsiSource ConvertEachCharacter(std::string_view bytes) {
  AnsiSource out;
  int line = 1, column = 1;
  for (std::size_t k = 0; k < bytes.size();) {
    // A text with a BOM may still hold bytes that are not UTF-8: kept.
    const std::size_t n = std::max<std::size_t>(SequenceLength(bytes, k), 1);
    const std::string_view sequence = bytes.substr(k, n);
    k += n;
    if (n == 1) {
      out.text += sequence;
    } else if (auto ansi = platform::WideToAnsi(platform::Utf8ToWide(sequence))) {
      out.text += *ansi;
    } else {
      out.text += '?';
      out.unmapped.push_back({line, column, CodePoint(sequence, 0, n)});
    }
    if (sequence == "\n") {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return out;
}

}  // namespace

AnsiSource ConvertSourceToAnsi(std::string_view bytes) {
  if (!IsUtf8Source(bytes)) return {std::string(bytes), {}};
  if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
  if (auto whole = platform::WideToAnsi(platform::Utf8ToWide(bytes))) return {std::move(*whole), {}};
  return ConvertEachCharacter(bytes);
}

std::optional<std::string> SourceToAnsi(std::string_view bytes) {
  AnsiSource converted = ConvertSourceToAnsi(bytes);
  if (!converted.unmapped.empty()) return std::nullopt;
  return std::move(converted.text);
}

std::string UnmappedCharacterLine(std::string_view file, const UnmappedCharacter& character) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character.codePoint));
  return std::string(file) + ":" + std::to_string(character.line) + ":" + std::to_string(character.column) + ": " +
         code + " not in " + platform::AnsiCodePage();
}
