// GXGame: text functions counted in UTF-16 units (window).
#include "hall/game_api_text.h"

#include "game_api_support.h"
#include "hall/game_api.h"

int GXGame_GetStrLen(lua_State* L) {
  ScriptArgs args(L, 1);
  // Returning no result makes the script see nil, which differs from the length 0 of an empty
  // text.
  if (!gxapi::ScriptMainWindow()) return 0;
  // A character outside the basic plane is two UTF-16 units and so counts as 2.
  lua_pushinteger(L, lua_Integer(gxtext::UnitCount(args.TextView(1))));
  return 1;
}

int GXGame_StringSub(lua_State* L) {
  ScriptArgs args(L, 3);  // (text, start, end)
  // Tested before any text work, so without the window the script gets nil, not an empty text.
  if (!gxapi::ScriptMainWindow()) return 0;
  return gxapi::PushText(L, gxtext::Sub(args.TextView(1), args.Integer(2), args.Integer(3)));
}

int GXGame_StringExchange(lua_State* L) {
  ScriptArgs args(L, 2);  // (text, word)
  if (!gxapi::ScriptMainWindow()) return 0;
  return gxapi::PushText(L, gxtext::Exchange(args.TextView(1), args.TextView(2)));
}
