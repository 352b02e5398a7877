/*
 * Finds files by name under one replaceable folder and keeps their bytes in memory. A name passes
 * from ReadFromContentFolder, which makes it relative, through Read to ReadFile, which loads the
 * file or reuses the stored version. SetContentFolder has to come first, since a lookup without a
 * folder finds nothing.
 */
#include "script/content_folder.h"

#include <fstream>
#include <iterator>

#include "common/text.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "script/script_errors.h"
#include "script/script_log.h"
#include "script/source_text.h"

namespace {

std::shared_ptr<CContentFolder> g_folder;

// Cache key: "Ui/Main.lua" and "ui\main.lua" both become "ui\main.lua" and share one version. Only
// A-Z and '/' change.
std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace

CContentFolder::CContentFolder(std::string folder, std::string shownFolder)
    : folder_(std::move(folder)), shownFolder_(std::move(shownFolder)) {}

std::optional<CContentFolder::Entry> CContentFolder::Read(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (auto entry = ReadFile(std::string(name))) return entry;
  // A compiled name falls back to its source: "a.luac" is tried first, then "a.lua" with the last
  // letter dropped.
  if (common::EndsWithIgnoringAsciiCase(name, ".luac")) return ReadFile(std::string(name.substr(0, name.size() - 1)));
  return std::nullopt;
}

std::optional<CContentFolder::Entry> CContentFolder::ReadFile(const std::string& relative) {
  const std::filesystem::path path = platform::NativePathAnsi(folder_ + relative);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto time = std::filesystem::last_write_time(path, ec);
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  const std::string key = Folded(relative);
  auto known = versions_.find(key);
  // Time and size are compared on every read, so an edited file is picked up at its next lookup,
  // and unmapped characters are reported only on a reload.
  if (known == versions_.end() || known->second.time != time || known->second.size != size) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    const std::string shown = shownFolder_ + relative;
    if (common::EndsWithIgnoringAsciiCase(relative, ".lua")) {
      AnsiSource ansi = ConvertSourceToAnsi(bytes);
      for (const UnmappedCharacter& c : ansi.unmapped) ReportScriptError(UnmappedCharacterLine(shown, c));
      bytes = std::move(ansi.text);
    }
    // Earlier versions stay in kept_, because entries already handed out point into their bytes.
    // The map stores an element's address too, so kept_ must not move its elements as it grows.
    kept_.push_back(std::move(bytes));
    // The stored size is the one on disk; the converted text may differ in length, which is why
    // the entry takes its size from the bytes.
    known = versions_.insert_or_assign(key, Version{time, size, &kept_.back(), shown}).first;
  }
  const std::string& bytes = *known->second.bytes;
  // A non-null pointer even for an empty file.
  static const std::uint8_t kNothing = 0;
  const auto* data = bytes.empty() ? &kNothing : reinterpret_cast<const std::uint8_t*>(bytes.data());
  return Entry{data, bytes.size(), known->second.shownName};
}

void SetContentFolder(std::shared_ptr<CContentFolder> folder) { g_folder = std::move(folder); }
CContentFolder* CurrentContentFolder() { return g_folder.get(); }

std::optional<CContentFolder::Entry> ReadFromContentFolder(std::string_view name) {
  if (!g_folder || name.empty()) return std::nullopt;
  std::string relative(name);
  for (char& c : relative)
    if (c == '/') c = '\\';
  std::string program = platform::ProgramFolderAnsi();
  for (char& c : program)
    if (c == '/') c = '\\';
  // With the program folder "C:\Game\", "C:/Game/ui/a.lua" becomes "ui\a.lua". The comparison is
  // case-sensitive.
  if (!program.empty() && relative.starts_with(program)) {
    relative.erase(0, program.size());
  } else if (relative.front() == '\\' || (relative.size() > 1 && relative[1] == ':')) {
    return std::nullopt;  // a file elsewhere is nobody's entry
  }
  return g_folder->Read(relative);
}

// Without a content folder the line goes to the script log at normal level, and with no log either
// it is dropped.
void ReportUnreadableFile(std::string_view ansiLine) {
  if (g_folder) {
    ReportScriptError(ansiLine);
  } else if (IScriptLog* log = CurrentScriptLog()) {
    log->LogMessage(platform::AnsiToWideLossy(ansiLine), kNormalLogLevel);
  }
}
