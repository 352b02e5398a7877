// The script table GXGame, the hall scripts' door into the client: the field
// Pointer (the address of the game main object) and the client's functions.
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <cstdint>

// Creates the global GXGame with Pointer and then its functions in
// registration order (kGXGameApi, hall/game_api.h).
void RegisterGXGame(lua_State* L, std::uintptr_t gameMain);

// Records (wrap_player.cpp, wrap_options.cpp).
int GXGame_LocalPlayer(lua_State* L);   // () -> table
int GXGame_UpdatePlayer(lua_State* L);  // (key, value) -> nothing
int GXGame_OpationInfo(lua_State* L);   // () -> table
