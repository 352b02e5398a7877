// A program folder with the six hall archives and a hall script, and the
// helpers the hall tests share.
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <gtest/gtest.h>

#include <string>

#include "core/gx_app.h"
#include "hall/main_wnd.h"
#include "platform/message_loop.h"
#include "spritekern/log_manager.h"
#include "support/archives.h"
#include "support/temp_folder.h"

inline constexpr const char* kArchives[] = {"hall/sound/sound.gxp", "hall/Image/image.gxp", "hall/Script/script.gxp",
                                            "hall/UI/ui.gxp",       "hall/prop/prop.gxp",   "login.gxp"};
inline constexpr const char* kLogPrefix = "Lua error return function \xEF\xBC\x9A";  // full-width colon

// Records every callback into the global `calls` (F, B, E: the frame callbacks).
inline const char* kRecordingScript = R"(
calls = ""
keys = ""
gui = ""
mouse = ""
sys = ""
pkt = ""
l_GameWnd = {}
function l_GameWnd:lf_InitWindow() calls = calls .. "I"; selfok = (self == l_GameWnd) end
function l_GameWnd:lf_FrameUpdate() calls = calls .. "F"; return true end
function l_GameWnd:lf_BeginRender()
  calls = calls .. "B"
  Spritekern.FillRect(0, 0, 10, 10, 0xFFFF0000)
  return true
end
function l_GameWnd:lf_EndRender() calls = calls .. "E"; return true end
function l_GameWnd:lf_KeyEvent(key, value, pressed, f2, f1, f3)
  keys = keys .. key .. "/" .. value .. "/" .. pressed .. "/" .. f2 .. f1 .. f3 .. ";"
  return true
end
function l_GameWnd:lf_GUIEvent(code, element, second) gui = gui .. code .. ":" .. element .. ":" .. second .. ";" return true end
function l_GameWnd:lf_MouseEvent(code, x, y, wheel) mouse = mouse .. code .. "@" .. x .. "," .. y .. "," .. wheel .. ";" return true end
function l_GameWnd:lf_SystemMessage(payload, code, p1, p2, text)
  sys = sys .. payload .. "," .. code .. "," .. p1 .. "," .. p2 .. "," .. text .. ";"
  return true
end
function l_GameWnd:lf_PacketMessage(kind, handle, extra) pkt = pkt .. kind .. ":" .. handle .. ":" .. (extra or "none") .. ";" return true end
)";

// Lua values of the hall state.
inline std::string LuaGlobal(lua_State* L, const char* name) {
  if (!L) return "<no state>";
  lua_getglobal(L, name);
  std::string out;
  if (lua_isboolean(L, -1))
    out = lua_toboolean(L, -1) ? "true" : "false";
  else if (lua_isstring(L, -1))
    out = lua_tostring(L, -1);
  else
    out = lua_typename(L, lua_type(L, -1));
  lua_pop(L, 1);
  return out;
}

inline void RunLua(lua_State* L, const std::string& code) {
  ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "test"), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
}

class HallInstall {
 public:
  // The six archives; `withList` puts "Hall\Script\GameWnd.ll" into script.gxp.
  // Archive i holds pick{k}.luac for every k <= i, saying i: a name is served
  // by the first archive mounted that holds it.
  void Build(const std::string& mainScript, bool withList = true) {
    for (int i = 0; i < 6; ++i) {
      std::vector<std::pair<std::string, std::string>> entries;
      for (int k = 0; k <= i; ++k)
        entries.push_back({"Hall\\Script\\pick" + std::to_string(k) + ".luac",
                           "pick" + std::to_string(k) + " = " + std::to_string(i)});
      if (i == 2) {
        entries.push_back({"Hall\\Script\\main.luac", mainScript});
        if (withList) {
          std::string list = "Hall\\Script\\main.lua\r\n";
          for (int k = 0; k < 6; ++k) list += "Hall\\Script\\pick" + std::to_string(k) + ".lua\r\n";
          entries.push_back({"Hall\\Script\\GameWnd.ll", list});
        }
      }
      testsupport::MakeArchive(folder / kArchives[i], entries);
    }
  }
  testsupport::ProgramFolder folder;
};

// Sets the player record's NickName (13 units).
inline void SetNickName(std::u16string_view nick) {
  core::PlayerData& d = CGXApp::GetInstance().GetPlayer();
  d = core::PlayerData();
  for (std::size_t i = 0; i < nick.size() && i < 13; ++i) {
    d.bytes[core::PlayerData::kNickName + 2 * i] = std::uint8_t(nick[i] & 0xFF);
    d.bytes[core::PlayerData::kNickName + 2 * i + 1] = std::uint8_t(nick[i] >> 8);
  }
}

// Closes whatever main window a test left and forgets a quit it posted.
inline void CloseMainWindow() {
  if (CSHMainWnd* w = CSHMainWnd::Existing()) {
    if (w->Window())
      platform::SendWindowMessage(w->Window(), platform::WM_CLOSE_MESSAGE, 0, 0);
    else
      delete w;
  }
  platform::RunFrameLoop(std::chrono::milliseconds(1), [] { return false; });
  CGXLogManager::GetSingletonPtr()->CloseLogFile();
}
