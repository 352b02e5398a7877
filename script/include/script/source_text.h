// Lua source text and its code page. The client reads scripts in the ANSI
// code page; authors' editors often save UTF-8, whose Chinese texts would
// then show as mojibake. These tell the two apart and convert.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// True for source text (not a precompiled chunk) that is valid UTF-8 and
// holds at least one character beyond ASCII, or starts with a UTF-8 BOM.
bool IsUtf8Source(std::string_view bytes);
// The source in the ANSI code page: UTF-8 source converted (its BOM
// dropped), anything else as it is. Nothing when a UTF-8 character has no
// ANSI form.
std::optional<std::string> SourceToAnsi(std::string_view bytes);
