#include "platform/window_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace platform {

bool WindowDrag::Press(QWidget* window, const QMouseEvent* event) {
  if (!window || event->button() != Qt::LeftButton) return false;
  QWindow* native = window->window()->windowHandle();
  system_ = native && native->startSystemMove();
  // The server's move ends with the button; nothing is left for us to do.
  dragging_ = !system_;
  offset_ = event->globalPosition().toPoint() - window->frameGeometry().topLeft();
  return true;
}

bool WindowDrag::Move(QWidget* window, const QMouseEvent* event) {
  if (!window || !dragging_ || !(event->buttons() & Qt::LeftButton)) return false;
  window->move(event->globalPosition().toPoint() - offset_);
  return true;
}

bool WindowDrag::Release(const QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const bool was = dragging_ || system_;
  dragging_ = false;
  system_ = false;
  return was;
}

}  // namespace platform
