#include "platform/display.h"

#include <cstdlib>

namespace platform {

bool CanOpenWindows() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::string NoDisplayMessage(std::string_view program) {
  return std::string(program) +
         ": no display to open windows on (neither DISPLAY nor WAYLAND_DISPLAY is set): start it from a desktop "
         "session, or set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to the display to use";
}

}  // namespace platform
