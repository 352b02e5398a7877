// GXGame.OpationInfo over the application's options record.
#include "core/gx_app.h"
#include "hall/gx_game.h"
#include "hall/options.h"

int GXGame_OpationInfo(lua_State* L) {
  CGXOptions(CGXApp::GetInstance().GetOptions()).PushTable(L);
  return 1;
}
