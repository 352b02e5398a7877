// GXGame: files as handles of the calling state's file table.
#include "hall/game_api_files.h"

#include <new>

#include "game_api_support.h"
#include "hall/game_api.h"
#include "hall/game_api_text.h"
#include "platform/paths.h"

namespace {

// The value is never read. Only the address counts, and as it belongs to this object alone, no
// other registry key can equal it.
const char kFilesKey = 0;  // its address keys the table in the registry

// __gc of the table's userdata: closes every file still open.
int CloseFileTable(lua_State* L) {
  // The object was built by placement new inside memory Lua owns, so only its destructor runs
  // here. Lua frees the bytes itself.
  if (auto* files = static_cast<CGXScriptFiles*>(lua_touserdata(L, 1))) files->~CGXScriptFiles();
  return 0;
}

}  // namespace

// Finds the state's file table, or builds it on first use. Both paths leave the Lua stack as they
// found it, so callers can go on using their arguments. The registry's reference keeps the table
// alive until the state closes.
CGXScriptFiles& ScriptFilesOf(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kFilesKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (auto* files = static_cast<CGXScriptFiles*>(lua_touserdata(L, -1))) {
    lua_pop(L, 1);
    return *files;
  }
  lua_pop(L, 1);
  auto* files = new (lua_newuserdata(L, sizeof(CGXScriptFiles))) CGXScriptFiles();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, CloseFileTable);
  // __gc has to be in the metatable before lua_setmetatable, because newer Lua versions mark an
  // object for finalizing only if the field is there at that moment.
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<char*>(&kFilesKey));
  // Moves the key below the userdata, since lua_rawset expects the value on top and the key under
  // it.
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return *files;
}

int GXGame_CreateFile(lua_State* L) {
  ScriptArgs args(L, 2);  // (name, mode)
  std::string_view name = gxtext::UpToZero(args.TextView(1));
  // An empty name gives -1 without touching the file table. Any mode other than 0 counts as true.
  int handle = name.empty() ? -1 : ScriptFilesOf(L).Open(platform::NativePathAnsi(name), args.Integer(2) != 0);
  lua_pushinteger(L, handle);
  return 1;
}

int GXGame_CloseFile(lua_State* L) {
  ScriptArgs args(L, 1);
  ScriptFilesOf(L).Close(gxapi::HandleArg(args, 1));
  return 0;
}

int GXGame_WriteFileInt(lua_State* L) {
  ScriptArgs args(L, 2);  // (handle, value)
  // The value is cut to its low 32 bits, so 4294967297 is passed on as 1.
  lua_pushinteger(L, ScriptFilesOf(L).WriteInt(gxapi::HandleArg(args, 1), std::int32_t(args.Integer(2))));
  return 1;
}

int GXGame_WriteFileString(lua_State* L) {
  ScriptArgs args(L, 2);  // (handle, text)
  lua_pushinteger(L, lua_Integer(ScriptFilesOf(L).WriteText(gxapi::HandleArg(args, 1), args.TextView(2))));
  return 1;
}

int GXGame_ReadFileInt(lua_State* L) {
  ScriptArgs args(L, 1);
  lua_pushinteger(L, ScriptFilesOf(L).ReadInt(gxapi::HandleArg(args, 1)));
  return 1;
}

int GXGame_ReadFileString(lua_State* L) {
  ScriptArgs args(L, 2);  // (handle, count)
  std::string text = ScriptFilesOf(L).ReadText(gxapi::HandleArg(args, 1), args.Integer(2));
  return gxapi::PushText(L, text);
}
