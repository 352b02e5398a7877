#include "lua_check.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <memory>

#include "common/text.h"
#include "resources/chunk_loader.h"
#include "resources/source_text.h"

namespace gxptool {

bool IsLuaName(std::string_view name) { return EndsWithIgnoringAsciiCase(name, ".lua") || EndsWithIgnoringAsciiCase(name, ".luac"); }

std::string CompileError(std::string_view name, std::string_view bytes) {
  std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), lua_close);
  if (!L) return std::string(name) + ": out of memory";
  const std::string chunkName = "@" + std::string(name);
  if (LoadChunk(L.get(), bytes.data(), bytes.size(), chunkName.c_str()) == 0) return {};
  const char* message = lua_tostring(L.get(), -1);
  std::string text = message ? message : "cannot be loaded";
  // Lua's message carries the location; a refused precompiled chunk names itself.
  if (!text.starts_with(std::string(name) + ":")) text = std::string(name) + ": " + text;
  return text;
}

std::string CodePageWarning(std::string_view name, std::string_view bytes) {
  if (!IsUtf8Source(bytes)) return {};
  return std::string(name) + ": warning: UTF-8 source; the client reads scripts in the ANSI code page "
                             "(pack with --from-utf8)";
}

}  // namespace gxptool
