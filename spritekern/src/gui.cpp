/*
 * Keeps the buttons, turns mouse input into GUI events for them and works out how each one is
 * drawn. Script values live in a table in the Lua registry under the button's id, so a button
 * reaches its value only through a Lua state with that registry. Removing a button just marks it;
 * the entry leaves the list at the next HandleMouse or Looks. The hover and press fields hold ids,
 * not pointers, with 0 for none, and both the events and the looks depend on them.
 */
#include "gui.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <QFontMetrics>

namespace spritekern {

namespace {

constexpr const char* kValuesKey = "spritekern.element_values";

// The registry table of element values, pushed on top.
void PushValueTable(lua_State* L) {
  // Leaves exactly one value on the stack. On first use the table is created, and the extra copy
  // pushed before lua_setfield is the one that call consumes.
  lua_getfield(L, LUA_REGISTRYINDEX, kValuesKey);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kValuesKey);
  }
}

}  // namespace

void Button::TakeScriptValue(lua_State* L) {
  // The registry's address identifies the Lua state: its coroutines have different lua_State
  // pointers but share one registry.
  registry_ = lua_topointer(L, LUA_REGISTRYINDEX);
  PushValueTable(L);
  // The stack goes from value, table to table, value, as lua_rawseti takes the value from the top.
  lua_insert(L, -2);
  lua_rawseti(L, -2, id_);
  lua_pop(L, 1);
}

// Clearing owner_ makes a second call do nothing, and so does ForgetOwner before the first.
void Button::DropScriptValue() {
  if (!owner_ || !registry_) return;
  lua_State* L = owner_;
  PushValueTable(L);
  // Storing nil deletes the entry, so the table no longer keeps the value from being collected.
  lua_pushnil(L);
  lua_rawseti(L, -2, id_);
  lua_pop(L, 1);
  owner_ = nullptr;
}

// Pushes exactly one value in each case: nil once the value was dropped or when `L` belongs to
// another Lua state.
void Button::PushScriptValue(lua_State* L) const {
  if (!owner_ || lua_topointer(L, LUA_REGISTRYINDEX) != registry_) {
    lua_pushnil(L);
    return;
  }
  PushValueTable(L);
  lua_rawgeti(L, -1, id_);
  lua_remove(L, -2);
}

Button* GuiLayer::CreateButton(lua_State* L, const CGXRect& rect, std::u16string caption) {
  // Ids count up from 1 and are not reset by Clear, so an old id can't match a newer button.
  auto button = std::make_shared<Button>(nextId_++, L);
  button->rect = rect;
  button->caption = std::move(caption);
  button->TakeScriptValue(L);
  buttons_.push_back(button);
  return button.get();
}

// Removed buttons are passed over even while still in the list, and id 0 finds nothing.
std::shared_ptr<Button> GuiLayer::Get(int id) const {
  for (const auto& b : buttons_) {
    if (b->Id() == id && !b->removed) return b;
  }
  return nullptr;
}

Button* GuiLayer::Find(int id) const { return Get(id).get(); }

bool GuiLayer::Remove(int id) {
  auto b = Get(id);
  if (!b) return false;
  b->removed = true;
  b->DropScriptValue();
  if (hovered_ == id) hovered_ = 0;
  if (pressedLeft_ == id) pressedLeft_ = 0;
  if (pressedRight_ == id) pressedRight_ = 0;
  return true;
}

std::size_t GuiLayer::Count() const {
  std::size_t n = 0;
  for (const auto& b : buttons_) n += b->removed ? 0 : 1;
  return n;
}

void GuiLayer::Purge() {
  std::erase_if(buttons_, [](const std::shared_ptr<Button>& b) { return b->removed; });
}

void GuiLayer::Clear() {
  for (auto& b : buttons_) b->DropScriptValue();
  buttons_.clear();
  hovered_ = pressedLeft_ = pressedRight_ = 0;
}

void GuiLayer::RefreshStrips(const std::function<std::shared_ptr<Texture>(const Texture&)>& fresh,
                             const std::function<bool(const Texture&)>& stale) {
  for (auto& b : buttons_)
    if (b->strip && stale(*b->strip)) b->strip = fresh(*b->strip);
}

void GuiLayer::ForgetState(const void* registry) {
  // Only the owner pointer is cleared, without a call into Lua, so a later Remove or Clear leaves
  // the closing state alone.
  for (auto& b : buttons_) {
    if (b->Registry() == registry) b->ForgetOwner();
  }
}

std::shared_ptr<Button> GuiLayer::Hit(float x, float y) const {
  // Goes from the newest button to the oldest: later buttons are drawn on top, so they get the
  // click where two overlap.
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    const auto& b = *it;
    if (!b->removed && b->visible && b->enabled && b->rect.TestPoint(x, y)) return b;
  }
  return nullptr;
}

bool GuiLayer::HandleMouse(const EngineEvent& event, const Raise& raise) {
  Purge();
  const float x = event.mouse.x, y = event.mouse.y;
  const std::uint32_t code = event.mouse.code;
  // Shared pointers keep the buttons alive while scripts run.
  std::shared_ptr<Button> hit = code == MOUSE_LEAVE ? nullptr : Hit(x, y);
  if (code == MOUSE_MOVED || code == MOUSE_LEAVE) {
    int now = hit ? hit->Id() : 0;
    if (now != hovered_) {
      auto old = Get(hovered_);
      // Updated before raising, so handlers already see the new hover state. Moving from button 3
      // to button 5 raises ELEMENT_LEFT for 3, then ELEMENT_HOVERED for 5.
      hovered_ = now;
      if (old) raise(MakeGUIEvent(ELEMENT_LEFT, old.get()));
      if (hit) raise(MakeGUIEvent(ELEMENT_HOVERED, hit.get()));
    }
    return false;
  }
  switch (code) {
    case LMOUSE_PRESSED_DOWN:
      if (!hit) return false;
      pressedLeft_ = hit->Id();
      raise(MakeGUIEvent(BUTTON_LDOWN, hit.get()));
      return true;
    case RMOUSE_PRESSED_DOWN:
      if (!hit) return false;
      pressedRight_ = hit->Id();
      raise(MakeGUIEvent(BUTTON_RDOWN, hit.get()));
      return true;
    case LMOUSE_LEFT_UP: {
      // Null if no button was pressed or the pressed one has since been removed; the release then
      // goes on to the receiver. A release away from a pressed button is still taken, but raises
      // nothing.
      auto pressed = Get(pressedLeft_);
      pressedLeft_ = 0;
      if (!pressed) return false;
      // A click: released over the button it was pressed on.
      if (hit == pressed) raise(MakeGUIEvent(BUTTON_LUP, pressed.get()));
      return true;
    }
    case RMOUSE_LEFT_UP: {
      auto pressed = Get(pressedRight_);
      pressedRight_ = 0;
      if (!pressed) return false;
      if (hit == pressed) raise(MakeGUIEvent(BUTTON_RUP, pressed.get()));
      return true;
    }
    case LMOUSE_DBCLICK:
      if (!hit) return false;
      // A double click counts as a press too, so the release that follows raises BUTTON_LUP.
      pressedLeft_ = hit->Id();
      raise(MakeGUIEvent(BUTTON_LDBCLICK, hit.get()));
      return true;
    case RMOUSE_DBCLICK:
      if (!hit) return false;
      pressedRight_ = hit->Id();
      raise(MakeGUIEvent(BUTTON_RDBCLICK, hit.get()));
      return true;
    default:
      return false;
  }
}

std::vector<ButtonLook> GuiLayer::Looks() {
  Purge();
  std::vector<ButtonLook> looks;
  for (const auto& b : buttons_) {
    if (!b->visible) continue;
    ButtonLook look;
    // Pushed shows only while the pointer is still over the pressed button; dragged off it, the
    // button looks normal again.
    look.state = !b->enabled ? 3 : (b->Id() == pressedLeft_ && b->Id() == hovered_ ? 2 : (b->Id() == hovered_ ? 1 : 0));
    look.target = QRectF(b->rect.left, b->rect.top, b->rect.GetWidth(), b->rect.GetHeight());
    const int w = int(look.target.width());
    if (b->strip && b->strip->Ok() && w > 0) {
      const QImage& img = b->strip->image;
      // The strip's pictures lie side by side, each as wide as the button. With w = 50 and a strip
      // 150 wide, state 2 fits (3 * 50 = 150), but state 3 would need 200 and falls back to
      // picture 0.
      const int frame = (look.state + 1) * w <= img.width() ? look.state : 0;
      look.strip = b->strip;
      look.source = QRectF(frame * w, 0, w, std::min<qreal>(img.height(), look.target.height()));
    }
    look.enabled = b->enabled;
    look.caption = b->caption;
    looks.push_back(std::move(look));
  }
  return looks;
}

void DrawButton(QPainter& painter, const QFont& font, const ButtonLook& look) {
  if (look.strip) {
    painter.drawImage(look.target, look.strip->image, look.source);
  } else {
    static const QColor fills[4] = {QColor(0x3A, 0x5F, 0x8F), QColor(0x4F, 0x7C, 0xB5), QColor(0x2A, 0x45, 0x68),
                                    QColor(0x60, 0x60, 0x60)};
    // The state indexes this table directly, so it must stay within 0 to 3.
    painter.fillRect(look.target, fills[look.state]);
    painter.setPen(QColor(0xD0, 0xD8, 0xE8));
    painter.drawRect(look.target.adjusted(0, 0, -1, -1));
  }
  if (!look.caption.empty()) {
    painter.setFont(font);
    painter.setPen(look.enabled ? QColor(Qt::white) : QColor(0xB0, 0xB0, 0xB0));
    painter.drawText(look.target, Qt::AlignCenter,
                     QString::fromUtf16(look.caption.data(), qsizetype(look.caption.size())));
  }
}

}  // namespace spritekern
