/*
 * Turns Qt mouse, key and input-method events into engine events for a single sink, and paints
 * from a frame image owned elsewhere. Presses, releases and double clicks share Mouse, which picks
 * the code by button; key presses and releases share Key, which sends a key event, character
 * events or both. The keyboard flag holds back keys and committed text but not the mouse. The
 * image must outlive the widget, which keeps only a pointer to it.
 */
#include "canvas.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "input_map.h"

namespace spritekern {

Canvas::Canvas(QWidget* parent, const QImage* frame, Sink sink)
    : QWidget(parent), frame_(frame), sink_(std::move(sink)) {
  // With this and the next attribute Qt erases nothing before a paint, so the pixels come from
  // paintEvent alone.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Without tracking, Qt reports moves only while a button is held, and hovering would send no
  // MOUSE_MOVED.
  setMouseTracking(true);
}

// Only the parts asked for: a frame shows again what changed in it.
void Canvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (const QRect& r : event->region()) painter.drawImage(r.topLeft(), *frame_, r);
}

void Canvas::Mouse(QMouseEvent* event, std::uint32_t left, std::uint32_t right, std::uint32_t middle) {
  std::uint32_t code;
  switch (event->button()) {
    case Qt::LeftButton:
      code = left;
      break;
    case Qt::RightButton:
      code = right;
      break;
    case Qt::MiddleButton:
      code = middle;
      break;
    default:
      // Other buttons, such as the side ones, send nothing.
      return;
  }
  QPointF p = event->position();
  sink_(MakeMouseEvent(code, float(p.x()), float(p.y())));
}

void Canvas::mousePressEvent(QMouseEvent* event) {
  Mouse(event, LMOUSE_PRESSED_DOWN, RMOUSE_PRESSED_DOWN, MMOUSE_PRESSED_DOWN);
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) { Mouse(event, LMOUSE_LEFT_UP, RMOUSE_LEFT_UP, MMOUSE_LEFT_UP); }

void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends this in place of the second press; for the middle button it goes out as an ordinary
  // press.
  Mouse(event, LMOUSE_DBCLICK, RMOUSE_DBCLICK, MMOUSE_PRESSED_DOWN);
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
  QPointF p = event->position();
  sink_(MakeMouseEvent(MOUSE_MOVED, float(p.x()), float(p.y())));
}

void Canvas::wheelEvent(QWheelEvent* event) {
  QPointF p = event->position();
  // Qt counts 120 per wheel notch: a delta of -240 gives -2.0, and a fine step of 30 gives 0.25.
  float notches = float(event->angleDelta().y()) / 120.0f;
  sink_(MakeMouseEvent(MOUSE_WHEEL, float(p.x()), float(p.y()), notches));
}

void Canvas::leaveEvent(QEvent*) { sink_(MakeMouseEvent(MOUSE_LEAVE, 0.0f, 0.0f)); }

void Canvas::Key(QKeyEvent* event, bool pressed) {
  if (!keyboard_) return;
  std::uint16_t code = VirtualKeyFromQt(event->key(), event->modifiers() & Qt::KeypadModifier);
  QString text = event->text();
  if (code != 0) {
    // A single unit travels inside the key event, so "a" gives 0x61. Longer text leaves 0 here and
    // follows as character events on a press.
    std::uint16_t value = text.size() == 1 ? text.at(0).unicode() : 0;
    Qt::KeyboardModifiers m = event->modifiers();
    sink_(MakeKeyEvent(code, pressed, value, m & Qt::ShiftModifier, m & Qt::ControlModifier, m & Qt::AltModifier));
    if (text.size() <= 1) return;
  }
  // Text of a key without a key code ("你" from a layout or a tool), or more
  // than one unit: its characters.
  if (pressed) Characters(text);
}

void Canvas::Characters(const QString& text) {
  for (QChar unit : text) {
    if (unit.unicode() < 0x20) continue;  // control keys come as keys
    sink_(MakeKeyEvent(0, true, unit.unicode()));
  }
}

void Canvas::inputMethodEvent(QInputMethodEvent* event) {
  if (keyboard_) Characters(event->commitString());
  event->accept();
}

// The caret the main window keeps for the input method's candidate window.
QVariant Canvas::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return true;
  if (QWidget* parent = parentWidget()) return parent->inputMethodQuery(query);
  return QWidget::inputMethodQuery(query);
}

void Canvas::keyPressEvent(QKeyEvent* event) { Key(event, true); }

void Canvas::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;  // a held key repeats as presses only
  Key(event, false);
}

}  // namespace spritekern
