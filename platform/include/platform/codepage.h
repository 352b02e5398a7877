// Conversions between the client's three text forms: wide text (UTF-16),
// narrow text in the ANSI code page (CP936 unless GX_CODEPAGE names another
// iconv code page) and UTF-8 (names on disk, log files, standard error).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Name of the ANSI code page as iconv knows it ("CP936" by default).
const std::string& AnsiCodePage();

// Each returns nothing when the input cannot be converted completely.
std::optional<std::string> WideToAnsi(std::u16string_view wide);
std::optional<std::u16string> AnsiToWide(std::string_view ansi);

// UTF-8 conversions never fail: invalid input becomes U+FFFD.
std::string WideToUtf8(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);

// ANSI text straight to UTF-8 (for file names and output); invalid bytes become
// U+FFFD. Utf8ToAnsi writes '?' for characters without an ANSI form.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// As the platform's converters do without strict flags: invalid ANSI bytes
// become U+FFFD, and every UTF-16 unit without an ANSI form becomes the
// code page's default character '?' (a surrogate pair gives "??");
// `usedDefaultChar`, when given, tells whether that happened.
std::u16string AnsiToWideLossy(std::string_view ansi);
std::string WideToAnsiLossy(std::u16string_view wide, bool* usedDefaultChar = nullptr);

}  // namespace platform
