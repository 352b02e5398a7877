#include "login/skin_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QValidator>
#include "login/box_dlg.h"
#include "login/gx_image.h"

namespace {

// Refuses typing that would make the text longer than the limit; text that
// code put in stays as it is (it may be longer, and can still be shortened).
class TypingLimit : public QValidator {
 public:
  TypingLimit(QLineEdit* edit, int maxChars) : QValidator(edit), max_(maxChars), length_(int(edit->text().size())) {
    // Every change that took place, typed or set, is the length to compare with.
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { length_ = int(t.size()); });
  }
  State validate(QString& input, int&) const override {
    return input.size() <= max_ || input.size() <= length_ ? Acceptable : Invalid;
  }

 private:
  int max_;
  int length_;
};

}  // namespace

CSkinDialog::CSkinDialog(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_DeleteOnClose, false);
}

CSkinDialog::~CSkinDialog() { UnregisterHandle(); }

void CSkinDialog::RegisterHandle() {
  if (handle_) return;
  handle_ = platform::RegisterWindow(
      [this](std::uint32_t msg, platform::WParam w, platform::LParam l) { return OnWindowMessage(msg, w, l); });
}

void CSkinDialog::UnregisterHandle() {
  if (!handle_) return;
  platform::UnregisterWindow(handle_);
  handle_ = 0;
}

QWidget* CSkinDialog::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void CSkinDialog::RouteClicks(int id) {
  auto* button = dynamic_cast<QAbstractButton*>(Control(id));
  if (!button) return;
  QObject::connect(button, &QAbstractButton::clicked, this,
                   [this, id] { OnWindowMessage(WM_COMMAND_MESSAGE, platform::WParam(id), 0); });
}

int CSkinDialog::ShowNotice(std::u16string_view caption, std::u16string_view text) {
  ++noticeCount_;
  lastCaption_.assign(caption);
  lastText_.assign(text);
  if (openNotice_) {
    // One box at a time: a notice that comes while the box is open (the
    // box's loop delivers the dialog's messages) replaces its text rather
    // than opening a box inside it, so a stream of replies cannot stack
    // windows. The user sees the latest one.
    openNotice_->SetNotice(caption, text);
    return 0;
  }
  CGXBoxDlg box(caption, text);
  openNotice_ = &box;
  struct Forget {
    CGXBoxDlg*& open;
    ~Forget() { open = nullptr; }
  } forget{openNotice_};
  return box.DoModal(this);
}

void CSkinDialog::CloseNotice() {
  if (openNotice_) openNotice_->done(CGXBoxDlg::kClose);
}

QRect CSkinDialog::DluRect(int x, int y, int w, int h, bool shellDlg8) {
  auto px = [](int units) { return units * 3 / 2; };
  auto py = [shellDlg8](int units) { return shellDlg8 ? units * 13 / 8 : units * 3 / 2; };
  return QRect(px(x), py(y), px(w), py(h));
}

QFont CSkinDialog::TemplateFont(bool shellDlg8) {
  QFont font;
  font.setFamilies(shellDlg8 ? QStringList{"MS Shell Dlg", "DejaVu Sans", "WenQuanYi Micro Hei"}
                             : QStringList{"SimSun", "宋体", "WenQuanYi Micro Hei"});
  font.setPixelSize(shellDlg8 ? 11 : 12);
  return font;
}

void CSkinDialog::CentreOverOwner() {
  QRect area;
  if (QWidget* owner = parentWidget(); owner && owner->isVisible())
    area = owner->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isEmpty()) return;
  move(area.center() - QPoint(width() / 2, height() / 2));
}

bool CSkinDialog::SizeToBackground(const CGXImage& background) {
  const EdgeRect& r = background.GetRect();
  if (background.IsEmpty() || r.right <= 0 || r.bottom <= 0) return false;
  resize(r.right, r.bottom);
  return true;
}

void CSkinDialog::LimitTyping(QLineEdit* edit, int maxChars) {
  if (edit) edit->setValidator(new TypingLimit(edit, maxChars));
}

void CSkinDialog::mousePressEvent(QMouseEvent* event) {
  // Only presses on the dialog's own surface reach here; children take theirs.
  if (drag_.Press(this, event)) return event->accept();
  QDialog::mousePressEvent(event);
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event) {
  if (drag_.Move(this, event)) return event->accept();
  QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event) {
  drag_.Release(event);
  QDialog::mouseReleaseEvent(event);
}

std::u16string_view MessageText(std::uintptr_t parameter) {
  const auto* text = reinterpret_cast<const char16_t*>(parameter);
  return text ? std::u16string_view(text) : std::u16string_view();
}
