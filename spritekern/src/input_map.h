// Input of the two sources the engine accepts, Qt events of its drawing
// surface and Windows input messages sent to the main window, turned into
// engine event records.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/window_messages.h"
#include "spritekern/events.h"

namespace spritekern {

// Windows input message numbers.
namespace wm {
constexpr std::uint32_t KEYDOWN = 0x0100, KEYUP = 0x0101, CHAR = 0x0102, SYSKEYDOWN = 0x0104, SYSKEYUP = 0x0105,
                        MOUSEMOVE = 0x0200, LBUTTONDOWN = 0x0201, LBUTTONUP = 0x0202, LBUTTONDBLCLK = 0x0203,
                        RBUTTONDOWN = 0x0204, RBUTTONUP = 0x0205, RBUTTONDBLCLK = 0x0206, MBUTTONDOWN = 0x0207,
                        MBUTTONUP = 0x0208, MBUTTONDBLCLK = 0x0209, MOUSEWHEEL = 0x020A, MOUSELEAVE = 0x02A3;
constexpr std::uintptr_t MK_SHIFT = 0x0004, MK_CONTROL = 0x0008;
}  // namespace wm

// Windows virtual-key number of a Qt key (Qt::Key), 0 when it has none.
// `keypad`: the key came from the numeric keypad.
std::uint16_t VirtualKeyFromQt(int qtKey, bool keypad);

// The engine event of a Windows input message; nothing for other messages.
// Mouse positions are the client coordinates packed in lParam (the wheel
// message included); the wheel delta is in 120ths of a notch.
std::optional<EngineEvent> EventFromWindowsMessage(std::uint32_t message, platform::WParam wParam,
                                                   platform::LParam lParam);

}  // namespace spritekern
