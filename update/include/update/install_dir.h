// Files of the install folder: the folder of the updater's own program file.
// Paths are narrow text (ANSI code page), written Windows-style.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini.h"
#include "platform/safe_fs.h"

namespace update {

// The install folder with its trailing separator.
std::string GetInstallDir();
// GetInstallDir() + name, mapped to the file system.
std::filesystem::path InstallFile(std::string_view name);
// A value of an ini file, read into the updater's 200-byte buffer
// (at most 199 bytes), default empty.
std::string ReadIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key);
// The same for a file of the install folder.
std::string ReadInstallIni(std::string_view file, std::string_view section, std::string_view key);
// A section of a file of the install folder read once, and a value of it as
// ReadInstallIni would have given it then: for a pass that looks up every
// key of a list.
platform::IniSection ReadInstallSection(std::string_view file, std::string_view section);
std::string SectionValue(const platform::IniSection& section, std::string_view key);

// The folder of `relativeFile` (install-folder relative, Windows-style),
// opened without following links (platform/safe_fs.h), made when `create`.
std::optional<platform::SafeFolder> OpenFolderOf(std::string_view relativeFile, bool create, std::string* error);
// The last component of a Windows-style path.
std::string FileNameOf(std::string_view path);

// Converts the UTF-8 literals of the program to narrow text.
std::string Narrow(std::string_view utf8);

bool EqualsNoCase(std::string_view a, std::string_view b);
// Takes the text before the first "," off a comma list and returns it.
std::string TakeFirst(std::string& list);

}  // namespace update
