// The text functions of GXGame. They work on UTF-16 units, so a Chinese
// character counts as one; the narrow forms convert with the client's
// limits (at most 256 units in, at most 255 bytes out, else the empty text).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace gxtext {

// StringSub on units, with L the length of `text`: when end < L only the
// first `end` units are kept (none for end <= 0); then, when start < L, the
// first start - 1 units of what is left are removed (all for start <= 0).
std::u16string SubUnits(std::u16string_view text, std::int64_t start, std::int64_t end);
// Every occurrence of `word`, scanning from the start and going on after
// each replacement, becomes as many '*' as the word has units. An empty
// word changes nothing.
std::u16string MaskWord(std::u16string_view text, std::u16string_view word);

// The narrow forms (text up to its first zero byte).
std::int64_t UnitCount(std::string_view text);
std::string Sub(std::string_view text, std::int64_t start, std::int64_t end);
std::string Exchange(std::string_view text, std::string_view word);

// The part of `text` before its first zero byte, as a C string would end.
std::string_view UpToZero(std::string_view text);

}  // namespace gxtext
