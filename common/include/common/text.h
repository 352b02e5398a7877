// Text helpers shared by every client subsystem.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Wide text to narrow text in the ANSI code page. A character the code page
// cannot hold becomes its default character '?' (one per UTF-16 unit), as
// the platform's conversion does, so digests of such texts match the ones
// made on Windows; `usedDefaultChar`, when given, tells whether that
// happened. Only a result of more than 255 bytes becomes the empty text.
std::string ToNarrow(std::u16string_view wide, bool* usedDefaultChar = nullptr);
// Narrow text (`count` bytes; 0 or less: up to the terminating zero) to wide
// text; a result of more than 256 units becomes the empty text.
std::u16string ToWide(const char* narrow, int count = 0);
std::u16string ToWide(std::string_view narrow);

// printf-style formatting with the platform's wide rules: in FormatW, %s and
// %c take wide (char16_t) text and %S / %C narrow; in FormatA the reverse.
// Output is cut to 4095 units / bytes.
std::u16string FormatW(const char16_t* format, ...);
std::string FormatA(const char* format, ...);

// "host:port" → host (text before the first colon) and the leading decimal
// number after it, cut to 16 bits; without a colon the whole text is the host
// and the port is read from the start of the text.
std::pair<std::string, std::uint16_t> SplitHostPort(std::string_view text);

namespace common {

// FormatW and FormatA with an argument list, for callers that take one
// themselves.
std::u16string FormatWV(const char16_t* format, va_list args);
std::string FormatAV(const char* format, va_list args);

// The leading decimal number of a text as the C library's atoi reads it:
// blanks, one sign, digits up to the first other character; no digits give
// 0, and the value is held within the range of a 32-bit integer.
std::int32_t ReadLeadingInt(std::string_view text);

// True when `text` ends in `end`, ASCII letters compared without case (as
// the archives compare names): "Main.LUAC" ends in ".luac".
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view end);

// Debug output: formats like FormatW into 4095 units and writes one line.
void GXTrace(const char16_t* format, ...);

}  // namespace common
