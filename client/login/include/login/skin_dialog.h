// What the three skinned dialogs share: a borderless dialog with numbered
// controls, a window handle on which the network code posts its messages,
// moving by a press on the dialog's own surface, and the notice box.
#pragma once
#include <QDialog>
#include <QPoint>
#include <cstdint>
#include <map>
#include <string>
#include "platform/window_drag.h"
#include "platform/window_messages.h"

class QLineEdit;
class CGXImage;
class CGXBoxDlg;

// The command message a button or a posted command sends: wParam is the
// control number.
using platform::WM_COMMAND_MESSAGE;

class CSkinDialog : public QDialog {
 public:
  explicit CSkinDialog(QWidget* owner = nullptr);
  ~CSkinDialog() override;

  platform::WindowHandle Handle() const { return handle_; }
  QWidget* Control(int id) const;
  template <typename T>
  T* ControlAs(int id) const {
    return dynamic_cast<T*>(Control(id));
  }

  // Shows the skinned notice box over this dialog and waits for it. While
  // it is open, a further notice replaces its caption and text and returns
  // 0 at once.
  int ShowNotice(std::u16string_view caption, std::u16string_view text);
  // Ends the open notice box, if any (its ShowNotice then returns).
  void CloseNotice();
  bool NoticeOpen() const { return openNotice_ != nullptr; }
  // The notices shown so far (for support traces and tests).
  int NoticeCount() const { return noticeCount_; }
  const std::u16string& LastNoticeCaption() const { return lastCaption_; }
  const std::u16string& LastNoticeText() const { return lastText_; }

 protected:
  // Registers the window handle; messages reach OnWindowMessage.
  void RegisterHandle();
  void UnregisterHandle();
  virtual std::intptr_t OnWindowMessage(std::uint32_t msg, platform::WParam w, platform::LParam l) = 0;

  // Records a control under its number (the widget is a child of the dialog).
  template <typename T>
  T* Add(int id, T* widget) {
    widget->setObjectName(QString::number(id));
    controls_[id] = widget;
    return widget;
  }
  // A push button that sends its number as a command when clicked.
  void RouteClicks(int id);

  // Dialog units to pixels for the template fonts ("宋体" 9 point: 1.5 pixels
  // a unit; "MS Shell Dlg" 8 point: 1.5 across, 1.625 down).
  static QRect DluRect(int x, int y, int w, int h, bool shellDlg8 = false);
  static QFont TemplateFont(bool shellDlg8 = false);
  // Centres over the owner window, or over the screen without one.
  void CentreOverOwner();
  // Sizes the dialog to the background picture's right and bottom edges
  // (position unchanged). A missing or empty background leaves the template's
  // size, so that the dialog stays visible and usable; false then, and the
  // caller leaves the window unshaped too (an all-key-colour shape would hide
  // it just the same).
  bool SizeToBackground(const CGXImage& background);
  // Typing limits that, like an edit control's, do not cut text set by code.
  static void LimitTyping(QLineEdit* edit, int maxChars);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  platform::WindowHandle handle_ = 0;
  std::map<int, QWidget*> controls_;
  int noticeCount_ = 0;
  CGXBoxDlg* openNotice_ = nullptr;  // the box ShowNotice runs, while it runs
  std::u16string lastCaption_;
  std::u16string lastText_;
  platform::WindowDrag drag_;
};

// The text of a UM_SHOW_MESSAGE parameter: a static wide string or null.
std::u16string_view MessageText(std::uintptr_t parameter);
