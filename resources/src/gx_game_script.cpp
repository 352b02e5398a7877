// The hall's script holder: creating the state, running script lists and
// protected calls whose errors go to the engine's log.
#include "resources/gx_game_script.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "common/paths.h"
#include "common/text.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "resources/archive_reader.h"
#include "resources/script_list.h"
#include "resources/script_log.h"

CGXGameScript::CGXGameScript(std::function<void(lua_State*)> registerTables)
    : registerTables_(std::move(registerTables)) {}

CGXGameScript::~CGXGameScript() { Close(); }

lua_State* CGXGameScript::EnsureState() {
  if (!L_) {
    L_ = luaL_newstate();  // no standard library: the client opens none
    if (L_ && registerTables_) registerTables_(L_);
  }
  return L_;
}

void CGXGameScript::Close() {
  if (L_) lua_close(L_);
  L_ = nullptr;
}

bool CGXGameScript::RunList(const std::uint8_t* text, std::size_t length) {
  lua_State* L = EnsureState();
  if (!L || (!text && length)) return true;
  IArchiveReader* engine = CurrentArchiveReader();
  for (const std::string& line :
       SplitListText(std::string_view(reinterpret_cast<const char*>(text), length))) {
    if (!engine) continue;
    const std::string name = CompiledName(line);
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (engine->ReadArchiveEntry(ToWide(name), data, size))
      RunChunk(L, data, size, name.c_str());
    else
      RunListFile(ExeFolderA() + name);
  }
  return true;
}

bool CGXGameScript::RunListFile(std::string_view path) {
  lua_State* L = EnsureState();
  auto lines = ReadListFile(platform::NativePathAnsi(path));
  if (!lines) return false;
  if (!L) return true;
  const std::string folder = ExeFolderA();
  for (const std::string& line : *lines) RunFileChunk(L, folder + line);
  return true;
}

int CGXGameScript::ProtectedCall(int nargs, int nresults) {
  if (!L_) return LUA_ERRRUN;
  const int status = lua_pcall(L_, nargs, nresults, 0);
  if (status != 0) LogScriptError(L_);
  return status;
}

void LogScriptError(lua_State* L) {
  IScriptLog* log = CurrentScriptLog();
  if (!log) return;
  // error(nil) or error({}) still fails the call: such an error is logged by
  // the type of its value, so every failed callback leaves its one line.
  std::string typeText;
  std::string_view narrow;
  if (lua_isstring(L, -1)) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    narrow = std::string_view(text, length);
  } else {
    typeText = std::string("(error object is a ") + lua_typename(L, lua_type(L, -1)) + " value)";
    narrow = typeText;
  }
  // The whole message, however long; bytes that are not ANSI text are shown
  // as replacement characters rather than losing the line.
  std::u16string wide = platform::AnsiToWide(narrow).value_or(
      platform::Utf8ToWide(platform::AnsiToUtf8(narrow)));
  log->LogMessage(u"Lua error return function \uFF1A" + wide, kScriptErrorLogLevel);
}
