// Helpers of the resources and script tests: archives built by hand and a
// Lua state with the functions under test, beside the shared folder and
// file helpers.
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

#include "script/script_log.h"
#include "support/archives.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

using testsupport::BytesOf;
using testsupport::MakeArchive;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Archive bytes built field by field, independently of the writer under test.
struct RawRecord {
  std::uint32_t hash, size, offset;
};
std::string RawArchive(std::uint32_t count, std::uint32_t dataBase, const std::vector<RawRecord>& records,
                       std::string_view data, std::uint32_t magic = 0x00475850);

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
