// Whether a window's transparent pixels show what lies beneath it. A window
// that takes the outline of its skin clears the cut-out pixels where the
// display blends them, and falls back to a window shape (mask) where it does
// not: a Wayland compositor ignores shapes, and an X server without a
// compositing manager draws cleared pixels black.
#pragma once
#include <string>
#include <string_view>

namespace platform {

struct DisplayFacts {
  std::string platform;             // the GUI platform: "xcb", "wayland", "offscreen" ...
  bool compositingManager = false;  // X11: a compositing manager holds its screen's selection
};

// Wayland always blends; X11 only under a compositing manager; every other
// platform (offscreen, framebuffers, Windows, where shapes work) keeps the mask.
bool BlendsSeeThroughPixels(const DisplayFacts& facts);

// The facts of the running application's display (QGuiApplication must exist).
DisplayFacts CurrentDisplayFacts();

// Whether a compositing manager owns _NET_WM_CM_Sn of the X display `display`
// (as in DISPLAY; empty: DISPLAY itself). False when it cannot be reached.
bool X11CompositingManagerRunning(std::string_view display);

}  // namespace platform
