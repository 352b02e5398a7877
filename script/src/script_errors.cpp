// Script error lines: formatting, parsing and where they go.
#include "script/script_errors.h"

extern "C" {
#include <lua.h>
}

#include <cctype>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "script/script_log.h"

namespace {

struct Kept {
  std::mutex lock;
  std::deque<ScriptError> errors;
  std::uint64_t serial = 0;
};

Kept& Recent() {
  static auto* kept = new Kept;  // errors may come while statics go away
  return *kept;
}

bool tracebacks = false;
// The stack of the last protected call that failed, until it is reported.
thread_local std::string noted;

constexpr int kTracedLevels = 12;

// Message handler: runs where the error was raised, before the stack unwinds.
int NoteStack(lua_State* L) {
  std::string stack;
  lua_Debug ar;
  for (int level = 1; level <= kTracedLevels && lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0) continue;  // C functions, stripped chunks
    if (!stack.empty()) stack += " < ";
    stack += std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
  }
  noted = std::move(stack);
  return 1;  // the error value as it was
}

std::string TakeNotedStack() { return std::exchange(noted, {}); }

std::u16string Wide(std::string_view narrow) {
  // Bytes that are not ANSI text show as replacement characters rather
  // than losing the line.
  return platform::AnsiToWide(narrow).value_or(platform::AnsiToWideLossy(narrow));
}

// Where ":<digits>: " ends in `text` after `from`, or npos.
std::size_t LocationEnd(std::string_view text, std::size_t colon, int& line) {
  std::size_t k = colon + 1;
  std::size_t digits = 0;
  long value = 0;
  while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])) && digits < 9) {
    value = value * 10 + (text[k] - '0');
    ++k, ++digits;
  }
  if (digits == 0 || k >= text.size() || text[k] != ':') return std::string_view::npos;
  line = int(value);
  return k + 1;
}

}  // namespace

ScriptError ParseScriptError(std::string_view text, std::string_view chunk) {
  // The first line only: a message is one line of the log.
  if (std::size_t end = text.find_first_of("\r\n"); end != std::string_view::npos) text = text.substr(0, end);
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
    int line = 0;
    const std::size_t end = LocationEnd(text, colon, line);
    if (end == std::string_view::npos || colon == 0) continue;
    std::string_view name = text.substr(0, colon);
    std::string_view message = text.substr(end);
    if (!message.empty() && message.front() == ' ') message.remove_prefix(1);
    // Lua names a chunk loaded from a string [string "..."].
    if (name.starts_with("[string \"") && name.ends_with("\"]")) name = name.substr(9, name.size() - 11);
    return {std::string(name), line, std::string(message)};
  }
  return {std::string(chunk), 0, std::string(text)};
}

std::string FormatScriptError(const ScriptError& e) {
  std::string out = e.chunk.empty() ? std::string("?") : e.chunk;
  if (e.line > 0) out += ":" + std::to_string(e.line);
  out += ": " + e.message;
  return out;
}

std::string ScriptErrorText(lua_State* L, std::string_view chunk) {
  std::string text;
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    std::size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    text.assign(s, length);
  } else {
    text = std::string("(error object is a ") + lua_typename(L, lua_type(L, -1)) + " value)";
  }
  const ScriptError parsed = ParseScriptError(text, chunk);
  // A text that names its place already (a line, or the chunk as the
  // chunk checks name it) is kept as it is.
  if (parsed.line > 0 || chunk.empty() || std::string_view(text).starts_with(std::string(chunk) + ": ")) return text;
  return FormatScriptError(parsed);
}

void ReportScriptError(std::string_view narrowLine, std::u16string_view logPrefix, std::string_view stack) {
  std::string line(narrowLine);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const std::u16string wide = Wide(stack.empty() ? line : line + " [stack: " + std::string(stack) + "]");
  if (IScriptLog* log = CurrentScriptLog()) log->LogMessage(std::u16string(logPrefix) + wide, kScriptErrorLogLevel);
  platform::WriteDebugLine(wide);
  ScriptError error = ParseScriptError(line);
  error.stack = stack;
  Kept& kept = Recent();
  std::lock_guard<std::mutex> guard(kept.lock);
  ++kept.serial;
  for (ScriptError& same : kept.errors) {
    if (same.chunk == error.chunk && same.line == error.line && same.message == error.message &&
        same.stack == error.stack) {
      ++same.count;
      return;
    }
  }
  kept.errors.push_back(std::move(error));
  if (kept.errors.size() > kKeptScriptErrors) kept.errors.erase(kept.errors.begin() + 1);
}

void ReportFailedChunk(lua_State* L, std::string_view chunk) {
  ReportScriptError(ScriptErrorText(L, chunk), {}, TakeNotedStack());
}

void ReportFailedCallback(lua_State* L) {
  // error(nil) or error({}) still fails the call: such an error is logged by
  // the type of its value, so every failed callback leaves its one line.
  ReportScriptError(ScriptErrorText(L, {}), u"Lua error return function \uFF1A", TakeNotedStack());
}

void SetScriptTracebacks(bool on) { tracebacks = on; }

int ProtectedScriptCall(lua_State* L, int nargs, int nresults) {
  noted.clear();
  if (!tracebacks) return lua_pcall(L, nargs, nresults, 0);
  const int function = lua_gettop(L) - nargs;
  lua_pushcfunction(L, NoteStack);
  lua_insert(L, function);
  const int status = lua_pcall(L, nargs, nresults, function);
  lua_remove(L, function);
  return status;
}

void ReportMissingScript(std::string_view list, int line, std::string_view what) {
  ReportScriptError(FormatScriptError({std::string(list), line, std::string(what)}));
}

std::vector<ScriptError> RecentScriptErrors() {
  Kept& kept = Recent();
  std::lock_guard<std::mutex> guard(kept.lock);
  return {kept.errors.begin(), kept.errors.end()};
}

std::uint64_t ScriptErrorSerial() {
  Kept& kept = Recent();
  std::lock_guard<std::mutex> guard(kept.lock);
  return kept.serial;
}

void ClearRecentScriptErrors() {
  Kept& kept = Recent();
  std::lock_guard<std::mutex> guard(kept.lock);
  kept.errors.clear();
}
