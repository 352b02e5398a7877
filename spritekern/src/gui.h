// The engine's GUI: buttons that scripts make. Each button carries a script
// value (kept in its Lua state's registry, so the engine holds no Lua
// reference of its own) that is handed back with every GUI event it raises.
//
// Mouse input reaches the GUI before the event receiver: a press or release
// on a visible, enabled button is taken by the GUI (BUTTON_LDOWN / _LUP,
// _RDOWN / _RUP, _LDBCLICK / _RDBCLICK); moves always go on to the receiver
// after the GUI has raised ELEMENT_HOVERED / ELEMENT_LEFT.
#pragma once
#include <QPainter>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "spritekern/events.h"
#include "spritekern/values.h"
#include "texture.h"

struct lua_State;

namespace spritekern {

class Button final : public IGUIElement {
 public:
  Button(int id, lua_State* owner) : id_(id), owner_(owner) {}
  void PushScriptValue(lua_State* L) const override;
  int Id() const override { return id_; }

  CGXRect rect;
  std::u16string caption;
  std::shared_ptr<Texture> strip;  // up to four pictures: normal, hover, pushed, disabled
  bool visible = true;
  bool enabled = true;
  bool removed = false;
  const void* Registry() const { return registry_; }

  // Stores the value on top of `L` as this button's value (pops it).
  void TakeScriptValue(lua_State* L);
  void DropScriptValue();
  void ForgetOwner() { owner_ = nullptr; }

 private:
  int id_;
  lua_State* owner_;
  const void* registry_ = nullptr;
};

// How one button looks in a frame: all its drawing needs.
struct ButtonLook {
  QRectF target;
  QRectF source;                   // in the strip, when it has one
  std::shared_ptr<Texture> strip;  // null: the plain box
  int state = 0;                   // 0 normal, 1 hover, 2 pushed, 3 disabled
  bool enabled = true;
  std::u16string caption;
};

// Draws one button: its strip picture or the plain box, and its caption.
void DrawButton(QPainter& painter, const QFont& font, const ButtonLook& look);

class GuiLayer {
 public:
  using Raise = std::function<void(const EngineEvent&)>;

  // A new button whose value is the value on top of `L` (popped).
  Button* CreateButton(lua_State* L, const CGXRect& rect, std::u16string caption);
  Button* Find(int id) const;
  // Removes the button and its script value; events being raised keep it alive.
  bool Remove(int id);
  std::size_t Count() const;

  // Offers a mouse event; raises GUI events through `raise`. True when the
  // GUI took the event (it must not reach the receiver).
  bool HandleMouse(const EngineEvent& event, const Raise& raise);

  // The visible buttons' looks, in drawing order.
  std::vector<ButtonLook> Looks();
  // Drops every button and its script value.
  void Clear();
  // Buttons whose strip is `stale` take `fresh(strip)` instead.
  void RefreshStrips(const std::function<std::shared_ptr<Texture>(const Texture&)>& fresh,
                     const std::function<bool(const Texture&)>& stale);
  // A Lua state is closing: its buttons stay but no longer reach it.
  void ForgetState(const void* registry);

 private:
  std::shared_ptr<Button> Hit(float x, float y) const;
  std::shared_ptr<Button> Get(int id) const;
  void Purge();

  std::vector<std::shared_ptr<Button>> buttons_;
  int nextId_ = 1;
  int hovered_ = 0;
  int pressedLeft_ = 0;
  int pressedRight_ = 0;
};

}  // namespace spritekern
