/*
 * Shows the frameless update window and connects it to a CUpdatePass, which does the updating and
 * has this dialog as its host. Setup loads the pictures, places the buttons and the web area,
 * prepares the pass and queues its start for the event loop. From then on a timer polls the pass,
 * and paintEvent reads its state afresh for each repaint. Escape, the menu's close entry and a
 * window close ask the pass to cancel, while the close button ends the dialog directly.
 */
#include "update/update_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "update/bitmap_button.h"
#include "update/install_dir.h"
#include "update/release_check.h"
#include "update/web_control.h"

namespace update {
namespace {

// QRect::right() is the last pixel inside, 524 here, so a status line starting at 40 gets 484
// pixels when no file is shown.
const QRect kProgressBand(0, 205, 525, 45);  // (0, 205) to (525, 250)
constexpr int kTextLine = 205;

QString FromAnsi(const std::string& text) { return QString::fromStdString(platform::AnsiToUtf8(text)); }

// A missing or unreadable picture gives a null image, not an error; paintEvent tests for that
// before drawing.
QImage LoadBmp(const char* relativePath) {
  // Relative to the working directory, which is the install folder.
  return QImage(QString::fromStdString(platform::NativePathAnsi(relativePath).string()), "BMP");
}

// The families are tried in order. The size is in pixels, not points, to suit the 13-pixel text
// row in paintEvent whatever the screen's resolution.
QFont TextFont() {
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(13);
  font.setWeight(QFont::Normal);
  return font;
}

// Dialog 1008.
class CAboutDlg : public QDialog {
 public:
  // The texts are constants because ShowAboutBox also logs them when it runs unattended and builds
  // no dialog.
  static constexpr const char* kCaption = "关于 游戏平台-更新";
  static constexpr const char* kProduct = "游戏平台更新程序 1.0 版";
  static constexpr const char* kRights = "版权所有 (C) 游戏平台";

  explicit CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(UpdateIcon());
    auto* icon = new QLabel;
    icon->setPixmap(UpdateIcon().pixmap(32, 32));
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QString::fromUtf8(kProduct)));
    texts->addWidget(new QLabel(QString::fromUtf8(kRights)));
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Installing the top layout makes the dialog the parent of the labels and buttons created
    // without one, so they are deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
  }
};

}  // namespace

CUpdateDlg::CUpdateDlg(const WebpullApi* webpull, std::string& pendingReplacement, const UpdateArgs& args,
                       int pollPeriodMs)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint), pollPeriodMs_(pollPeriodMs) {
  // Must exist before OnInitDialog, which already calls it. The string belongs to the caller:
  // InitInstance reads it after this dialog is gone.
  pass_ = std::make_unique<CUpdatePass>(static_cast<PassHost&>(*this), webpull, pendingReplacement);
  connect(&progressTimer_, &QTimer::timeout, this, [this] { pass_->PollProgress(); });
  // The whole window is painted by paintEvent: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  OnInitDialog(args);
  // The filter sits on the application because a key press goes to the focused child first, and
  // the dialog itself might not see it.
  qApp->installEventFilter(this);
}

CUpdateDlg::~CUpdateDlg() {
  // Detached first, so that no key press can reach eventFilter, and through it pass_, while the
  // members are being destroyed.
  qApp->removeEventFilter(this);
  progressTimer_.stop();
}

void CUpdateDlg::OnInitDialog(const UpdateArgs& args) {
  background_ = LoadBmp("res\\Image\\img_updatebk.bmp");
  bar_ = LoadBmp("res\\Image\\Loading.bmp");

  minButton_ = new CBitmapButton(this);
  minButton_->setObjectName(QStringLiteral("control%1").arg(IDC_MIN_BUTTON));
  minButton_->setText(QStringLiteral("Min"));
  minButton_->LoadBitmaps(MinimizeButtonBitmaps());
  minButton_->setGeometry(462, 4, 38, 20);
  connect(minButton_, &QAbstractButton::clicked, this, [this] { showMinimized(); });
  closeButton_ = new CBitmapButton(this);
  closeButton_->setObjectName(QStringLiteral("control%1").arg(IDC_CLOSE_BUTTON));
  closeButton_->setText(QStringLiteral("Close"));
  closeButton_->LoadBitmaps(CloseButtonBitmaps());
  closeButton_->setGeometry(499, 4, 46, 20);
  // Leaves at once with the OK result: no question, no page, no client.
  connect(closeButton_, &QAbstractButton::clicked, this, [this] { QDialog::done(QDialog::Accepted); });

  const QRect webArea(21, 47, 510, 127);
  // The colours are taken from the part of the background that the page covers, so background_ has
  // to be loaded by now. If it is null, PageColoursOf returns its defaults.
  web_ = new CWebad(this, webArea, IDC_WEB, PageColoursOf(background_, webArea));
  // The window is not shown yet, so this only stores the address; CWebad makes its browser or own
  // page after its first show event.
  web_->Navigate(ReadInstallIni("local.ini", "URL", "Http"));

  setWindowIcon(UpdateIcon());
  setWindowTitle(QStringLiteral("游戏平台-更新"));
  setFixedSize(550, 286);
  // The size is fixed before this, since rect() is used for centring. With 1920 by 1040 available,
  // (959, 519) minus (274, 142) puts the window at (685, 377).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  pass_->SetArguments(args.mode, args.gameName);
  pass_->ResetRunState();
  pass_->ReadServer();
  pass_->EnablePatches();
  // This ends the preparation of the pass. The queued start below is bound to this dialog: if
  // InitInstance skips exec() after a stop request, the call is dropped with the dialog and no
  // pass starts.
  UseReleaseCheck(*pass_);
  // Command 32776: the pass starts once the window runs.
  QMetaObject::invokeMethod(
      this, [this] { pass_->StartPass(); }, Qt::QueuedConnection);
}

QMenu* CUpdateDlg::CreateWindowMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->addAction(QStringLiteral("最小化"), this, [this] { showMinimized(); });
  menu->addAction(QStringLiteral("关闭"), this, [this] { close(); });
  menu->addSeparator();
  QAction* about = menu->addAction(QStringLiteral("连接服务器"), this, [this] { ShowAboutBox(); });
  about->setData(ID_SYS_ABOUT);
  return menu;
}

void CUpdateDlg::ShowAboutBox() {
  // Nobody could close a modal box in an unattended run, so its text goes to the log and the call
  // returns.
  if (platform::IsUnattended()) {
    platform::LogUnattendedBox(platform::Utf8ToWide(CAboutDlg::kCaption),
                               platform::Utf8ToWide(std::string(CAboutDlg::kProduct) + " / " + CAboutDlg::kRights));
    return;
  }
  CAboutDlg about(this);
  about.exec();
}

// Replaces QDialog's own ending: the pass decides what a cancel does, and the window does not
// close from here by itself.
void CUpdateDlg::reject() { pass_->OnCancel(); }

// Empty so that a call to accept(), which in QDialog ends the window with OK, leaves it open.
void CUpdateDlg::accept() {}

void CUpdateDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // WA_OpaquePaintEvent promises that every pixel is painted here. This fill keeps the promise
  // when the background is null, as after ReleasePictures.
  p.fillRect(rect(), palette().window());
  if (!background_.isNull()) p.drawImage(0, 0, background_);
  p.setFont(TextFont());
  p.setPen(Qt::black);
  auto text = [&p](int x, const QString& value, int width = 220) {
    p.drawText(QRect(x, kTextLine, width, 13), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, value);
  };
  const std::string& file = pass_->CurrentFile();
  // Without a file to show (a failed pass says why and when it tries again),
  // the status line has the width of the band.
  text(40, FromAnsi(pass_->StatusText()), file.empty() ? kProgressBand.right() - 40 : 220);
  // Several downloads run at once: the band shows the pass as a whole once
  // its files are known, the current download before.
  const PassProgress whole = pass_->Progress();
  const std::string files = FilesText(whole);
  if (!EqualsNoCase(file, "ver.lua") && !EqualsNoCase(file, "verser.ini")) {
    text(120, FromAnsi(files.empty() || file.empty() ? file : file + " (" + files + ")"));
  }
  // Until the first byte of the pass has arrived, the band shows the current download, even if the
  // files to fetch are already known.
  const bool passWide = whole.filesToFetch > 0 && whole.bytesDone > 0;
  const ProgressBand band = passWide ? MakeProgressBand(whole.bytesDone, whole.bytesKnown, RateInKilobytes(whole.rate))
                                     : MakeProgressBand(pass_->HaveBytes(), pass_->TotalBytes(), pass_->RateText());
  // The status and file texts are drawn by now; only the figures and the bar are left out.
  if (!band.visible) return;
  text(350, QString::fromStdString(band.sizeText));
  text(400, QString::fromStdString(band.percentText));
  const std::string left = passWide ? TimeLeftText(whole) : std::string();
  text(450, FromAnsi(left.empty() ? band.rateText : band.rateText + " " + left), 100);
  // The picture is stretched to barWidth, not clipped, and keeps its own height.
  if (!bar_.isNull() && band.barWidth > 0) p.drawImage(QRect(25, 225, band.barWidth, bar_.height()), bar_);
}

// Any point of the background drags the window, as its caption would.
void CUpdateDlg::mousePressEvent(QMouseEvent* event) {
  if (!drag_.Press(this, event)) return QDialog::mousePressEvent(event);
  event->accept();
}

void CUpdateDlg::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_.Move(this, event)) return QDialog::mouseMoveEvent(event);
  event->accept();
}

void CUpdateDlg::mouseReleaseEvent(QMouseEvent* event) {
  drag_.Release(event);
  QDialog::mouseReleaseEvent(event);
}

void CUpdateDlg::closeEvent(QCloseEvent* event) {
  // The close is accepted only if OnCancel reports an end; otherwise the event is refused and the
  // window stays.
  const bool ended = pass_->OnCancel();
  ReleasePictures();
  event->setAccepted(ended);
}

void CUpdateDlg::contextMenuEvent(QContextMenuEvent* event) {
  // The menu is a child of the window, so without this owner each right click would leave one more
  // menu behind until the window goes.
  std::unique_ptr<QMenu> menu(CreateWindowMenu(this));
  menu->exec(event->globalPos());
}

// Escape is seen wherever the focus is in this window (the web page too),
// as a filter ahead of every control would see it.
bool CUpdateDlg::eventFilter(QObject* watched, QEvent* event) {
  // Comparing window() leaves Escape in the about box or a message box to that box. Returning true
  // stops QDialog from handling the same key and calling reject() a second time.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
    pass_->SetEscPressed();
    reject();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CUpdateDlg::ReleasePictures() {
  background_ = QImage();
  bar_ = QImage();
  update();
}

// With pushed completion the slower of the two periods is used, so a poll period already longer
// than kRedrawPeriodMs stays as it is.
void CUpdateDlg::StartProgressTimer() {
  // The library's notice ends a download at once; the timer then only redraws.
  progressTimer_.start(pass_->CompletionIsPushed() ? std::max(pollPeriodMs_, kRedrawPeriodMs) : pollPeriodMs_);
}

void CUpdateDlg::StopProgressTimer() { progressTimer_.stop(); }

void CUpdateDlg::InvalidateProgressBand() { update(kProgressBand); }

// Queued, so the caller finishes its own work before the cancel runs and possibly ends the dialog.
void CUpdateDlg::PostCancel() {
  QMetaObject::invokeMethod(
      this, [this] { reject(); }, Qt::QueuedConnection);
}

// Calls done() directly: going through reject() would start another cancel. Any result except
// kDialogOk becomes Rejected.
void CUpdateDlg::EndDialog(int result) { QDialog::done(result == kDialogOk ? QDialog::Accepted : QDialog::Rejected); }

bool CUpdateDlg::ConfirmCancel() {
  return platform::ShowMessageBox(pass_->ErrorWindow(), u"是否取消更新?", u"用户取消", platform::MB_YESNO_BUTTONS) ==
         platform::ID_YES;
}

}  // namespace update
