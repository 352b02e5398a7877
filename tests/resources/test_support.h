// Helpers of the resources and script tests: temporary folders, files,
// archives and a Lua state with the functions under test.
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "resources/gxp_format.h"
#include "script/script_log.h"

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& Path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, std::string_view bytes);
std::string ReadFile(const fs::path& path);
std::vector<std::uint8_t> Bytes(std::string_view text);

// Archive bytes built field by field, independently of the writer under test.
struct RawRecord {
  std::uint32_t hash, size, offset;
};
std::string RawArchive(std::uint32_t count, std::uint32_t dataBase, const std::vector<RawRecord>& records,
                       std::string_view data, std::uint32_t magic = 0x00475850);

// Archive from (name, bytes) pairs with the writer of the format.
fs::path MakeArchive(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries);

// Owns a bare Lua state (no standard library, as in the client).
class LuaState {
 public:
  LuaState();
  ~LuaState();
  lua_State* get() const { return L_; }
  operator lua_State*() const { return L_; }
  // Runs source text and returns the error text ("" on success).
  std::string Run(std::string_view source);
  // Global as text / number ("" / 0 when absent).
  std::string GlobalText(const char* name);
  double GlobalNumber(const char* name);

 private:
  lua_State* L_;
};

// Collects what the script log receives.
class RecordingLog : public IScriptLog {
 public:
  RecordingLog() { SetScriptLog(this); }
  ~RecordingLog() override { SetScriptLog(nullptr); }
  void LogMessage(std::u16string_view text, int level) override {
    lines.emplace_back(text);
    levels.push_back(level);
  }
  std::vector<std::u16string> lines;
  std::vector<int> levels;
};
