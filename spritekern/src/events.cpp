/*
 * Builds GUI, mouse and key events, setting `kind` to tell a reader which of the members gui,
 * mouse and key was filled in.
 */
#include "spritekern/events.h"

EngineEvent MakeGUIEvent(std::uint32_t code, IGUIElement* element, IGUIElement* second) {
  EngineEvent e{};
  e.kind = ENGINE_EVENT_GUI;
  e.gui.element = element;
  e.gui.second = second;
  e.gui.code = code;
  return e;
}

EngineEvent MakeMouseEvent(std::uint32_t code, float x, float y, float wheel) {
  EngineEvent e{};
  e.kind = ENGINE_EVENT_MOUSE;
  e.mouse.x = x;
  e.mouse.y = y;
  e.mouse.wheel = wheel;
  e.mouse.code = code;
  return e;
}

// Shift, ctrl and alt go to flag1, flag2 and flag3 in that order, each as 1 or 0.
EngineEvent MakeKeyEvent(std::uint16_t keyCode, bool pressed, std::uint16_t value, bool shift, bool ctrl, bool alt) {
  EngineEvent e{};
  e.kind = ENGINE_EVENT_KEY;
  e.key.value = value;
  e.key.keyCode = keyCode;
  e.key.pressed = pressed ? 1 : 0;
  e.key.flag1 = shift ? 1 : 0;
  e.key.flag2 = ctrl ? 1 : 0;
  e.key.flag3 = alt ? 1 : 0;
  return e;
}
