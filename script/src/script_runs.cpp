// Scripts run by scripts (GXGame.DoGXPScript and its kin). Their results
// tell the calling script what failed; the error lines tell the author why.
#include "script/script_runs.h"

extern "C" {
#include <lua.h>
}

#include "common/text.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "script/archive_reader.h"
#include "script/bytecode.h"
#include "script/chunk_loader.h"
#include "script/script_errors.h"
#include "script/script_list.h"

namespace {

// 1 ran, 0 failed (reported), -1 no such entry.
int RunEntry(lua_State* L, std::string_view name) {
  IArchiveReader* engine = CurrentArchiveReader();
  if (!engine) return -1;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  const std::string narrow(name);
  if (!engine->ReadArchiveEntry(ToWide(narrow), data, size)) return -1;
  return RunChunk(L, data, size, engine->SourceName(narrow)) ? 1 : 0;
}

}  // namespace

bool RunArchiveScript(lua_State* L, std::string_view name) {
  const int ran = RunEntry(L, name);
  if (ran < 0 && CurrentArchiveReader()) ReportScriptError(std::string(name) + ": not found in the archives");
  return ran == 1;
}

bool RunFileScript(lua_State* L, std::string_view name) {
  // An entry that fails still leaves the disk's file to try.
  if (RunEntry(L, name) == 1) return true;
  return RunFileChunk(L, platform::ProgramFolderAnsi() + std::string(name), name);
}

bool RunStringScript(lua_State* L, std::string_view text) {
  // Scripts hand texts they were sent to this; a text must not be able to
  // bring its own instructions.
  if (luabc::IsPrecompiled({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
    ReportScriptError("DoStringScript: a precompiled chunk is refused; it takes Lua source text only");
    return false;
  }
  const int top = lua_gettop(L);
  // Named by its text, as Lua names strings: [string "first line..."].
  const std::string chunkName(text);
  if (LoadChunk(L, text.data(), text.size(), chunkName.c_str()) != 0 || ProtectedScriptCall(L, 0, LUA_MULTRET) != 0) {
    ReportFailedChunk(L, "DoStringScript");
    lua_settop(L, top);
    return false;
  }
  lua_settop(L, top);
  return true;
}

void RunPacketScript(lua_State* L, std::string_view name) {
  if (IArchiveReader* engine = CurrentArchiveReader()) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (engine->ReadArchiveEntry(ToWide(name), data, size)) {
      const int top = lua_gettop(L);
      const bool ran = engine->LoadListBuffer(L, data, size);
      lua_settop(L, top);
      if (ran) return;
    }
  }
  // Relative to the current folder, the list and the files it names alike.
  auto lines = ReadListFileLines(platform::NativePathAnsi(name));
  if (!lines) {
    ReportScriptError(std::string(name) + ": list not found in the archives nor on disk");
    return;
  }
  for (const ListLine& line : *lines) {
    if (!platform::FileExists(platform::NativePathAnsi(line.text)))
      ReportMissingScript(name, line.number, "\"" + line.text + "\" not found");
    else
      RunFileChunk(L, line.text);
  }
}
