// GXGame.LocalPlayer and GXGame.UpdatePlayer over the application's player record.
#include "common/text.h"
#include "core/gx_app.h"
#include "hall/gx_game.h"
#include "hall/player.h"
#include "script/script_args.h"

int GXGame_LocalPlayer(lua_State* L) {
  CGXPlayer(CGXApp::GetInstance().GetPlayer()).PushTable(L);
  // Tells Lua to hand the script the one value on top of the stack.
  return 1;
}

int GXGame_UpdatePlayer(lua_State* L) {
  ScriptArgs args(L, 2);  // (key, value)
  if (!args.IsString(1)) return 0;
  CGXApp& app = CGXApp::GetInstance();
  CGXPlayer(app.GetPlayer()).UpdateByKey(args.TextView(1), ToWide(args.TextView(2)));
  app.SharePlayer();  // later identify requests carry the change
  return 0;
}
