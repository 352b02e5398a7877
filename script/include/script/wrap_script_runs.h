// GXGame's script-running functions. Arguments are read counting back from
// the last one (ScriptArgs), so GXGame:DoFileScript(name) works as well.
#pragma once
extern "C" {
#include <lua.h>
#include <lauxlib.h>
}

int GXGame_DoGXPScript(lua_State* L);     // (name) -> true | nothing
int GXGame_DoFileScript(lua_State* L);    // (name) -> true | nothing
int GXGame_DoStringScript(lua_State* L);  // (text) -> 1 | nothing
int GXGame_DoPacketScript(lua_State* L);  // (name) -> nothing

// The four in this order, ending with {nullptr, nullptr}.
extern const luaL_Reg kGXGameScriptRunFunctions[];
