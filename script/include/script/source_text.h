// Lua source text and its code page. The client reads scripts in the ANSI
// code page; authors' editors often save UTF-8, whose Chinese texts would
// then show as mojibake. These tell the two apart and convert.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// True for source text (not a precompiled chunk) that is valid UTF-8 and
// holds at least one character beyond ASCII, or starts with a UTF-8 BOM.
bool IsUtf8Source(std::string_view bytes);

// A character of a UTF-8 source that the ANSI code page has no form for.
struct UnmappedCharacter {
  int line = 0;    // from 1
  int column = 0;  // in characters, from 1
  char32_t codePoint = 0;
};
struct AnsiSource {
  std::string text;
  std::vector<UnmappedCharacter> unmapped;  // each became '?' in `text`
};
// The source in the ANSI code page: UTF-8 source converted character by
// character (its BOM dropped), so one character the code page lacks spoils
// only itself; anything else as it is.
AnsiSource ConvertSourceToAnsi(std::string_view bytes);
// The same, or nothing when a character has no ANSI form.
std::optional<std::string> SourceToAnsi(std::string_view bytes);
// "file:line:column: U+XXXX not in CP936" (the code page's own name).
std::string UnmappedCharacterLine(std::string_view file, const UnmappedCharacter& character);
