// The one way chunks reach lua_load: precompiled chunks are checked (and
// translated from the 32-bit layout) first, so the undump never sees a
// chunk whose structure is damaged.
#include "script/chunk_loader.h"

extern "C" {
#include <lauxlib.h>
}

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "script/bytecode.h"

namespace {

const char* ShownName(const char* chunkName) {
  if (!chunkName) return "?";
  return (*chunkName == '@' || *chunkName == '=') ? chunkName + 1 : chunkName;
}

int Refuse(lua_State* L, const char* chunkName, const std::string& why) {
  lua_pushfstring(L, "%s: %s in precompiled chunk", ShownName(chunkName), why.c_str());
  return LUA_ERRSYNTAX;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  std::error_code ec;
  // A folder opens but reads nothing; a pipe or a device may block for ever.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int LoadChunk(lua_State* L, const void* data, std::size_t size, const char* chunkName) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::span<const std::uint8_t> chunk(bytes, bytes ? size : 0);
  if (!luabc::IsPrecompiled(chunk)) return luaL_loadbuffer(L, static_cast<const char*>(data), chunk.size(), chunkName);

  std::string why;
  const int width = luabc::DeclaredSizeT(chunk);
  if (width == luabc::kNativeSizeT) {
    if (!luabc::Validate(chunk, &why)) return Refuse(L, chunkName, why);
    return luaL_loadbuffer(L, static_cast<const char*>(data), size, chunkName);
  }
  std::vector<std::uint8_t> native;
  if (!luabc::Translate(chunk, luabc::kNativeSizeT, native, &why)) return Refuse(L, chunkName, why);
  return luaL_loadbuffer(L, reinterpret_cast<const char*>(native.data()), native.size(), chunkName);
}

// As luaL_loadfile: a first line starting with '#' is skipped (its line end
// kept so line numbers stay right); a precompiled chunk starts at the first
// signature byte.
int LoadFileChunk(lua_State* L, std::string_view windowsPath, std::string_view shownName) {
  const std::string path(windowsPath);
  std::string bytes;
  if (!ReadWholeFile(platform::NativePathAnsi(path), bytes)) {
    lua_pushfstring(L, "cannot open %s", path.c_str());
    return LUA_ERRFILE;
  }
  std::size_t body = 0, next = 0;  // where the text starts, its first real byte
  if (!bytes.empty() && bytes[0] == '#') {
    const std::size_t end = bytes.find('\n');
    body = end == std::string::npos ? bytes.size() : end;
    next = body < bytes.size() ? body + 1 : body;
  }
  const std::string chunkName = "@" + std::string(shownName.empty() ? windowsPath : shownName);
  const char signature = char(luabc::kSignature[0]);
  if (next < bytes.size() && bytes[next] == signature) {
    const std::size_t first = bytes.find(signature);
    return LoadChunk(L, bytes.data() + first, bytes.size() - first, chunkName.c_str());
  }
  return LoadChunk(L, bytes.data() + body, bytes.size() - body, chunkName.c_str());
}
