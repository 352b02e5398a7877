// The skinned message box (template 205): one line of text, OK and cancel.
// Results: 1 OK, 1010 cancel, 2 Escape or the hidden close button. In
// unattended runs it writes "message box: CAPTION | TEXT" to standard error
// and answers 1 at once.
#pragma once
#include <string>
#include <string_view>
#include "login/gx_image.h"
#include "login/skin_dialog.h"

class CBitmapButton;
class QLabel;

class CGXBoxDlg : public CSkinDialog {
 public:
  static constexpr int kOk = 1, kCancel = 1010, kClose = 2;

  CGXBoxDlg(std::u16string_view caption, std::u16string_view text);
  ~CGXBoxDlg() override;

  // Builds the window over `owner` (opening steps 1 to 6) without running it.
  void Open(QWidget* owner);
  // Opens and runs the box modally over `owner`; returns the result. While
  // it runs, "notice open: CAPTION | TEXT" and then "notice closed: ..." go
  // to the debug output. In a run that is stopping it does not open and
  // returns kClose.
  int DoModal(QWidget* owner);
  // Shows another notice in the box (an open box keeps its place).
  void SetNotice(std::u16string_view caption, std::u16string_view text);

  const std::u16string& Caption() const { return caption_; }
  const std::u16string& Text() const { return text_; }
  CBitmapButton* OkButton() const { return ok_; }
  CBitmapButton* CancelButton() const { return cancel_; }
  const CGXImage& Background() const { return background_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void reject() override;
  // The box has no window handle of its own; nothing is posted to it.
  std::intptr_t OnWindowMessage(std::uint32_t, platform::WParam, platform::LParam) override { return 0; }

 private:
  void BuildControls();

  std::u16string caption_;
  std::u16string text_;
  CBitmapButton* ok_ = nullptr;
  CBitmapButton* cancel_ = nullptr;
  QWidget* close_ = nullptr;
  QLabel* captionLine_ = nullptr;
  QLabel* message_ = nullptr;
  CGXImage background_;
  bool opened_ = false;
};
