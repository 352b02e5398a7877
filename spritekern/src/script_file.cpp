/*
 * Turns text into colours and rectangles and passes list buffers on to the current archive reader.
 * Both text readers share ParseNumbers, which accepts a list only as a whole, and they write to
 * the caller's object only after the text has parsed.
 */
#include "spritekern/script_file.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "script/archive_reader.h"

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Comma-separated decimal numbers; false when a part is not a number.
bool ParseNumbers(std::string_view text, std::vector<float>& out) {
  out.clear();
  text = Trim(text);
  if (text.empty()) return false;
  while (true) {
    std::size_t comma = text.find(',');
    // Without a further comma, substr takes the rest of the text. An empty part, as in "1,,2" or
    // after a trailing comma, fails the whole list.
    std::string_view part = Trim(text.substr(0, comma));
    // from_chars does not accept a leading plus sign.
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    float v = 0.0f;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return false;
    out.push_back(v);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return true;
}

// Eight digits at most always fit 32 bits. Parsing stops at the first character that is not a hex
// digit, so the end is compared to refuse text such as "12G456".
bool ParseHex(std::string_view text, std::uint32_t& value, std::size_t& digits) {
  if (text.empty() || text.size() > 8) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  digits = text.size();
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool CGXScriptFile::GetColor(std::string_view text, CGXColor& out) {
  text = Trim(text);
  std::string_view hex;
  if (text.starts_with('#'))
    hex = text.substr(1);
  else if (text.starts_with("0x") || text.starts_with("0X"))
    hex = text.substr(2);
  if (!hex.empty() || text == "#") {
    std::uint32_t v = 0;
    std::size_t digits = 0;
    if (!ParseHex(hex, v, digits) || (digits != 6 && digits != 8)) return false;
    // Six digits carry no alpha, so the colour becomes opaque: "#FF8000" gives 0xFFFF8000.
    if (digits == 6) v |= 0xFF000000u;
    out = CGXColor(v);
    return true;
  }
  std::vector<float> n;
  if (!ParseNumbers(text, n) || n.size() > 4) return false;
  // Parts left out keep these defaults: "1,0.5" gives red 1, green 0.5, blue 0 and alpha 1.
  CGXColor c(0.0f, 0.0f, 0.0f, 1.0f);
  float* parts[4] = {&c.r, &c.g, &c.b, &c.a};
  for (std::size_t i = 0; i < n.size(); ++i) *parts[i] = n[i];
  out = c;
  return true;
}

bool CGXScriptFile::GetRect(std::string_view text, CGXRect& out) {
  std::vector<float> n;
  if (!ParseNumbers(text, n) || n.size() > 4) return false;
  if (n.size() > 0) out.left = n[0];
  if (n.size() > 1) out.top = n[1];
  // The third and fourth numbers are width and height: "10,20,100,50" gives right 110 and bottom
  // 70. With fewer numbers, the remaining edges keep the values the caller passed in.
  if (n.size() > 2) out.right = out.left + n[2];
  if (n.size() > 3) out.bottom = out.top + n[3];
  out.clean = false;
  return true;
}

bool CGXScriptFile::LoadListBuffer(lua_State* L, const void* bytes, std::size_t length) {
  IArchiveReader* reader = CurrentArchiveReader();
  if (!L || !reader || !bytes) return false;
  return reader->LoadListBuffer(L, static_cast<const std::uint8_t*>(bytes), length);
}
