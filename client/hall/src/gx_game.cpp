#include "hall/gx_game.h"

#include "resources/wrap_script_runs.h"

const luaL_Reg kGXGameFunctions[] = {
    {"LocalPlayer", GXGame_LocalPlayer},
    {"UpdatePlayer", GXGame_UpdatePlayer},
    {"OpationInfo", GXGame_OpationInfo},
    {"DoFileScript", GXGame_DoFileScript},
    {"DoStringScript", GXGame_DoStringScript},
    {"DoPacketScript", GXGame_DoPacketScript},
    {"DoGXPScript", GXGame_DoGXPScript},
    {nullptr, nullptr},
};

void RegisterGXGame(lua_State* L, std::uintptr_t gameMain) {
  lua_newtable(L);
  // User-space addresses fit the 53 bits a Lua number holds exactly.
  lua_pushinteger(L, lua_Integer(gameMain));
  lua_setfield(L, -2, "Pointer");
  for (const luaL_Reg* reg = kGXGameFunctions; reg->name; ++reg) {
    lua_pushcfunction(L, reg->func);
    lua_setfield(L, -2, reg->name);
  }
  lua_setglobal(L, "GXGame");
}
