// Typed characters as script text.
#pragma once
#include <cstdint>
#include <string>

namespace spritekern {

// The character `code` (a Unicode code point, as a key event's value or a
// committed input-method character carries it) as narrow text in the ANSI
// code page: "你" is two bytes in CP936. Empty for control characters,
// lone surrogates, codes beyond Unicode and characters the code page lacks.
std::string CharText(std::int64_t code);

}  // namespace spritekern
