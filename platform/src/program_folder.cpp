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
  // The folder of the running program is looked up once: the updater asks
  // for it with every file, and a program's folder does not move under it
  // (the program file itself may be renamed within it).
  static const std::string running = ProgramFile().parent_path().string();
  std::string text = folder.empty() ? running : folder.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::u16string ProgramFolderWide() { return Utf8ToWide(ProgramFolderUtf8()); }

std::string ProgramFolderAnsi() {
  // Asked for with every file of an update: the code page conversion of
  // the same folder is kept instead of being done again each time.
  thread_local std::string lastUtf8, lastAnsi;
  std::string utf8 = ProgramFolderUtf8();
  if (utf8 != lastUtf8 || lastUtf8.empty()) {
    lastAnsi = WideToAnsi(Utf8ToWide(utf8)).value_or(std::string());
    lastUtf8 = std::move(utf8);
  }
  return lastAnsi;
}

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
