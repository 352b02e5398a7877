// The hall window: the script-driven window whose events become calls of
// the functions that the hall script defines on the global table l_GameWnd
// (lf_InitWindow, lf_GUIEvent, lf_MouseEvent, lf_KeyEvent, lf_SystemMessage,
// lf_PacketMessage, lf_FrameUpdate, lf_BeginRender, lf_EndRender).
//
// Every raiser looks its function up anew, calls it as a method (l_GameWnd
// as self) in protected mode, counts the event as handled only when the one
// result asked for is the boolean true, and leaves the Lua stack as it
// found it. Errors go to the engine's log with the prefix
// "Lua error return function ：".
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hall/message_receiver.h"
#include "script/gx_game_script.h"
#include "spritekern/engine.h"

class CGXBaseWindow : public IEventReceiver, public IMessageReceiver, public CGXGameScript {
 public:
  CGXBaseWindow();
  ~CGXBaseWindow() override;

  // Engine events: GUI, mouse, key (print screen released: the engine saves
  // the screen and opens the print-screen page instead of the script).
  bool OnEvent(const EngineEvent& event) override;
  virtual bool OnGUIEvent(IGUIElement* element, IGUIElement* second, std::uint32_t code);
  virtual bool OnMouseEvent(float x, float y, float wheel, std::uint32_t code);
  virtual bool OnKeyEvent(std::uint16_t value, std::uint16_t keyCode, std::uint8_t pressed, std::uint8_t flag1,
                          std::uint8_t flag2, std::uint8_t flag3);
  virtual bool OnSystemMessage(std::uint32_t payload, std::int32_t code, std::int32_t param1, std::int32_t param2,
                               std::string_view text);
  virtual bool OnPacketMessage(std::uint32_t type, std::uint32_t handle);
  virtual bool OnUserMessage(std::uint32_t first, std::uint32_t second);

  // Queued application events.
  bool OnMessage(AppEvent& event) override;

  // The script tables of a new hall state, in order: GXGame, the engine's
  // own table (when there is an engine), GXXml, GXSocket, GXPacket,
  // SHMusic, SHParticle, GXGeometry.
  void RegisterAPI(lua_State* L);

  // Makes the window the engine's event receiver and runs lf_InitWindow;
  // false only when the function is missing.
  bool InitWindow();
  bool FrameUpdate();
  bool BeginRender();
  bool EndRender();

  // Pushes l_GameWnd[function] and l_GameWnd (as self) and answers true when
  // both exist and the field is a function; otherwise leaves the stack as it
  // was and answers false.
  bool FindCallback(const char* table, const char* function);

  // Sees every key event first; when it answers true the script does not.
  void SetKeyFilter(std::function<bool(const EngineEvent&)> filter) { keyFilter_ = std::move(filter); }

  void SetEngine(IGXEngine* engine) { engine_ = engine; }
  IGXEngine* Engine() const { return engine_; }
  // The address GXGame.Pointer publishes.
  void SetGameMain(std::uintptr_t address) { gameMain_ = address; }
  // The stack height noted by the last registration or callback lookup.
  int StackMark() const { return stackMark_; }

 private:
  // Looks up and calls l_GameWnd:function(...) with the arguments `push`
  // leaves on the stack; nullopt-like result -1 when the function is
  // missing, else 1 when handled and 0 when not.
  template <typename Push>
  int Raise(const char* function, int results, Push push);
  bool HasState() const { return State() != nullptr; }

  IGXEngine* engine_ = nullptr;
  std::function<bool(const EngineEvent&)> keyFilter_;
  std::uintptr_t gameMain_ = 0;
  int stackMark_ = 0;
};

// The page opened after a screen shot: local.ini [URL] PrintScreen; empty
// (the default) opens nothing.
std::u16string PrintScreenPage();
