// Bytes as XML text for GXXml.XML2LuaTable.
extern "C" {
#include <lauxlib.h>
}

#include "script/gx_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One state serves every input, so each run empties the stack and steps the collector before it
  // returns.
  static lua_State* L = luaL_newstate();
  PushXmlTable(L, std::string_view(reinterpret_cast<const char*>(data), size));
  if (lua_gettop(L) != 1 || !lua_istable(L, 1)) __builtin_trap();
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
