// The client's ini readers: a bare file name ("local.ini") is taken in the
// program folder, never in the current directory.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The value, cut to `room` - 1 units; empty when the file, section or key is missing.
std::u16string ReadProgramIniText(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                                  std::size_t room);
// The leading decimal number of the value, else `defaultValue`.
int ReadProgramIniInt(std::u16string_view file, std::u16string_view section, std::u16string_view key, int defaultValue);

namespace core {

// A file of the program folder, by its Windows-style name ("Update\\Update.exe").
std::filesystem::path ProgramPath(std::u16string_view name);

}  // namespace core
