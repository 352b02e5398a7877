// Input the engine reports to its event receiver: GUI, mouse and key
// records, with the event codes of the engine's interface and Windows
// virtual-key numbers for keys.
#pragma once
#include <cstdint>

struct lua_State;

// An element of the engine's GUI (a button made by a script).
class IGUIElement {
 public:
  virtual ~IGUIElement() = default;
  // Pushes the script value given when the element was made (nil when that
  // state is not the one the element belongs to).
  virtual void PushScriptValue(lua_State* L) const = 0;
  virtual int Id() const = 0;
};

enum EngineEventKind : std::uint32_t { ENGINE_EVENT_GUI = 0, ENGINE_EVENT_MOUSE = 1, ENGINE_EVENT_KEY = 2 };

enum MouseEventCode : std::uint32_t {
  LMOUSE_PRESSED_DOWN = 0,
  RMOUSE_PRESSED_DOWN,
  MMOUSE_PRESSED_DOWN,
  LMOUSE_LEFT_UP,
  RMOUSE_LEFT_UP,
  MMOUSE_LEFT_UP,
  LMOUSE_DBCLICK,
  RMOUSE_DBCLICK,
  MOUSE_MOVED,
  MOUSE_LEAVE,
  MOUSE_WHEEL,
};

enum GUIEventCode : std::uint32_t {
  ELEMENT_FOCUS_LOST = 0,
  ELEMENT_FOCUSED,
  ELEMENT_HOVERED,
  ELEMENT_LEFT,
  ELEMENT_CLOSED,
  BUTTON_LDOWN,
  BUTTON_LUP,
  BUTTON_RDOWN,
  BUTTON_RUP,
  BUTTON_LDBCLICK,
  BUTTON_RDBCLICK,
  WINDOW_CLOSED,
  WINDOW_LEAVE,
  SLTB_LEFTCLICKED,
  SLTB_RIGHTCLICKED,
  SLTB_ITEM_SELECTED,
  MENU_ITEM_SELECTED,
  SCROLLBAR_CHANGED,
  SCROLLBAR_LEFTUP,
  SCROLLBAR_RIGHTDOWN,
  LISTICON_SELECTED,
  LISTREPORT_SELECTED,
  LISTREPORT_DBCLICKED,
  LISTREPROT_LEFTUP,
  LISTREPORT_RCLICKED,
  LISTREPORT_HEADASC,
  LISTREPORT_HEADDES,
  TAB_CHANGING,
  TAB_CHANGED,
  CHECKBOX_CHANGED,
  RADIOBUTTON_CHANGED,
  EDITBOX_ENTER,
  EDITBOX_CHANGE,
  EDITBOX_UP,
  EDITBOX_DOWN,
  EDITBOX_MOUSELDOWN,
  MEB_LDBCLICK,
  EDITBOX_CHANGED,
  VIDEO_DROPDOWN,
  COMBOBOX_CHANGED,
  PROPBAR_SELECTED,
  LISTOFFICE_GROUPSELECTED,
  LISTOFFICE_ITEMSELECTED,
  TB_LCLICKED,
  TB_RCLICKED,
  TB_LDBCLICKED,
  TB_RDBCLICKED,
  IMG_RPDOWN,
  IMG_LPDOWN,
  IMG_LEFTUP,
  IMG_KEYDEL,
  IMG_MOVE,
  VIDEO_ADD_FRIEND,
  VIDEO_SEND_ROSE,
  VIDEO_WINDOWHIDE,
  VIDEO_EXECLOSE,
  GUI_EVENT_CODE_COUNT
};
static_assert(GUI_EVENT_CODE_COUNT == 56, "56 GUI event codes");

// Windows virtual-key numbers the engine reports.
namespace vk {
constexpr std::uint16_t BACK = 8, TAB = 9, RETURN = 13, SHIFT = 16, CONTROL = 17, MENU = 18, PAUSE = 19, CAPITAL = 20,
                        ESCAPE = 27, SPACE = 32, PRIOR = 33, NEXT = 34, END = 35, HOME = 36, LEFT = 37, UP = 38,
                        RIGHT = 39, DOWN = 40, SNAPSHOT = 44, INSERT = 45, DELETE_KEY = 46, KEY_0 = 48, KEY_A = 65,
                        NUMPAD0 = 96, MULTIPLY = 106, ADD = 107, SUBTRACT = 109, DECIMAL = 110, DIVIDE = 111, F1 = 112,
                        F12 = 123, NUMLOCK = 144, SCROLL = 145, OEM_1 = 186, OEM_PLUS = 187, OEM_COMMA = 188,
                        OEM_MINUS = 189, OEM_PERIOD = 190, OEM_2 = 191, OEM_3 = 192, OEM_4 = 219, OEM_5 = 220,
                        OEM_6 = 221, OEM_7 = 222;
}

// The record handed to IEventReceiver::OnEvent.
struct EngineEvent {
  std::uint32_t kind;  // EngineEventKind
  union {
    struct {
      IGUIElement* element;  // the element that raised the event, or null
      IGUIElement* second;   // a second element, or null
      std::uint32_t code;    // GUIEventCode
    } gui;
    struct {
      float x, y;          // client-area pixels
      float wheel;         // MOUSE_WHEEL: notches, positive away from the user; else 0
      std::uint32_t code;  // MouseEventCode
    } mouse;
    struct {
      std::uint16_t value;    // the UTF-16 unit the key typed, 0 when none
      std::uint16_t keyCode;  // Windows virtual-key number
      std::uint8_t pressed;   // 1 down (also auto-repeat), 0 released
      std::uint8_t flag1;     // 1 while Shift is held
      std::uint8_t flag2;     // 1 while Ctrl is held
      std::uint8_t flag3;     // 1 while Alt is held
    } key;
  };
};

EngineEvent MakeGUIEvent(std::uint32_t code, IGUIElement* element, IGUIElement* second = nullptr);
EngineEvent MakeMouseEvent(std::uint32_t code, float x, float y, float wheel = 0.0f);
EngineEvent MakeKeyEvent(std::uint16_t keyCode, bool pressed, std::uint16_t value = 0, bool shift = false,
                         bool ctrl = false, bool alt = false);

class IEventReceiver {
 public:
  virtual ~IEventReceiver() = default;
  virtual bool OnEvent(const EngineEvent& event) = 0;
};
