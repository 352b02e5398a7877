// The engine's drawing surface inside the main window: shows the last
// presented frame and turns Qt input into engine events.
#pragma once
#include <QWidget>
#include <functional>

#include "spritekern/events.h"

namespace spritekern {

class Canvas final : public QWidget {
 public:
  using Sink = std::function<void(const EngineEvent&)>;
  Canvas(QWidget* parent, const QImage* frame, Sink sink);

  void SetKeyboard(bool on) { keyboard_ = on; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Text an input method commits arrives as character events.
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  void Mouse(QMouseEvent* event, std::uint32_t left, std::uint32_t right, std::uint32_t middle);
  void Key(QKeyEvent* event, bool pressed);
  // One key event of key code 0 per UTF-16 unit, its value the unit, as
  // the character messages of typed text.
  void Characters(const QString& text);

  const QImage* frame_;
  Sink sink_;
  bool keyboard_ = true;
};

}  // namespace spritekern
