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
#include <utility>
#include <vector>

struct lua_State;

// An error line taken apart. `line` is 0 when the text names no line.
struct ScriptError {
  ScriptError() = default;
  ScriptError(std::string chunkName, int lineNumber, std::string text)
      : chunk(std::move(chunkName)), line(lineNumber), message(std::move(text)) {}

  std::string chunk;  // narrow (ANSI) chunk or file name
  int line = 0;
  std::string message;  // narrow (ANSI)
  std::string stack;    // "chunk:line < chunk:line ..." of the failed call, development mode
  int count = 1;        // reports of this same error since the list was cleared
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
// carry "Lua error return function ：" there. A `stack` is kept with the
// error and follows the line as " [stack: ...]".
void ReportScriptError(std::string_view narrowLine, std::u16string_view logPrefix = {}, std::string_view stack = {});
// Reports the error value on top of the stack of a chunk that failed, with
// the call stack ProtectedScriptCall noted for it.
void ReportFailedChunk(lua_State* L, std::string_view chunk);
// As ReportFailedChunk for a window callback: its log line starts with
// "Lua error return function ：".
void ReportFailedCallback(lua_State* L);

// Development mode: the calls below note where an error was raised, every
// level of the call stack that has a line (chunk:line), through Lua's
// debug interface from C, so the scripts get no debug library.
void SetScriptTracebacks(bool on);
// lua_pcall with the function below its `nargs` arguments; the stack it
// leaves is lua_pcall's.
int ProtectedScriptCall(lua_State* L, int nargs, int nresults);
// "list:line: \"name\" not found" and the like.
void ReportMissingScript(std::string_view list, int line, std::string_view what);

// The errors reported since the list was cleared, oldest first, at most
// kKeptScriptErrors: an error reported again counts up its entry, and when
// the list is full the first error stays (it is often the cause of the
// rest) while the oldest after it goes. And the number of reports so far
// (a serial: the panel shows what is new).
inline constexpr std::size_t kKeptScriptErrors = 16;
std::vector<ScriptError> RecentScriptErrors();
std::uint64_t ScriptErrorSerial();
void ClearRecentScriptErrors();
