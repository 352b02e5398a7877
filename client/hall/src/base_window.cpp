/*
 * Carries what happens in the window to the Lua scripts. Engine events, queued application events
 * and the steps of a frame each end in one lf_ function of the global table l_GameWnd. The
 * handlers share one path: they test for a script state, then Raise has FindCallback lay out the
 * function and its table, pushes the arguments and makes a protected call. The engine and the game
 * main address must be set before RegisterAPI runs, because it hands both to the scripts at that
 * moment.
 */
#include "hall/base_window.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstring>

#include "common/text.h"
#include "core/program_ini.h"
#include "hall/gx_game.h"
#include "media/script_tables.h"
#include "net/packet_registry.h"
#include "net/script_tables.h"
#include "script/gx_xml.h"

namespace {

constexpr const char* kWindowTable = "l_GameWnd";
constexpr std::uint16_t kPrintScreenKey = 44;

// Widens before pushing, so with a 64-bit lua_Integer the value 0xFFFFFFFF reaches the script as
// 4294967295 and not as -1.
void PushUnsigned(lua_State* L, std::uint32_t v) { lua_pushinteger(L, lua_Integer(v)); }

}  // namespace

std::u16string PrintScreenPage() { return ReadProgramIniText(u"local.ini", u"URL", u"PrintScreen", 256); }

// The callback keeps the address of this object, so a copied or moved window would still register
// into the old one.
CGXBaseWindow::CGXBaseWindow() : CGXGameScript([this](lua_State* L) { RegisterAPI(L); }) {}

CGXBaseWindow::~CGXBaseWindow() = default;

// Pointer is filled from gameMain_ by value, so a later change of the member does not reach the
// scripts. Without an engine its functions are left out and the other tables are still registered.
void CGXBaseWindow::RegisterAPI(lua_State* L) {
  RegisterGXGame(L, gameMain_);
  if (engine_) engine_->RegisterScriptFunctions(L);
  RegisterGXXml(L);
  net::RegisterGXSocket(L);
  net::RegisterGXPacket(L);
  RegisterSHMusic(L);
  RegisterSHParticle(L);
  RegisterGXGeometry(L);
  stackMark_ = lua_gettop(L);
}

// On success the stack holds the function and above it the table, ready for further arguments; on
// failure it is back at its old height. The table test comes before the field is read, since
// indexing a nil global would raise a Lua error outside a protected call.
bool CGXBaseWindow::FindCallback(const char* table, const char* function) {
  lua_State* L = State();
  if (!L) return false;
  const int top = lua_gettop(L);
  lua_getglobal(L, table);
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, function);
    if (lua_isfunction(L, -1)) {
      lua_insert(L, -2);  // function below the table, which is self
      stackMark_ = lua_gettop(L);
      return true;
    }
  }
  lua_settop(L, top);
  return false;
}

// Gives -1 when the script has no such function, 1 when its first result is the boolean true, else
// 0, also after a script error. A script that returns the number 1 has therefore not handled the
// event. The state must exist, so callers test HasState first.
template <typename Push>
int CGXBaseWindow::Raise(const char* function, int results, Push push) {
  lua_State* L = State();
  const int top = lua_gettop(L);
  if (!FindCallback(kWindowTable, function)) return -1;
  const int args = push(L);
  int handled = 0;
  // The extra argument is the table passed as self.
  if (ProtectedCall(1 + args, results) == 0 && results > 0) {
    handled = lua_type(L, -results) == LUA_TBOOLEAN && lua_toboolean(L, -results) ? 1 : 0;
  }
  // Drops results and error leftovers alike; otherwise the stack would grow with each frame.
  lua_settop(L, top);
  return handled;
}

bool CGXBaseWindow::OnEvent(const EngineEvent& event) {
  switch (event.kind) {
    case ENGINE_EVENT_GUI:
      return OnGUIEvent(event.gui.element, event.gui.second, event.gui.code);
    case ENGINE_EVENT_MOUSE:
      return OnMouseEvent(event.mouse.x, event.mouse.y, event.mouse.wheel, event.mouse.code);
    case ENGINE_EVENT_KEY:
      // The filter sees a key before the print-screen handling and the scripts, and can keep it
      // from both.
      if (keyFilter_ && keyFilter_(event)) return true;
      // Acts on the release, so a held key opens one page. The press still goes on to lf_KeyEvent,
      // while the release is used up even without an engine.
      if (event.key.keyCode == kPrintScreenKey && event.key.pressed == 0) {
        if (engine_) {
          engine_->OnPrintScreen();
          engine_->OpenPage(PrintScreenPage());
        }
        return true;
      }
      return OnKeyEvent(event.key.value, event.key.keyCode, event.key.pressed, event.key.flag1, event.key.flag2,
                        event.key.flag3);
    default:
      return false;
  }
}

// A missing element is passed as 0, which keeps the later arguments in place.
bool CGXBaseWindow::OnGUIEvent(IGUIElement* element, IGUIElement* second, std::uint32_t code) {
  if (!HasState()) return true;
  return Raise("lf_GUIEvent", 1, [&](lua_State* L) {
           PushUnsigned(L, code);
           if (element)
             element->PushScriptValue(L);
           else
             lua_pushinteger(L, 0);
           if (second)
             second->PushScriptValue(L);
           else
             lua_pushinteger(L, 0);
           return 3;
         }) == 1;
}

// Without a state the mouse event counts as unhandled, unlike the GUI and key events.
bool CGXBaseWindow::OnMouseEvent(float x, float y, float wheel, std::uint32_t code) {
  if (!HasState()) return false;
  return Raise("lf_MouseEvent", 1, [&](lua_State* L) {
           PushUnsigned(L, code);
           lua_pushnumber(L, x);
           lua_pushnumber(L, y);
           lua_pushnumber(L, wheel);
           return 4;
         }) == 1;
}

// Scripts receive the key code before the value and flag2 before flag1; their parameters depend on
// this order.
bool CGXBaseWindow::OnKeyEvent(std::uint16_t value, std::uint16_t keyCode, std::uint8_t pressed, std::uint8_t flag1,
                               std::uint8_t flag2, std::uint8_t flag3) {
  if (!HasState()) return true;
  return Raise("lf_KeyEvent", 1, [&](lua_State* L) {
           lua_pushinteger(L, keyCode);
           lua_pushinteger(L, value);
           lua_pushinteger(L, pressed);
           lua_pushinteger(L, flag2);
           lua_pushinteger(L, flag1);
           lua_pushinteger(L, flag3);
           return 6;
         }) == 1;
}

bool CGXBaseWindow::OnSystemMessage(std::uint32_t payload, std::int32_t code, std::int32_t param1, std::int32_t param2,
                                    std::string_view text) {
  if (!HasState()) return true;
  return Raise("lf_SystemMessage", 1, [&](lua_State* L) {
           // The payload of a script's event is the script's own integer.
           lua_pushinteger(L, std::int32_t(payload));
           lua_pushinteger(L, code);
           lua_pushinteger(L, param1);
           lua_pushinteger(L, param2);
           lua_pushlstring(L, text.data(), text.size());
           return 5;
         }) == 1;
}

bool CGXBaseWindow::OnPacketMessage(std::uint32_t type, std::uint32_t handle) {
  if (!HasState()) return true;
  return Raise("lf_PacketMessage", 1, [&](lua_State* L) {
           PushUnsigned(L, type);
           PushUnsigned(L, handle);
           return 2;
         }) == 1;
}

// The second number travels as decimal text, the first as an integer.
bool CGXBaseWindow::OnUserMessage(std::uint32_t first, std::uint32_t second) {
  if (!HasState()) return true;
  return Raise("lf_UserMessage", 1, [&](lua_State* L) {
           PushUnsigned(L, first);
           std::string text = FormatA("%u", second);
           lua_pushlstring(L, text.data(), text.size());
           return 2;
         }) == 1;
}

bool CGXBaseWindow::OnMessage(AppEvent& event) {
  if (event.source == EVENT_CONTROL) {
    // The text may fill the whole array with no zero byte, so the search is bounded by the array's
    // size.
    const void* zero = std::memchr(event.text, 0, sizeof(event.text));
    std::size_t length = zero ? std::size_t(static_cast<const char*>(zero) - event.text) : sizeof(event.text);
    return OnSystemMessage(event.payload, event.code, event.param1, event.param2, std::string_view(event.text, length));
  }
  if (event.source == EVENT_PACKET) {
    // A handle that names no live packet counts as a null payload.
    CGXPacket* packet = event.payload ? net::FindPacket(event.payload) : nullptr;
    // Counts as handled, and the scripts hear nothing of it.
    if (!packet) return true;
    return OnPacketMessage(packet->type, event.payload);
  }
  return false;
}

// No results are asked for, so true means only that lf_InitWindow exists, even when it failed
// while running.
bool CGXBaseWindow::InitWindow() {
  if (engine_) engine_->SetEventReceiver(this);
  if (!HasState()) return true;
  return Raise("lf_InitWindow", 0, [](lua_State*) { return 0; }) != -1;
}

// With a state, a missing lf_FrameUpdate gives false, just like one that does not return true.
// BeginRender and EndRender follow the same rule.
bool CGXBaseWindow::FrameUpdate() {
  if (!HasState()) return true;
  return Raise("lf_FrameUpdate", 1, [](lua_State*) { return 0; }) == 1;
}

bool CGXBaseWindow::BeginRender() {
  if (!HasState()) return true;
  return Raise("lf_BeginRender", 1, [](lua_State*) { return 0; }) == 1;
}

bool CGXBaseWindow::EndRender() {
  if (!HasState()) return true;
  return Raise("lf_EndRender", 1, [](lua_State*) { return 0; }) == 1;
}
