// The functions of the script table GXGame: the hall scripts' door into the
// client (application, messages, connections, records, memory, script
// loading, timers, the window, paths, digests, processes, ini files, text,
// time, screenshots, file dialogs and files).
//
// Every function reads its arguments counting back from the last one
// (ScriptArgs), so GXGame:F(x) behaves like GXGame.F(x), and never raises a
// Lua error: failure is nothing, false, the empty text, -1 or 0. Narrow text
// is in the ANSI code page; where wide text is needed at most 256 units
// survive the conversion. Functions marked "window" do nothing and return
// nothing unless the main window exists.
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// The 46 functions in registration order, ending with {nullptr, nullptr}.
extern const luaL_Reg kGXGameApi[];
inline constexpr int kGXGameApiCount = 46;

// Sets every function of kGXGameApi, in order, as a field of the table at
// `tableIndex` (the GXGame table, after its Pointer field).
void RegisterGXGameFunctions(lua_State* L, int tableIndex);

// Application, messages, connections and state.
int GXGame_MainMessage(lua_State* L);        // window; (payload, code, param1, param2, text)
int GXGame_AppMessage(lua_State* L);         // the same
int GXGame_ConnectServer(lua_State* L);      // (type, kind, port, host) -> boolean
int GXGame_SaveOpation(lua_State* L);        // (table)
int GXGame_IsAutoLogin(lua_State* L);        // () -> boolean
int GXGame_SetAutoLogin(lua_State* L);       // (flag)
int GXGame_GetAppVersion(lua_State* L);      // () -> text
int GXGame_AllocBuffer(lua_State* L);        // (size) -> address | nothing
int GXGame_FreeBuffer(lua_State* L);         // (address, size)
int GXGame_StartTimer(lua_State* L);         // (id, interval ms, tag)
int GXGame_KillTimer(lua_State* L);          // (id, tag)
int GXGame_KillWinTimer(lua_State* L);       // (tag)
int GXGame_FlashWindow(lua_State* L);        // window; ()
int GXGame_Sleep(lua_State* L);              // window; (milliseconds)
int GXGame_RegisterHomeEvent(lua_State* L);  // window; ()

// Paths, digests, processes and ini files.
int GXGame_GetAppPath(lua_State* L);    // () -> program folder text
int GXGame_GetMD5(lua_State* L);        // (text) -> 32 hex digits | ""
int GXGame_GetFileMD5(lua_State* L);    // (path) -> 32 hex digits | ""
int GXGame_CreateFolder(lua_State* L);  // (path) -> boolean
int GXGame_OpenURL(lua_State* L);       // (address) -> boolean
int GXGame_OpenEXE(lua_State* L);       // (program, parameters) -> boolean
int GXGame_WaitEXE(lua_State* L);       // (program, parameters), returns when it ends
int GXGame_IsExistFile(lua_State* L);   // (name under the program folder) -> boolean
int GXGame_ReadIniFile(lua_State* L);   // (section, key, file) -> text

// Text (window; counted in UTF-16 units).
int GXGame_GetStrLen(lua_State* L);       // (text) -> integer
int GXGame_StringSub(lua_State* L);       // (text, start, end) -> text
int GXGame_StringExchange(lua_State* L);  // (text, word) -> text

// Time.
int GXGame_GetTimeValue(lua_State* L);      // (A, B) -> six integers
int GXGame_GetNewSystemTime(lua_State* L);  // (date-time) -> eight integers
int GXGame_AddSysTimeDay(lua_State* L);     // (date-time, days) -> year, month, day

// Screen and dialogs.
int GXGame_InterctBitMap(lua_State* L);   // window; (name, left, top, right, bottom) -> file name
int GXGame_OpenFileDialog(lua_State* L);  // (initial name, filter) -> path | ""
int GXGame_SaveFileDialog(lua_State* L);  // (initial name, filter) -> path | ""

// Files (handles belong to the calling state; all still open are closed
// when the state closes).
int GXGame_CreateFile(lua_State* L);       // (name, mode) -> handle | -1
int GXGame_CloseFile(lua_State* L);        // (handle)
int GXGame_WriteFileInt(lua_State* L);     // (handle, value) -> bytes written
int GXGame_WriteFileString(lua_State* L);  // (handle, text) -> bytes written
int GXGame_ReadFileInt(lua_State* L);      // (handle) -> integer
int GXGame_ReadFileString(lua_State* L);   // (handle, count) -> text
