// Whether this process can open windows, asked before the GUI library
// starts: without a display Qt ends the process with a message about
// reinstalling the program, which sends the user the wrong way.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// A display server named by DISPLAY (X11) or WAYLAND_DISPLAY, or a Qt
// platform chosen by QT_QPA_PLATFORM (offscreen for headless runs).
bool CanOpenWindows();

// The one line to print when it cannot: which variables and what to do.
std::string NoDisplayMessage(std::string_view program);

}  // namespace platform
