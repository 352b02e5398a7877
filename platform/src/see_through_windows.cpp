#include "platform/see_through_windows.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef GX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace platform {

bool BlendsSeeThroughPixels(const DisplayFacts& facts) {
  // Qt names its Wayland plugins "wayland", "wayland-egl", "wayland-xcomposite-..."
  if (facts.platform.rfind("wayland", 0) == 0) return true;
  if (facts.platform == "xcb") return facts.compositingManager;
  return false;
}

DisplayFacts CurrentDisplayFacts() {
  DisplayFacts facts;
  facts.platform = QGuiApplication::platformName().toStdString();
  if (facts.platform == "xcb") facts.compositingManager = X11CompositingManagerRunning({});
  return facts;
}

bool X11CompositingManagerRunning(std::string_view display) {
#ifdef GX_HAVE_XCB
  const std::string name(display);
  int screen = 0;
  // A connection of our own: asked once when a window takes its shape, so
  // the cost of a round trip is nothing, and no toolkit internals are needed.
  xcb_connection_t* connection = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen);
  if (!connection) return false;
  bool running = false;
  if (!xcb_connection_has_error(connection)) {
    const std::string atomName = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(atomName.size()), atomName.c_str()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
      xcb_get_selection_owner_reply_t* owner =
          xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
      running = owner && owner->owner != XCB_WINDOW_NONE;
      std::free(owner);
    }
    std::free(atom);
  }
  xcb_disconnect(connection);
  return running;
#else
  (void)display;
  return false;
#endif
}

}  // namespace platform
