// Registration of one global table of script functions.
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace media_detail {

// Sets the functions, in list order, on the global table `name` (made when
// it does not exist yet). Leaves the stack as it was.
inline void RegisterTable(lua_State* L, const char* name, const luaL_Reg* functions) {
  lua_getglobal(L, name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, name);
  }
  for (const luaL_Reg* f = functions; f->name; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  lua_pop(L, 1);
}

}  // namespace media_detail
