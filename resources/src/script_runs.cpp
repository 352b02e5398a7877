// Scripts run by scripts (GXGame.DoGXPScript and its kin).
#include "resources/script_runs.h"

extern "C" {
#include <lua.h>
}

#include "common/paths.h"
#include "common/text.h"
#include "platform/paths.h"
#include "resources/archive_reader.h"
#include "resources/script_list.h"

// Runs scripts found by name in the current archive reader, in files on disk, or given directly as
// text. Single chunks go through RunChunk or RunFileChunk, which put the Lua stack back to its
// earlier height. RunFileScript and RunPacketScript try the archives first and turn to the disk
// when that attempt returns false; RunStringScript needs no reader.
bool RunArchiveScript(lua_State* L, std::string_view name) {
  IArchiveReader* engine = CurrentArchiveReader();
  if (!engine) return false;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (!engine->ReadArchiveEntry(ToWide(name), data, size)) return false;
  const std::string chunkName(name);
  return RunChunk(L, data, size, chunkName.c_str());
}

bool RunFileScript(lua_State* L, std::string_view name) {
  // False covers a missing reader, a missing entry and a chunk that failed, so the file on disk is
  // tried in each case.
  if (RunArchiveScript(L, name)) return true;
  return RunFileChunk(L, ExeFolderA() + std::string(name));
}

bool RunStringScript(lua_State* L, std::string_view text) {
  const std::string chunkName(text);
  return RunChunk(L, text.data(), text.size(), chunkName.c_str());
}

void RunPacketScript(lua_State* L, std::string_view name) {
  if (IArchiveReader* engine = CurrentArchiveReader()) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (engine->ReadArchiveEntry(ToWide(name), data, size)) {
      // Values the list leaves on the stack are dropped, whether it ran or not; if it did not, the
      // list on disk is tried.
      const int top = lua_gettop(L);
      const bool ran = engine->LoadListBuffer(L, data, size);
      lua_settop(L, top);
      if (ran) return;
    }
  }
  // Relative to the current folder, the list and the files it names alike.
  auto lines = ReadListFile(platform::NativePathAnsi(name));
  if (!lines) return;
  for (const std::string& line : *lines) RunFileChunk(L, line);
}
