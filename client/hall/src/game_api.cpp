// The functions of GXGame in registration order.
#include "hall/game_api.h"

#include "hall/gx_game.h"
#include "script/wrap_script_runs.h"

// Each row pairs the name scripts call with its C function, and the null row ends the registration
// loop. A name entered twice would compile, and the later row would replace the earlier one.
const luaL_Reg kGXGameApi[] = {
    // Messages and connections.
    {"MainMessage", GXGame_MainMessage},
    {"AppMessage", GXGame_AppMessage},
    {"ConnectServer", GXGame_ConnectServer},
    // Records.
    {"LocalPlayer", GXGame_LocalPlayer},
    {"UpdatePlayer", GXGame_UpdatePlayer},
    {"OpationInfo", GXGame_OpationInfo},
    {"SaveOpation", GXGame_SaveOpation},
    {"IsAutoLogin", GXGame_IsAutoLogin},
    {"SetAutoLogin", GXGame_SetAutoLogin},
    {"GetAppVersion", GXGame_GetAppVersion},
    // Memory.
    {"AllocBuffer", GXGame_AllocBuffer},
    {"FreeBuffer", GXGame_FreeBuffer},
    // Scripts.
    {"DoFileScript", GXGame_DoFileScript},
    {"DoStringScript", GXGame_DoStringScript},
    {"DoPacketScript", GXGame_DoPacketScript},
    {"DoGXPScript", GXGame_DoGXPScript},
    // Timers.
    {"StartTimer", GXGame_StartTimer},
    {"KillTimer", GXGame_KillTimer},
    {"KillWinTimer", GXGame_KillWinTimer},
    // Window and system.
    {"FlashWindow", GXGame_FlashWindow},
    {"Sleep", GXGame_Sleep},
    {"RegisterHomeEvent", GXGame_RegisterHomeEvent},
    // Paths, digests and processes.
    {"GetAppPath", GXGame_GetAppPath},
    {"GetMD5", GXGame_GetMD5},
    {"GetFileMD5", GXGame_GetFileMD5},
    {"CreateFolder", GXGame_CreateFolder},
    {"OpenURL", GXGame_OpenURL},
    {"OpenEXE", GXGame_OpenEXE},
    {"WaitEXE", GXGame_WaitEXE},
    {"IsExistFile", GXGame_IsExistFile},
    {"ReadIniFile", GXGame_ReadIniFile},
    // Text.
    {"GetStrLen", GXGame_GetStrLen},
    {"StringSub", GXGame_StringSub},
    {"StringExchange", GXGame_StringExchange},
    // Time.
    {"GetTimeValue", GXGame_GetTimeValue},
    {"GetNewSystemTime", GXGame_GetNewSystemTime},
    {"AddSysTimeDay", GXGame_AddSysTimeDay},
    // Screen and dialogs.
    {"InterctBitMap", GXGame_InterctBitMap},
    {"OpenFileDialog", GXGame_OpenFileDialog},
    {"SaveFileDialog", GXGame_SaveFileDialog},
    // Files.
    {"CreateFile", GXGame_CreateFile},
    {"CloseFile", GXGame_CloseFile},
    {"WriteFileInt", GXGame_WriteFileInt},
    {"WriteFileString", GXGame_WriteFileString},
    {"ReadFileInt", GXGame_ReadFileInt},
    {"ReadFileString", GXGame_ReadFileString},
    {nullptr, nullptr},
};
// The extra one is the null row. A function added to or removed from the table needs
// kGXGameApiCount changed with it, or the build stops here.
static_assert(sizeof(kGXGameApi) / sizeof(kGXGameApi[0]) == kGXGameApiCount + 1);

void RegisterGXGameFunctions(lua_State* L, int tableIndex) {
  // A relative index would shift once a function is pushed. With three values on the stack, -1
  // becomes 3 - 1 + 1 = 3 and keeps naming the table. The registry index and those below it do not
  // depend on the stack height and stay as they are.
  if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) tableIndex = lua_gettop(L) + tableIndex + 1;
  for (const luaL_Reg* reg = kGXGameApi; reg->name; ++reg) {
    lua_pushcfunction(L, reg->func);
    // Takes the function off the stack again, so every turn starts at the same height.
    lua_setfield(L, tableIndex, reg->name);
  }
}
