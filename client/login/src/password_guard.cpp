/*
 * Keeps paste, copy, cut, undo, redo, drag and the context menu away from a line edit.
 * InstallPasswordGuard turns off what the edit can switch off by itself and then attaches an event
 * filter, which sees each event before the edit does. The filter returns true to swallow an event
 * and passes the rest, such as plain typing, on to the edit.
 */
#include "login/password_guard.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

class PasswordGuard : public QObject {
 public:
  explicit PasswordGuard(QObject* parent) : QObject(parent) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Right button: refused; middle button: the X11 selection paste.
        return mouse->button() == Qt::RightButton || mouse->button() == Qt::MiddleButton;
      }
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (Refused(key)) {
          // Accepting a ShortcutOverride tells Qt to deliver the key as a KeyPress instead of
          // firing a shortcut; that KeyPress then comes back here and is swallowed too.
          event->accept();
          return true;
        }
        break;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static bool Refused(QKeyEvent* key) {
    return key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
           key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
  }
};

}  // namespace

void InstallPasswordGuard(QLineEdit* edit) {
  if (!edit) return;
  edit->setDragEnabled(false);
  edit->setAcceptDrops(false);
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  // The edit is the filter's parent, so the filter is deleted with it.
  edit->installEventFilter(new PasswordGuard(edit));
}
