#include "main_widget.h"

#include <QCloseEvent>
#include <QPalette>

#include "hall/main_wnd.h"
#include "media/sound.h"
#include "platform/window_messages.h"

namespace hall {

MainWidget::MainWidget(CSHMainWnd* owner) : QWidget(nullptr), owner_(owner) {
  setObjectName(QStringLiteral("游戏主窗口类"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  setAttribute(Qt::WA_InputMethodEnabled);
}

MainWidget::~MainWidget() {
  // Qt destroying the window (application shutdown) destroys the main window too.
  if (owner_) owner_->WidgetGone();
}

void MainWidget::closeEvent(QCloseEvent* event) {
  event->ignore();  // the window procedure destroys the window itself
  if (owner_) owner_->WindowProc(platform::WM_CLOSE_MESSAGE, 0, 0);
}

// Sounds follow the window's active state: background music pauses while
// the user works in another window.
void MainWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) SetMainWindowSoundFocus(isActiveWindow());
  QWidget::changeEvent(event);
}

QVariant MainWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle && owner_ && owner_->Caret()) return *owner_->Caret();
  return QWidget::inputMethodQuery(query);
}

}  // namespace hall
