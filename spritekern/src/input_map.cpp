/*
 * Translates keyboard and mouse input into the engine's terms: Qt key codes into Windows
 * virtual-key codes, and Windows messages into EngineEvents. Keys are looked up in stages, keypad
 * first, then ranges of letters, digits and function keys, then named keys and at last
 * punctuation, with 0 for a key that has no match. Messages are translated separately, taking the
 * key code as it comes in wParam. Nothing is stored between calls.
 */
#include "input_map.h"

#include <Qt>

namespace spritekern {

namespace {

// Qt reports the character typed, so a key arrives under different codes with and without Shift;
// both are mapped to the one physical key. The pairs follow the US layout.
std::uint16_t PunctuationKey(int k) {
  switch (k) {
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return vk::OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      return vk::OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return vk::OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return vk::OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return vk::OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return vk::OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return vk::OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return vk::OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return vk::OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return vk::OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return vk::OEM_7;
    // Shifted digits on the main block (US layout) report their digit key.
    case Qt::Key_Exclam:
      // The character codes of '0' to '9' are also the virtual-key codes of the digit keys.
      return '1';
    case Qt::Key_At:
      return '2';
    case Qt::Key_NumberSign:
      return '3';
    case Qt::Key_Dollar:
      return '4';
    case Qt::Key_Percent:
      return '5';
    case Qt::Key_AsciiCircum:
      return '6';
    case Qt::Key_Ampersand:
      return '7';
    case Qt::Key_Asterisk:
      return '8';
    case Qt::Key_ParenLeft:
      return '9';
    case Qt::Key_ParenRight:
      return '0';
    default:
      return 0;
  }
}

// Digits map by their distance from 0, so Key_5 gives NUMPAD0 + 5. Keys not listed, such as
// arrows, return 0 and are then looked up in the caller's general table.
std::uint16_t KeypadKey(int k) {
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return std::uint16_t(vk::NUMPAD0 + (k - Qt::Key_0));
  switch (k) {
    case Qt::Key_Asterisk:
      return vk::MULTIPLY;
    case Qt::Key_Plus:
      return vk::ADD;
    case Qt::Key_Minus:
      return vk::SUBTRACT;
    // The keypad's decimal key types a period or a comma depending on the layout.
    case Qt::Key_Period:
    case Qt::Key_Comma:
      return vk::DECIMAL;
    case Qt::Key_Slash:
      return vk::DIVIDE;
    case Qt::Key_Enter:
      return vk::RETURN;
    default:
      return 0;
  }
}

}  // namespace

std::uint16_t VirtualKeyFromQt(int k, bool keypad) {
  if (keypad) {
    // This must come before the general tables: a keypad asterisk would otherwise reach
    // PunctuationKey and come out as the digit key 8.
    if (std::uint16_t v = KeypadKey(k)) return v;
  }
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return std::uint16_t(k);  // same numbers
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return std::uint16_t(k);
  // Function keys are numbered consecutively on both sides, so F5 becomes vk::F1 + 4.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return std::uint16_t(vk::F1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Backspace:
      return vk::BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, though it is the same key.
    case Qt::Key_Backtab:
      return vk::TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk::RETURN;
    case Qt::Key_Shift:
      return vk::SHIFT;
    case Qt::Key_Control:
      return vk::CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return vk::MENU;
    case Qt::Key_Pause:
      return vk::PAUSE;
    case Qt::Key_CapsLock:
      return vk::CAPITAL;
    case Qt::Key_Escape:
      return vk::ESCAPE;
    case Qt::Key_Space:
      return vk::SPACE;
    case Qt::Key_PageUp:
      return vk::PRIOR;
    case Qt::Key_PageDown:
      return vk::NEXT;
    case Qt::Key_End:
      return vk::END;
    case Qt::Key_Home:
      return vk::HOME;
    case Qt::Key_Left:
      return vk::LEFT;
    case Qt::Key_Up:
      return vk::UP;
    case Qt::Key_Right:
      return vk::RIGHT;
    case Qt::Key_Down:
      return vk::DOWN;
    case Qt::Key_Print:
    case Qt::Key_SysReq:
      return vk::SNAPSHOT;
    case Qt::Key_Insert:
      return vk::INSERT;
    case Qt::Key_Delete:
      return vk::DELETE_KEY;
    case Qt::Key_Menu:
      return 93;  // VK_APPS
    case Qt::Key_NumLock:
      return vk::NUMLOCK;
    case Qt::Key_ScrollLock:
      return vk::SCROLL;
    default:
      return PunctuationKey(k);
  }
}

// Returns no event for messages it doesn't handle.
std::optional<EngineEvent> EventFromWindowsMessage(std::uint32_t message, platform::WParam wParam,
                                                   platform::LParam lParam) {
  // The low and high halves of lParam are signed 16-bit coordinates. Without the cast to int16_t,
  // a position just left of the window, 0xFFFF, would read as 65535 instead of -1.
  float x = float(std::int16_t(lParam & 0xFFFF));
  float y = float(std::int16_t((lParam >> 16) & 0xFFFF));
  switch (message) {
    case wm::KEYDOWN:
    case wm::SYSKEYDOWN:
    case wm::KEYUP:
    case wm::SYSKEYUP: {
      bool pressed = message == wm::KEYDOWN || message == wm::SYSKEYDOWN;
      // Bit 29 of a key message's lParam is set while Alt is down. Shift and Ctrl aren't part of
      // the message, so they are passed as false.
      bool alt = (lParam & (1 << 29)) != 0;
      return MakeKeyEvent(std::uint16_t(wParam & 0xFFFF), pressed, 0, false, false, alt);
    }
    case wm::MOUSEMOVE:
      return MakeMouseEvent(MOUSE_MOVED, x, y);
    case wm::LBUTTONDOWN:
      return MakeMouseEvent(LMOUSE_PRESSED_DOWN, x, y);
    case wm::RBUTTONDOWN:
      return MakeMouseEvent(RMOUSE_PRESSED_DOWN, x, y);
    case wm::MBUTTONDOWN:
    // The middle button has no double-click event here, so the second press is reported as an
    // ordinary one.
    case wm::MBUTTONDBLCLK:
      return MakeMouseEvent(MMOUSE_PRESSED_DOWN, x, y);
    case wm::LBUTTONUP:
      return MakeMouseEvent(LMOUSE_LEFT_UP, x, y);
    case wm::RBUTTONUP:
      return MakeMouseEvent(RMOUSE_LEFT_UP, x, y);
    case wm::MBUTTONUP:
      return MakeMouseEvent(MMOUSE_LEFT_UP, x, y);
    case wm::LBUTTONDBLCLK:
      return MakeMouseEvent(LMOUSE_DBCLICK, x, y);
    case wm::RBUTTONDBLCLK:
      return MakeMouseEvent(RMOUSE_DBCLICK, x, y);
    case wm::MOUSEWHEEL: {
      // The high half of wParam is a signed distance, 120 to a notch: 240 gives 2.0, and 0xFF88,
      // which is -120, gives -1.0.
      float notches = float(std::int16_t((wParam >> 16) & 0xFFFF)) / 120.0f;
      return MakeMouseEvent(MOUSE_WHEEL, x, y, notches);
    }
    case wm::MOUSELEAVE:
      // This message carries no position, so zeros are passed instead of the values read from
      // lParam.
      return MakeMouseEvent(MOUSE_LEAVE, 0.0f, 0.0f);
    default:
      return std::nullopt;
  }
}

}  // namespace spritekern
