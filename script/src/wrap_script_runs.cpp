// GXGame's script-running functions: read the name or text, run, push the result.
#include "script/wrap_script_runs.h"

#include "script/script_args.h"
#include "script/script_runs.h"

int GXGame_DoGXPScript(lua_State* L) {
  ScriptArgs args(L, 1);
  if (!args.IsString(1) || !RunArchiveScript(L, args.Text(1))) return 0;
  lua_pushboolean(L, 1);
  return 1;
}

int GXGame_DoFileScript(lua_State* L) {
  ScriptArgs args(L, 1);
  if (!args.IsString(1) || !RunFileScript(L, args.Text(1))) return 0;
  lua_pushboolean(L, 1);
  return 1;
}

int GXGame_DoStringScript(lua_State* L) {
  ScriptArgs args(L, 1);
  if (!args.IsString(1) || !RunStringScript(L, args.Text(1))) return 0;
  lua_pushinteger(L, 1);
  return 1;
}

int GXGame_DoPacketScript(lua_State* L) {
  ScriptArgs args(L, 1);
  if (args.IsString(1)) RunPacketScript(L, args.Text(1));
  return 0;
}

const luaL_Reg kGXGameScriptRunFunctions[] = {
    {"DoGXPScript", GXGame_DoGXPScript},
    {"DoFileScript", GXGame_DoFileScript},
    {"DoStringScript", GXGame_DoStringScript},
    {"DoPacketScript", GXGame_DoPacketScript},
    {nullptr, nullptr},
};
