// Moving a frameless window by a press on its own surface. Where the
// display server moves windows itself (Wayland, where a client cannot place
// its windows at all; X11 under a window manager), the press hands the move
// to it; elsewhere the window follows the mouse by positions we set.
#pragma once
#include <QPoint>

class QMouseEvent;
class QWidget;

namespace platform {

class WindowDrag {
 public:
  // Each returns true when it took the event (the caller accepts it).
  bool Press(QWidget* window, const QMouseEvent* event);
  bool Move(QWidget* window, const QMouseEvent* event);
  bool Release(const QMouseEvent* event);

  // Whether the last press was handed to the display server.
  bool HandedToSystem() const { return system_; }

 private:
  bool dragging_ = false;
  bool system_ = false;
  QPoint offset_;
};

}  // namespace platform
