/*
 * Turns a packet body into printable lines: DumpBody first lists the bytes in hexadecimal, then
 * scans them twice for UTF-16 text. The second scan starts at byte 1, because a field of odd
 * length in front puts the text behind it at odd offsets. An empty body gives no lines.
 */
#include "packet_dump.h"

#include <cstdio>

#include "platform/codepage.h"

namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr std::size_t kMinRunUnits = 2;

// Units that appear in the client's texts: printable ASCII, CJK and its
// punctuation, full-width forms.
bool TextLike(char16_t u) {
  return (u >= 0x20 && u < 0x7F) || (u >= 0x3000 && u <= 0x303F) || (u >= 0x4E00 && u <= 0x9FFF) ||
         (u >= 0xFF00 && u <= 0xFFEF);
}

std::string HexLine(const std::vector<std::uint8_t>& body, std::size_t at) {
  char cell[24];
  std::snprintf(cell, sizeof cell, "%04zx", at);
  std::string hex = std::string("hex ") + cell + " ";
  std::string ascii;
  for (std::size_t k = at; k < at + kBytesPerLine; ++k) {
    if (k < body.size()) {
      std::snprintf(cell, sizeof cell, " %02x", body[k]);
      hex += cell;
      ascii += body[k] >= 0x20 && body[k] < 0x7F ? char(body[k]) : '.';
    } else {
      // Pads a short last line so that its ASCII column stays aligned with the others.
      hex += "   ";
    }
  }
  return hex + "  " + ascii;
}

void TextRuns(const std::vector<std::uint8_t>& body, std::size_t parity, std::vector<std::string>& out) {
  std::size_t start = parity;
  std::u16string run;
  auto unitAt = [&](std::size_t k) { return char16_t(body[k] | (body[k + 1] << 8)); };
  // The bound lets k go one step past the last whole unit, so that a run reaching the end is still
  // written: with 4 bytes and parity 0, k is 0, 2 and then 4, where inside is false.
  for (std::size_t k = parity; k + 1 < body.size() + 2; k += 2) {
    const bool inside = k + 1 < body.size();
    const char16_t u = inside ? unitAt(k) : 0;
    if (inside && TextLike(u)) {
      if (run.empty()) start = k;
      run.push_back(u);
      continue;
    }
    if (run.size() >= kMinRunUnits && (u == 0 || !inside))
      out.push_back("text @" + std::to_string(start) + " \"" + platform::WideToUtf8(run) + "\"");
    run.clear();
    if (!inside) break;
  }
}

}  // namespace

std::vector<std::string> DumpBody(const std::vector<std::uint8_t>& body) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < body.size(); at += kBytesPerLine) lines.push_back(HexLine(body, at));
  TextRuns(body, 0, lines);
  TextRuns(body, 1, lines);
  return lines;
}
