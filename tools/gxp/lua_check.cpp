/*
 * Compiles Lua in a fresh state per call, never running it, and turns failures into messages that
 * begin with the entry's name. CompileError only tests a chunk, while Compile produces one: it
 * dumps the native bytecode and has luabc::Translate rewrite it for another size_t width.
 */
#include "lua_check.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <memory>

#include "common/text.h"
#include "script/bytecode.h"
#include "script/chunk_loader.h"
#include "script/source_text.h"

namespace gxptool {

bool IsLuaName(std::string_view name) {
  return common::EndsWithIgnoringAsciiCase(name, ".lua") || common::EndsWithIgnoringAsciiCase(name, ".luac");
}

std::string CompileError(std::string_view name, std::string_view bytes) {
  std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), lua_close);
  if (!L) return std::string(name) + ": out of memory";
  // The "@" marks the name as a file name, so Lua's messages start with "name:line:" instead of
  // [string "..."].
  const std::string chunkName = "@" + std::string(name);
  if (LoadChunk(L.get(), bytes.data(), bytes.size(), chunkName.c_str()) == 0) return {};
  // The text belongs to the Lua state, so it is copied before L closes.
  const char* message = lua_tostring(L.get(), -1);
  std::string text = message ? message : "cannot be loaded";
  // Lua's message carries the location; a refused precompiled chunk names itself.
  if (!text.starts_with(std::string(name) + ":")) text = std::string(name) + ": " + text;
  return text;
}

namespace {

// lua_dump hands over the chunk in several pieces, so each is appended; a nonzero result would
// stop the dump.
int Collect(lua_State*, const void* bytes, std::size_t size, void* out) {
  auto* chunk = static_cast<std::vector<std::uint8_t>*>(out);
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  chunk->insert(chunk->end(), begin, begin + size);
  return 0;
}

// The original platform's Lua was built for 32-bit Windows.
constexpr int kPlatformSizeT = 4;

}  // namespace

bool Compile(std::string_view name, std::string_view source, std::vector<std::uint8_t>& out, std::string& error) {
  // luaL_loadbuffer would take a precompiled chunk too, so it is refused beforehand.
  if (luabc::IsPrecompiled({reinterpret_cast<const std::uint8_t*>(source.data()), source.size()})) {
    error = std::string(name) + ": already precompiled";
    return false;
  }
  std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), lua_close);
  const std::string chunkName = "@" + std::string(name);
  if (!L || luaL_loadbuffer(L.get(), source.data(), source.size(), chunkName.c_str()) != 0) {
    error = L && lua_tostring(L.get(), -1) ? lua_tostring(L.get(), -1) : std::string(name) + ": out of memory";
    return false;
  }
  std::vector<std::uint8_t> native;
  // Dumps the function that luaL_loadbuffer left on top of the stack.
  lua_dump(L.get(), Collect, &native);
  std::string why;
  if (!luabc::Translate(native, kPlatformSizeT, out, &why)) {
    error = std::string(name) + ": " + why;
    return false;
  }
  return true;
}

std::string CodePageWarning(std::string_view name, std::string_view bytes) {
  if (!IsUtf8Source(bytes)) return {};
  return std::string(name) +
         ": warning: UTF-8 source; the client reads scripts in the ANSI code page "
         "(pack with --from-utf8)";
}

}  // namespace gxptool
