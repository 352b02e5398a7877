/*
 * Shows a skinned message box with a caption, a centred text and two visible buttons. The
 * constructor places the controls by the template; the skin is read later, in Open, which DoModal
 * calls before it enters the modal loop. Both texts live in members as well as in the labels, so
 * SetNotice can change them before the box opens or while it is up. DoModal returns the id passed
 * to done, or a fixed id when no loop is run.
 */
#include "login/box_dlg.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include "login/bitmap_button.h"
#include "login/login_res.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/termination.h"

namespace {

// Template 205 in dialog units ("MS Shell Dlg" 8 point).
constexpr int kTemplateW = 177, kTemplateH = 97;
const QColor kStaticTextColour(200, 62, 0);

}  // namespace

CGXBoxDlg::CGXBoxDlg(std::u16string_view caption, std::u16string_view text) : caption_(caption), text_(text) {
  BuildControls();
}

CGXBoxDlg::~CGXBoxDlg() = default;

void CGXBoxDlg::BuildControls() {
  setFont(TemplateFont(true));
  resize(DluRect(0, 0, kTemplateW, kTemplateH, true).size());
  ok_ = Add(kOk, new CBitmapButton(QStringLiteral("确定"), this));
  ok_->setGeometry(DluRect(30, 74, 50, 14, true));
  ok_->setDefault(true);
  cancel_ = Add(kCancel, new CBitmapButton(QStringLiteral("取消"), this));
  cancel_->setGeometry(DluRect(97, 74, 50, 14, true));
  auto* close = Add(kClose, new QPushButton(QStringLiteral("关闭"), this));
  close->setGeometry(DluRect(150, 4, 22, 12, true));
  // Hidden, but its id stays in use: reject ends the box with kClose too.
  close->hide();
  close_ = close;
  // The caption line shows the caption the box was made with.
  captionLine_ = Add(1012, new QLabel(QString::fromStdU16String(caption_), this));
  captionLine_->setGeometry(DluRect(3, 1, 120, 10, true));
  message_ = Add(1011, new QLabel(this));
  message_->setGeometry(DluRect(5, 28, 167, 36, true));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(false);
  for (QLabel* label : {captionLine_, message_}) {
    label->setAttribute(Qt::WA_TranslucentBackground, true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, kStaticTextColour);
    label->setPalette(p);
  }
  connect(ok_, &QPushButton::clicked, this, [this] { done(kOk); });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(kCancel); });
  connect(close, &QPushButton::clicked, this, [this] { done(kClose); });
}

// Works once. A second call returns at the top, so a later owner is ignored and the skin is not
// read again.
void CGXBoxDlg::Open(QWidget* owner) {
  if (opened_) return;
  opened_ = true;
  if (owner) {
    // Owned: the box stays above its owner and a second box stacks above it.
    setParent(owner, windowFlags());
  }
  {
    CGXLoginRes res;  // held for the opening only
    res.Load(LoginArchivePath(), "msgRes.luac");
    // Must precede LoadImageElement, which hands this device to the image as the one to match.
    res.SetDC(this);
    res.LoadImageElement("BOX_BK_IMG", background_);
    res.LoadButtonElement("BOX_0K_BTN", *ok_);
    res.LoadButtonElement("BOX_CANCEL_BTN", *cancel_);
  }
  SizeToBackground(background_);
  CentreOverOwner();
  // In pixels, unlike the dialog units of the template placement above.
  captionLine_->move(3, 1);
  // The text is centred in the box: the line keeps the template's margin on
  // both sides of the box as sized by its background.
  const QRect line = message_->geometry();
  // With a left margin of 10 a box 300 wide gets a line of 280. A box no wider than both margins
  // would leave no width, so the line keeps its template size.
  if (width() > 2 * line.left())
    message_->setGeometry(line.left(), line.top(), width() - 2 * line.left(), line.height());
  message_->setText(QString::fromStdU16String(text_));
  CentreOverOwner();
}

int CGXBoxDlg::DoModal(QWidget* owner) {
  if (platform::ModalDialogsRefused()) return kClose;  // the run is stopping
  Open(owner);
  // Tested after Open, so an unattended run still loads the skin and lays out the box; only the
  // wait for a user is skipped.
  if (platform::IsUnattended()) {
    platform::LogUnattendedBox(caption_, text_);
    return kOk;
  }
  platform::WriteDebugLine(u"notice open: " + caption_ + u" | " + text_);
  int result = exec();
  // Reads the members again: after a SetNotice during exec this line carries the replaced text.
  platform::WriteDebugLine(u"notice closed: " + caption_ + u" | " + text_);
  return result;
}

void CGXBoxDlg::SetNotice(std::u16string_view caption, std::u16string_view text) {
  caption_.assign(caption);
  text_.assign(text);
  captionLine_->setText(QString::fromStdU16String(caption_));
  message_->setText(QString::fromStdU16String(text_));
  if (isVisible()) platform::WriteDebugLine(u"notice replaced: " + caption_ + u" | " + text_);
}

void CGXBoxDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  background_.Draw(p, kKeyColour);
}

// Escape arrives here; without the override exec would return QDialog's own rejected code instead
// of kClose.
void CGXBoxDlg::reject() { done(kClose); }
