// Script failures as one line each: "chunk:line: message".
//
// Every compile or run error of the hall's scripts and every script a list
// names but nothing holds is reported here: the line goes to the engine's
// log (script_log.h, level 3) and to standard error, and is kept among the
// last few errors for the development error panel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

// An error line taken apart. `line` is 0 when the text names no line.
struct ScriptError {
  std::string chunk;  // narrow (ANSI) chunk or file name
  int line = 0;
  std::string message;  // narrow (ANSI)
};

// The error value on top of the stack as text, its stack left alone. Texts
// that carry no location get `chunk` in front; other values are named by
// their type ("(error object is a nil value)").
std::string ScriptErrorText(lua_State* L, std::string_view chunk);
// "name:12: message" -> {name, 12, message}; a text without a location is
// all message, with `chunk` as its chunk.
ScriptError ParseScriptError(std::string_view text, std::string_view chunk = {});
// "chunk:line: message", or "chunk: message" without a line.
std::string FormatScriptError(const ScriptError& error);

// Writes the line to the log and to standard error and keeps it. `prefix`
// (wide) goes in front of the text in the log only, as callback errors
// carry "Lua error return function ：" there.
void ReportScriptError(std::string_view narrowLine, std::u16string_view logPrefix = {});
// Reports the error value on top of the stack of a chunk that failed.
void ReportFailedChunk(lua_State* L, std::string_view chunk);
// "list:line: \"name\" not found" and the like.
void ReportMissingScript(std::string_view list, int line, std::string_view what);

// The errors reported last, oldest first (at most kKeptScriptErrors), and
// the number reported so far (a serial: the panel shows what is new).
inline constexpr std::size_t kKeptScriptErrors = 16;
std::vector<ScriptError> RecentScriptErrors();
std::uint64_t ScriptErrorSerial();
void ClearRecentScriptErrors();
