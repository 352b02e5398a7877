// What the GXGame bindings share: the main-window test of the "window"
// functions and pushing results.
#pragma once
extern "C" {
#include <lua.h>
}
#include <climits>
#include <string_view>

#include "hall/main_wnd.h"
#include "script/script_args.h"

namespace gxapi {

// The main window while its window exists, else null.
inline CSHMainWnd* ScriptMainWindow() {
  CSHMainWnd* main = CSHMainWnd::Existing();
  return main && main->Window() != 0 ? main : nullptr;
}

inline int PushText(lua_State* L, std::string_view text) {
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

inline int PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value ? 1 : 0);
  return 1;
}

// A file handle argument; a number outside the handles' range names no file.
inline int HandleArg(const ScriptArgs& args, int n) {
  lua_Integer value = args.Integer(n);
  return value >= INT_MIN && value <= INT_MAX ? int(value) : -1;
}

}  // namespace gxapi
