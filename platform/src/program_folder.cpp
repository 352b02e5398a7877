/*
 * Finds the folder of the running program through /proc/self/exe, unless a test has set an
 * override. ProgramFolderUtf8 makes the choice and ends the text with a slash, so a file name can
 * be appended directly; the wide and ANSI forms are converted from it. The mutex guards the
 * override.
 */
#include "platform/program_folder.h"

#include <mutex>
#include <optional>
#include <system_error>

#include "platform/codepage.h"

namespace platform {
namespace {

std::mutex overrideLock;
std::optional<std::filesystem::path> folderOverride;

}  // namespace

std::filesystem::path ProgramFile() {
  std::error_code ec;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // A program file replaced while it runs shows up as "NAME (deleted)".
  const std::string suffix = " (deleted)";
  std::string text = file.string();
  // A file really named "app (deleted)" exists under that name and keeps it.
  if (text.size() > suffix.size() && text.ends_with(suffix) && !std::filesystem::exists(file, ec))
    file = text.substr(0, text.size() - suffix.size());
  return file;
}

std::string ProgramFolderUtf8() {
  std::filesystem::path folder;
  {
    std::lock_guard<std::mutex> guard(overrideLock);
    if (folderOverride) folder = *folderOverride;
  }
  std::string text = folder.empty() ? ProgramFile().parent_path().string() : folder.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::u16string ProgramFolderWide() { return Utf8ToWide(ProgramFolderUtf8()); }

// If the conversion yields no value, the result is empty, without even the slash.
std::string ProgramFolderAnsi() { return WideToAnsi(ProgramFolderWide()).value_or(std::string()); }

void OverrideProgramFolderForTesting(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> guard(overrideLock);
  if (folder.empty()) {
    folderOverride.reset();
  } else {
    std::error_code ec;
    // Made absolute now, so a later change of the current folder does not move it.
    folderOverride = std::filesystem::absolute(folder, ec);
    if (ec) folderOverride = folder;
  }
}

}  // namespace platform
