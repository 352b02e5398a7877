// GXGame: messages, connections, records, memory, timers and the window.
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/text.h"
#include "core/app_event.h"
#include "core/gx_app.h"
#include "core/app_stores.h"
#include "core/tray.h"
#include "game_api_support.h"
#include "hall/game_api.h"
#include "hall/game_api_text.h"
#include "hall/options.h"
#include "net/app_network.h"
#include "spritekern/allocator.h"

namespace {

constexpr int kFlashMs = 1000;  // one flash of caption and task-bar button
constexpr lua_Integer kLongestSleepMs = 0xFFFFFFFE;

// (payload, code, param1, param2, text): an EVENT_CONTROL event for the next frame.
int PostScriptMessage(lua_State* L) {
  ScriptArgs args(L, 5);
  if (!gxapi::ScriptMainWindow() || args.Given() < 4) return 0;
  AppEvent event;
  std::memset(&event, 0, sizeof event);
  event.source = EVENT_CONTROL;
  event.payload = std::uint32_t(args.Integer(1));
  event.code = std::int32_t(args.Integer(2));
  event.param1 = std::int32_t(args.Integer(3));
  event.param2 = std::int32_t(args.Integer(4));
  std::string_view text = args.TextView(5);
  text.substr(0, sizeof event.text).copy(event.text, sizeof event.text);
  PostAppEvent(event);
  return 0;
}

}  // namespace

int GXGame_MainMessage(lua_State* L) { return PostScriptMessage(L); }
int GXGame_AppMessage(lua_State* L) { return PostScriptMessage(L); }

int GXGame_ConnectServer(lua_State* L) {
  ScriptArgs args(L, 4);  // (type, kind, port, host)
  if (!args.IsString(4)) return gxapi::PushBool(L, false);
  std::u16string host = ToWide(gxtext::UpToZero(args.TextView(4)));
  return gxapi::PushBool(L, SetServerAddress(args.Int(1), args.Int(2), std::uint16_t(args.Integer(3)), host.c_str()));
}

int GXGame_SaveOpation(lua_State* L) {
  ScriptArgs args(L, 1);
  if (!args.IsTable(1)) return 0;
  CGXOptions(CGXApp::GetInstance().GetOptions()).ReadTable(L, args.Index(1));
  SaveOptionsStore();
  return 0;
}

int GXGame_IsAutoLogin(lua_State* L) { return gxapi::PushBool(L, IsAutoLogin()); }

int GXGame_SetAutoLogin(lua_State* L) {
  ScriptArgs args(L, 1);
  // A boolean is taken by its truth, anything else by Lua's integer conversion.
  SetAutoLogin(args.Type(1) == LUA_TBOOLEAN ? (args.Bool(1) ? 1 : 0) : std::int32_t(args.Integer(1)));
  return 0;
}

// The version the login dialog read; scripts ask for it every frame.
int GXGame_GetAppVersion(lua_State* L) { return gxapi::PushText(L, ToNarrow(CGXApp::GetInstance().appVersion)); }

int GXGame_AllocBuffer(lua_State* L) {
  ScriptArgs args(L, 1);
  lua_Integer size = args.Integer(1);
  if (size <= 0) return 0;
  void* block = CGXAllocator::Instance().Allocate(std::size_t(size));
  if (!block) return 0;
  lua_pushinteger(L, lua_Integer(reinterpret_cast<std::uintptr_t>(block)));
  return 1;
}

int GXGame_FreeBuffer(lua_State* L) {
  ScriptArgs args(L, 2);  // (address, size)
  lua_Integer address = args.Integer(1), size = args.Integer(2);
  // The allocator frees only blocks it handed out, with their own size.
  if (address != 0 && size > 0)
    CGXAllocator::Instance().Free(reinterpret_cast<void*>(std::uintptr_t(address)), std::size_t(size));
  return 0;
}

int GXGame_StartTimer(lua_State* L) {
  ScriptArgs args(L, 3);  // (id, interval, tag)
  CGXApp::GetInstance().AddTimer(args.Int(1), std::uint32_t(args.Integer(2)), args.Int(3));
  return 0;
}

int GXGame_KillTimer(lua_State* L) {
  ScriptArgs args(L, 2);  // (id, tag)
  CGXApp::GetInstance().RemoveTimer(args.Int(1), args.Int(2));
  return 0;
}

int GXGame_KillWinTimer(lua_State* L) {
  ScriptArgs args(L, 1);
  CGXApp::GetInstance().RemoveTimersByTag(args.Int(1));
  return 0;
}

int GXGame_FlashWindow(lua_State*) {
  CSHMainWnd* main = gxapi::ScriptMainWindow();
  QWidget* widget = main ? main->Widget() : nullptr;
  if (widget && !widget->isActiveWindow()) QApplication::alert(widget, kFlashMs);
  return 0;
}

int GXGame_Sleep(lua_State* L) {
  ScriptArgs args(L, 1);
  lua_Integer ms = args.Integer(1);
  // A negative time would be the platform's "forever": it returns at once.
  // The longest wait is the platform's longest finite one.
  if (gxapi::ScriptMainWindow() && ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<lua_Integer>(ms, kLongestSleepMs)));
  return 0;
}

int GXGame_RegisterHomeEvent(lua_State*) {
  if (gxapi::ScriptMainWindow()) OpenHomePage();
  return 0;
}
