// Private-profile ini files as the original platform reads and writes them:
// sections and keys are matched case-insensitively, values are trimmed, a
// missing file, section or key gives the default. A file that starts with a
// UTF-16LE byte-order mark is read as UTF-16, any other in the ANSI code page.
// A write changes one line (or adds it) and keeps every other line.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// `room` counts UTF-16 units including the terminator, as the platform's
// buffer size does: the value is cut to room - 1 units (room 0 gives "").
std::u16string ReadIniString(const std::filesystem::path& file, std::u16string_view section,
                             std::u16string_view key, std::u16string_view defaultValue,
                             std::size_t room);
// The leading decimal number of the value (sign allowed), else the default.
int ReadIniInt(const std::filesystem::path& file, std::u16string_view section,
               std::u16string_view key, int defaultValue);
// Narrow (ANSI) forms for the updater; `room` counts bytes including the terminator.
std::string ReadIniStringA(const std::filesystem::path& file, std::string_view section,
                           std::string_view key, std::string_view defaultValue, std::size_t room);

// Writes key=value into section, creating the file or section as needed.
// Returns false when the file cannot be written.
bool WriteIniString(const std::filesystem::path& file, std::u16string_view section,
                    std::u16string_view key, std::u16string_view value);
bool WriteIniStringA(const std::filesystem::path& file, std::string_view section,
                     std::string_view key, std::string_view value);

}  // namespace platform
