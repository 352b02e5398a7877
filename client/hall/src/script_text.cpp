// Text functions that count UTF-16 units.
#include "common/text.h"
#include "hall/game_api_text.h"

namespace gxtext {

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// Both positions count from 1 and are inclusive: "abcdef" with 2 and 4 is first cut to "abcd",
// then loses one unit, giving "bcd".
std::u16string SubUnits(std::u16string_view text, std::int64_t start, std::int64_t end) {
  const std::int64_t length = std::int64_t(text.size());
  std::u16string_view kept = text;
  if (end < length) kept = kept.substr(0, std::size_t(end > 0 ? end : 0));
  if (start < length) {
    // start counts from 1: the units before it go; start <= 0 removes everything.
    std::int64_t drop = start > 0 ? start - 1 : std::int64_t(kept.size());
    // Capped because remove_prefix past the size is undefined: 5 and 2 on six units keep two, and
    // the drop of four becomes two.
    kept.remove_prefix(std::size_t(std::min<std::int64_t>(drop, std::int64_t(kept.size()))));
  }
  return std::u16string(kept);
}

std::u16string MaskWord(std::u16string_view text, std::u16string_view word) {
  std::u16string out(text);
  // An empty word matches without moving the search forward, so the loop below would never end.
  if (word.empty()) return out;
  // One star per unit keeps the length, so the search resumes right behind the stars.
  for (std::size_t at = out.find(word); at != std::u16string::npos; at = out.find(word, at + word.size()))
    out.replace(at, word.size(), word.size(), u'*');
  return out;
}

std::int64_t UnitCount(std::string_view text) { return std::int64_t(ToWide(UpToZero(text)).size()); }

std::string Sub(std::string_view text, std::int64_t start, std::int64_t end) {
  return ToNarrow(SubUnits(ToWide(UpToZero(text)), start, end));
}

std::string Exchange(std::string_view text, std::string_view word) {
  return ToNarrow(MaskWord(ToWide(UpToZero(text)), ToWide(UpToZero(word))));
}

}  // namespace gxtext
