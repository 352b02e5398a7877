/*
 * Joins names relative to the install folder to that folder and reads the updater's ini values
 * through the resulting paths. Names and folder are ANSI text; they are converted only once
 * joined, or, for OpenFolderOf, as a native root and a UTF-8 relative folder. The list and name
 * helpers at the end work on plain bytes and touch no files.
 */
#include "update/install_dir.h"

#include "platform/codepage.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace update {

namespace {
constexpr std::size_t kIniRoom = 200;  // the updater's value buffers
}

std::string GetInstallDir() { return platform::ProgramFolderAnsi(); }

// No separator is put between the two parts, so the install folder has to end with one.
std::filesystem::path InstallFile(std::string_view name) {
  return platform::NativePathAnsi(GetInstallDir() + std::string(name));
}

std::string ReadIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key) {
  return platform::ReadIniStringA(file, section, key, "", kIniRoom);
}

std::string ReadInstallIni(std::string_view file, std::string_view section, std::string_view key) {
  return ReadIniValue(InstallFile(file), section, key);
}

platform::IniSection ReadInstallSection(std::string_view file, std::string_view section) {
  return platform::IniSection::ReadA(InstallFile(file), section);
}

std::string SectionValue(const platform::IniSection& section, std::string_view key) {
  return section.GetA(key, "", kIniRoom);
}

namespace {

// The install folder as the file system names it, mapped once for as long
// as the install folder stays the same (every file of a pass opens its folder).
std::filesystem::path NativeInstallDir() {
  thread_local std::string mappedFrom;
  thread_local std::filesystem::path mapped;
  std::string dir = GetInstallDir();
  // Both cached values start empty, so the second test forces a mapping on the first call even if
  // the folder text is empty too.
  if (dir != mappedFrom || mapped.empty()) {
    mapped = platform::NativePathAnsi(dir);
    mappedFrom = std::move(dir);
  }
  return mapped;
}

}  // namespace

std::optional<platform::SafeFolder> OpenFolderOf(std::string_view relativeFile, bool create, std::string* error) {
  const std::size_t slash = relativeFile.find_last_of("\\/");
  const std::string folder(slash == std::string_view::npos ? std::string_view() : relativeFile.substr(0, slash));
  return platform::SafeFolder::Open(NativeInstallDir(), platform::AnsiToUtf8(folder), create, error);
}

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Narrow(std::string_view utf8) { return platform::Utf8ToAnsi(utf8); }

// Cuts the first entry off the caller's list: "a,b," returns "a" and leaves "b,". Without a comma
// the whole text is the entry and the list becomes empty, so loops that run until it is empty do
// end.
std::string TakeFirst(std::string& list) {
  const std::size_t comma = list.find(',');
  std::string entry = list.substr(0, comma);
  list.erase(0, comma == std::string::npos ? std::string::npos : comma + 1);
  return entry;
}

// Folds only A to Z, so the result does not depend on the locale.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace update
