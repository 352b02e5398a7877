// A content folder read before the mounted archives (development mode): an
// author edits files there and sees them at the next read, without packing.
//
// A name is looked up as the folder + name. A name ending in ".luac" (the
// compiled script a list names) is also served by the source beside it
// ending in ".lua", converted to the ANSI code page when it is UTF-8. Files
// are read again when their time or size changed; the bytes of every
// version read stay valid as long as the folder object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CContentFolder {
 public:
  // `folder`: narrow (ANSI) Windows-form path ending in a backslash, as
  // the program folder + "dev\"; `shownFolder` is what error lines call it
  // ("dev\").
  CContentFolder(std::string folder, std::string shownFolder);

  struct Entry {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::string shownName;  // "dev\Hall\Script\Main.lua"
  };
  // The file serving entry `name` (narrow), or nothing.
  std::optional<Entry> Read(std::string_view name);

 private:
  struct Version {
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
    const std::string* bytes = nullptr;
    std::string shownName;
  };
  std::optional<Entry> ReadFile(const std::string& relative);

  std::string folder_, shownFolder_;
  std::map<std::string, Version> versions_;  // by folded relative name
  std::deque<std::string> kept_;             // every version read
};

// The content folder of the running hall, or null (no development mode).
void SetContentFolder(std::shared_ptr<CContentFolder> folder);
CContentFolder* CurrentContentFolder();

// The current content folder's file for `name`: an entry name
// ("Hall\Sound\a.wav") or a path under the program folder (scripts give
// sounds as GXGame.GetAppPath() .. name), so one script path serves a
// packed hall and one in development. Nothing without a content folder.
std::optional<CContentFolder::Entry> ReadFromContentFolder(std::string_view name);

// A file a script named that could not be read or decoded (`ansiLine`
// says which): a line in the engine's log; in development mode an error
// line as well, on standard error and in the error panel.
void ReportUnreadableFile(std::string_view ansiLine);
