// Helpers of the GXGame tests: a time zone and a current folder for one
// test, shell scripts, and running Lua chunks written in UTF-8 as the ANSI
// text a hall script is.
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/codepage.h"
#include "support/files.h"
#include "support/wait.h"

// Sets TZ (and reads it) for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Makes `folder` the current folder for the life of the object.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

using testsupport::PumpUntil;
using testsupport::ReadFile;
using testsupport::WriteFile;

// A shell script at `p`, executable.
inline void WriteScript(const std::filesystem::path& p, const std::string& body) {
  WriteFile(p, "#!/bin/sh\n" + body);
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);
}

// Runs a chunk written in UTF-8 after turning it into ANSI text.
inline void RunAnsi(lua_State* L, const std::string& utf8) {
  std::string code = platform::Utf8ToAnsi(utf8);
  ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "test"), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
}

// The value of a global expression as UTF-8 text ("nil", "true", numbers as Lua prints them).
inline std::string Eval(lua_State* L, const std::string& expression) {
  std::string code = platform::Utf8ToAnsi("return " + expression);
  if (luaL_loadbuffer(L, code.data(), code.size(), "eval") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return "<error " + error + ">";
  }
  std::string out;
  if (lua_isnil(L, -1))
    out = "nil";
  else if (lua_isboolean(L, -1))
    out = lua_toboolean(L, -1) ? "true" : "false";
  else if (lua_isstring(L, -1)) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    out = platform::AnsiToUtf8(std::string_view(s, len));
  } else
    out = lua_typename(L, lua_type(L, -1));
  lua_pop(L, 1);
  return out;
}

// The number of files below `folder` that the process holds open.
inline int OpenFilesUnder(const std::filesystem::path& folder) {
  const std::string prefix = std::filesystem::canonical(folder).string() + "/";
  int n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().rfind(prefix, 0) == 0) ++n;
  }
  return n;
}
