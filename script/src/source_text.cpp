#include "script/source_text.h"

#include <cstdint>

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

std::optional<std::string> SourceToAnsi(std::string_view bytes) {
  if (!IsUtf8Source(bytes)) return std::string(bytes);
  if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
  return platform::WideToAnsi(platform::Utf8ToWide(bytes));
}
