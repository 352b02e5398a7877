#include "registered.h"

extern "C" {
#include <lua.h>
}

namespace luadefs {

Registered ReadRegistered(lua_State* L) {
  Registered out;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
      const std::string table = lua_tostring(L, -2);
      if (table != "_G") {
        RegisteredTable& t = out[table];
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
          if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string name = lua_tostring(L, -2);
            if (lua_iscfunction(L, -1))
              t.functions.insert(name);
            else if (lua_type(L, -1) == LUA_TNUMBER)
              t.values[name] = lua_tonumber(L, -1);
          }
          lua_pop(L, 1);
        }
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return out;
}

}  // namespace luadefs
