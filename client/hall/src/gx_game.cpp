#include "hall/gx_game.h"

#include "hall/game_api.h"

void RegisterGXGame(lua_State* L, std::uintptr_t gameMain) {
  lua_newtable(L);
  // User-space addresses fit the 53 bits a Lua number holds exactly.
  lua_pushinteger(L, lua_Integer(gameMain));
  lua_setfield(L, -2, "Pointer");
  RegisterGXGameFunctions(L, -1);
  lua_setglobal(L, "GXGame");
}
