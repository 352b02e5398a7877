// Dragging a frameless window by its surface where the display server does
// not move windows itself (offscreen, as X11 without a window manager): the
// window follows the mouse, and only while the left button is held.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

#include "platform/window_drag.h"
#include "support/qt_app.h"

namespace {

QMouseEvent Mouse(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
  return QMouseEvent(type, QPointF(5, 5), QPointF(global), button, held, Qt::NoModifier);
}

TEST(WindowDrag, TheWindowFollowsTheMouseWhileTheButtonIsHeld) {
  testsupport::App();
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.setGeometry(100, 100, 200, 120);
  window.show();
  platform::WindowDrag drag;

  auto press = Mouse(QEvent::MouseButtonPress, {150, 130}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(drag.Press(&window, &press));
  EXPECT_FALSE(drag.HandedToSystem());  // offscreen moves no windows itself
  auto move = Mouse(QEvent::MouseMove, {190, 100}, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(drag.Move(&window, &move));
  EXPECT_EQ(window.pos(), QPoint(140, 70));
  auto release = Mouse(QEvent::MouseButtonRelease, {190, 100}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(drag.Release(&release));
  auto after = Mouse(QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::LeftButton);
  EXPECT_FALSE(drag.Move(&window, &after));
  EXPECT_EQ(window.pos(), QPoint(140, 70));

  // Other buttons leave the window where it is.
  auto right = Mouse(QEvent::MouseButtonPress, {150, 130}, Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(drag.Press(&window, &right));
  auto moveRight = Mouse(QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::RightButton);
  EXPECT_FALSE(drag.Move(&window, &moveRight));
  EXPECT_EQ(window.pos(), QPoint(140, 70));
}

}  // namespace
