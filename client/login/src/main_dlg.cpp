#include "login/main_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include "common/text.h"
#include "core/gx_app.h"
#include "core/program_ini.h"
#include "core/app_stores.h"
#include "stores/stores.h"
#include "core/window_message_ids.h"
#include "login/bitmap_button.h"
#include "login/password_guard.h"
#include "login/regist_dlg.h"
#include "login/web_banner.h"
#include "login/window_shape.h"
#include "login_net.h"
#include "platform/window_messages.h"

namespace {

constexpr int kTemplateW = 337, kTemplateH = 216;

// White text on the skin for the dialog's statics and check boxes.
void StyleOnSkin(QWidget* w) {
  w->setAttribute(Qt::WA_TranslucentBackground, true);
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::ButtonText, Qt::white);
  w->setPalette(p);
}

// Control 1017: a plain push button of the template, drawn with the
// skin's pictures when the skin gives it some ("LOGIN_BUTTON3").
class CSkinnablePushButton : public CBitmapButton {
 public:
  using CBitmapButton::CBitmapButton;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (ImageCount() == 0)
      QPushButton::paintEvent(event);  // NOLINT(bugprone-parent-virtual-call): a plain button without pictures
    else
      CBitmapButton::paintEvent(event);
  }
};

bool StartsWithNoCase(const QString& entry, const QString& prefix) {
  return entry.startsWith(prefix, Qt::CaseInsensitive);
}

// The average colour of the skin's background over `place`: the colour our
// page takes when the banner's own cannot be loaded. White without a skin.
QRgb SkinColourUnder(const CGXImage& background, const QRect& place) {
  if (background.IsEmpty()) return 0xffffff;
  QImage canvas(place.right() + 1, place.bottom() + 1, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  background.Draw(canvas);
  quint64 r = 0, g = 0, b = 0, n = 0;
  for (int y = place.top(); y <= place.bottom(); ++y)
    for (int x = place.left(); x <= place.right(); ++x, ++n) {
      const QRgb p = canvas.pixel(x, y);
      r += quint64(qRed(p));
      g += quint64(qGreen(p));
      b += quint64(qBlue(p));
    }
  return n ? qRgb(int(r / n), int(g / n), int(b / n)) & 0xffffff : 0xffffff;
}

}  // namespace

CMainDlg::CMainDlg() : CSkinDialog(nullptr) { BuildControls(); }

CMainDlg::~CMainDlg() = default;

void CMainDlg::BuildControls() {
  setFont(TemplateFont());
  resize(DluRect(0, 0, kTemplateW, kTemplateH).size());
  account_ = Add(kAccount, new QComboBox(this));
  account_->setEditable(true);
  account_->setInsertPolicy(QComboBox::NoInsert);
  account_->setCompleter(nullptr);  // the box completes only when dropped
  account_->setGeometry(DluRect(100, 118, 110, 14));
  password_ = Add(kPassword, new QLineEdit(this));
  password_->setEchoMode(QLineEdit::Password);
  password_->setGeometry(DluRect(100, 138, 110, 13));
  button3_ = Add(kButton3, new CSkinnablePushButton(QStringLiteral("Button3"), this));
  button3_->setFlat(false);
  button3_->setGeometry(DluRect(240, 150, 12, 14));
  autoLogin_ = Add(kAutoLogin, new QCheckBox(this));
  autoLogin_->setGeometry(DluRect(100, 158, 10, 10));
  savePassword_ = Add(kSavePassword, new QCheckBox(this));
  savePassword_->setGeometry(DluRect(160, 158, 10, 10));
  StyleOnSkin(autoLogin_);
  StyleOnSkin(savePassword_);
  login_ = Add(kLogin, new CBitmapButton(QStringLiteral("登录"), this));
  login_->setGeometry(DluRect(230, 118, 50, 30));
  login_->setDefault(true);
  register_ = Add(kRegister, new CBitmapButton(QStringLiteral("注册"), this));
  register_->setGeometry(DluRect(230, 152, 50, 14));
  minimise_ = Add(kMinimise, new CBitmapButton(QStringLiteral("最小化"), this));
  minimise_->setGeometry(DluRect(290, 2, 20, 12));
  close_ = Add(kClose, new CBitmapButton(QStringLiteral("关闭"), this));
  close_->setGeometry(DluRect(312, 2, 20, 12));
  const struct {
    int id;
    const char16_t* text;
    bool enabled;
  } hidden[] = {
      {kPlatformAccount, u"平台帐号", false}, {kPasswordButton, u"密码", false}, {kSettings, u"系统设置", true}};
  for (const auto& h : hidden) {
    auto* b = Add(h.id, new QPushButton(QString::fromUtf16(h.text), this));
    b->setAutoDefault(false);
    b->setEnabled(h.enabled);
    b->hide();
  }
  for (int id : {kLogin, kClose, kRegister, kMinimise}) RouteClicks(id);
  // Automatic login needs the saved password: ticking it ticks "保存密码",
  // and unticking "保存密码" unticks it.
  connect(autoLogin_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) savePassword_->setChecked(true);
  });
  connect(savePassword_, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) autoLogin_->setChecked(false);
  });
  // Typing in the account box leaves no entry selected, as in a drop-down
  // combo box; picking an entry selects it again.
  connect(account_->lineEdit(), &QLineEdit::textEdited, this, [this] { typedSinceSelection_ = true; });
  connect(account_, &QComboBox::activated, this, [this] { typedSinceSelection_ = false; });
}

bool CMainDlg::Create(int showCommand) {
  RegisterHandle();
  if (!Handle()) return false;
  Opening();
  switch (showCommand) {
    case 0:  // hidden
      hide();
      break;
    case 2:
    case 6:
    case 7:  // minimised
      showMinimized();
      break;
    default:
      show();
  }
  return true;
}

void CMainDlg::Opening() {
  // 1-3: buttons are bound at construction; centre; idle; icon.
  CentreOverOwner();
  busy_ = 0;
  serverNumber_ = 1;
  setWindowIcon(QApplication::windowIcon());
  // 4-6: the skin.
  res_.Load(LoginArchivePath(), "Login.luac");
  res_.SetDC(this);
  res_.LoadImageElement("LOGIN_MAIN_BG", background_);
  res_.LoadImageElement("LOGIN_IMAGE", overlay_);
  res_.LoadButtonElement("LOGIN_MIN_BTN", *minimise_);
  res_.LoadButtonElement("LOGIN_CLOSE_BTN", *close_);
  res_.LoadButtonElement("LOGIN_LOGIN_BTN", *login_);
  res_.LoadButtonElement("LOGIN_REISTER_BTN", *register_);
  // A skin may also place and picture control 1017; without that element it
  // keeps the template's place and look.
  res_.LoadButtonElement("LOGIN_BUTTON3", *button3_);
  res_.PlaceControl("LOGIN_PASSWORD_WND", password_);
  res_.PlaceControl("LOGIN_USERNAME_WND", account_);
  res_.PlaceControl("LOGIN_SAVEPASSWORD", savePassword_);
  res_.PlaceControl("LOGIN_AUTOLOGIN", autoLogin_);
  // 7: typing limits.
  LimitTyping(account_->lineEdit(), 12);
  LimitTyping(password_, 20);
  // 8: title and version. The name is a pattern in which the first "%s"
  // stands for the version; nothing else in it is interpreted.
  version_ = ReadProgramIniText(u"game.ini", u"VERSION", u"version", 256);
  CGXApp::GetInstance().appVersion = version_;
  std::u16string title = ReadProgramIniText(u"local.ini", u"Name", u"Name", 256);
  if (auto at = title.find(u"%s"); at != std::u16string::npos) title.replace(at, 2, version_);
  setWindowTitle(QString::fromStdU16String(title));
  // 9: the background's size (the template's when there is no background).
  skinned_ = SizeToBackground(background_);
  CentreOverOwner();
  // 10: the web banner, fixed place and size.
  QString url = QString::fromStdU16String(ReadProgramIniText(u"local.ini", u"URL", u"Http", 200));
  const QRect bannerPlace(21, 45, 510, 127);
  QWidget* banner = Add(kWebBanner, CreateWebBanner(this, url, SkinColourUnder(background_, bannerPlace)));
  banner->setGeometry(bannerPlace);
  banner->show();
  // 11: keyboard handling is the dialog's own (Enter: default button,
  // Escape: close).
  OpeningWithStores();
  // 21: nothing to release.
}

bool CMainDlg::OpeningWithStores() {
  // 12: the stores; without an account store the opening ends here.
  LoadOptionsStore();
  if (!event_.LoadConfigStore(ConfigStorePath())) return false;
  // 13-14.
  event_.LoadServerList();
  listSelector_ = 0;
  CGXApp& app = CGXApp::GetInstance();
  QString accountName = QString::fromStdU16String(app.accountName);
  // 15: the history, and the entry the last account begins with (second to
  // last entry first, then the first).
  event_.FillAccountBox(account_);
  SelectAccount(account_->count() > 0 ? 0 : -1);
  if (!accountName.isEmpty() && account_->count() > 0) {
    int found = -1;
    for (int i = 1; i < account_->count() && found < 0; ++i)
      if (StartsWithNoCase(account_->itemText(i), accountName)) found = i;
    if (found < 0 && StartsWithNoCase(account_->itemText(0), accountName)) found = 0;
    if (found >= 0) SelectAccount(found);
  }
  // 16: the saved digest stands in the password box. Automatic login
  // implies a saved password (stores written before that rule may hold it
  // with "保存密码" off).
  if (event_.IsSavePassword() || event_.IsAutoLogin()) {
    savePassword_->setChecked(true);
    password_->setText(QString::fromStdU16String(app.passwordDigest));
  }
  // 17: shape and back buffer (the shape first: a translucent dialog's
  // buffer starts clear).
  if (skinned_) ShapeByKeyColour(this, {&background_, &overlay_});
  backBuffer_.Create(this, width(), height());
  // 18: automatic login; without a saved digest there is nothing to log
  // in with, and the dialog waits for the user.
  if (event_.IsAutoLogin()) {
    autoLogin_->setChecked(true);
    if (!app.passwordDigest.empty())
      platform::PostWindowMessage(Handle(), WM_COMMAND_MESSAGE, kLogin, 0);
    else
      common::GXTrace(u"login dialog: automatic login without a saved password, waiting for the user");
  }
  // 19-20.
  show();
  InstallPasswordGuard(password_);
  return true;
}

void CMainDlg::SelectAccount(int index) {
  account_->setCurrentIndex(index);
  typedSinceSelection_ = false;
}

int CMainDlg::AccountSelection() const { return typedSinceSelection_ ? -1 : account_->currentIndex(); }

std::u16string CMainDlg::AccountText() const {
  int selected = AccountSelection();
  QString text = selected >= 0 ? account_->itemText(selected) : account_->currentText();
  return text.left(12).toStdU16String();
}

void CMainDlg::paintEvent(QPaintEvent*) {
  if (!backBuffer_.IsValid()) return;  // no store, no back buffer: unskinned
  QImage& buffer = backBuffer_.Surface();
  background_.Draw(buffer, kKeyColour);
  overlay_.Draw(buffer, kKeyColour);
  QPainter p(this);
  p.drawImage(0, 0, buffer);
}

std::intptr_t CMainDlg::OnWindowMessage(std::uint32_t msg, platform::WParam w, platform::LParam l) {
  if (destroyed_) return 0;
  switch (msg) {
    case WM_COMMAND_MESSAGE:
      switch (int(w)) {
        case kLogin:
          OnLoginCommand();
          break;
        case kClose:
          OnCloseCommand();
          break;
        case kMinimise:
          showMinimized();
          break;
        case kRegister:
          loginnet::ConnectRegistration();
          break;
      }
      return 0;
    case UM_LOGIN_STATE:
      OnLoginState(int(w), int(l));
      return 0;
    case UM_QUERY_LOGIN_BUSY:
      if (auto* out = reinterpret_cast<std::int32_t*>(w)) *out = busy_;
      return 0;
    case UM_SHOW_MESSAGE:
      ShowNotice(MessageText(w), MessageText(std::uintptr_t(l)));
      return 0;
    case UM_LOGIN_DONE:
      OnLoginDone();
      return 0;
    case UM_REG_CONNECTED:
      OnRegConnected();
      return 0;
    case UM_REG_ACCOUNT_READY:
      OnRegAccountReady();
      return 0;
    default:
      return 0;
  }
}

void CMainDlg::OnLoginCommand() {
  if (busy_ == 1) {
    event_.CancelLogin();
    return;
  }
  QString account = account_->currentText().left(12);
  QString password = password_->text().left(20);
  if (account.size() < 4 || password.size() < 4) {
    platform::PostWindowMessage(Handle(), UM_SHOW_MESSAGE, reinterpret_cast<platform::WParam>(u"登陆失败！"),
                                reinterpret_cast<platform::LParam>(u"用户名或密码错误！"));
    return;
  }
  CGXApp& app = CGXApp::GetInstance();
  event_.SetServer(u"DX" + ToWide(std::to_string(serverNumber_)), serverNumber_);
  app.SetLoginAccount(AccountText(), listSelector_);
  app.SetLoginPassword(password_->text().left(32).toStdU16String());
  event_.SetSavePassword(savePassword_->isChecked() ? 1 : 0);
  event_.SetAutoLogin(autoLogin_->isChecked() ? 1 : 0);
  event_.SaveConfigStore();
  event_.ConnectLogin();
}

void CMainDlg::OnLoginState(int busy, int code) {
  busy_ = busy;
  int selected = AccountSelection();
  if (code == 4) {
    if (selected < 0) {
      account_->setEditText(QString());
    } else {
      QString text = account_->itemText(selected);
      event_.RemoveAccount(text.left(12).toStdU16String(), event_.History0());
      account_->removeItem(selected);
      // No entry is selected after the removal; the text stays as it was.
      account_->setEditText(text);
      typedSinceSelection_ = true;
    }
  }
  bool enable = busy == 0;
  for (int id : {kAccount, kPassword, kAutoLogin, kSavePassword, kPlatformAccount, kLogin})
    if (QWidget* c = Control(id)) c->setEnabled(enable);
}

void CMainDlg::OnLoginDone() {
  int selected = AccountSelection();
  QString account = selected >= 0 ? account_->itemText(selected) : account_->currentText().left(12);
  if (selected < 0) {
    bool listed = false;
    for (int i = 0; i < account_->count() && !listed; ++i) listed = StartsWithNoCase(account_->itemText(i), account);
    if (!listed) {
      account_->insertItem(0, account);
      account_->setEditText(account);
    }
  }
  event_.TakeHistory(account_, event_.History0());
  event_.SaveConfigStore();
  CGXApp::GetInstance().loginOk = 1;
  event_.CloseLogin();
  EndDialog(0);
}

void CMainDlg::OnCloseCommand() {
  CGXApp::GetInstance().loginOk = 0;
  EndDialog(2);
}

void CMainDlg::EndDialog(int exitCode) {
  if (destroyed_) return;
  destroyed_ = true;
  // The registration dialog and the boxes run in loops inside this dialog's:
  // they end with it, so the login loop ends at once (and the hall opens).
  if (regDialog_) regDialog_->CloseWithOwner();
  CloseNotice();
  UnregisterHandle();
  hide();
  platform::PostQuitMessage(exitCode);
}

void CMainDlg::reject() { OnCloseCommand(); }

void CMainDlg::closeEvent(QCloseEvent* event) {
  // A close from the window system acts as the close button.
  OnCloseCommand();
  event->accept();
}

void CMainDlg::OnRegConnected() {
  if (regDialog_ || destroyed_) return;  // one registration dialog at a time
  QWidget* owner = QApplication::activeWindow();
  CRegistDlg dialog;
  regDialog_ = &dialog;
  dialog.DoModal(owner ? owner : this);
  regDialog_ = nullptr;
}

void CMainDlg::OnRegAccountReady() {
  CGXApp& app = CGXApp::GetInstance();
  account_->insertItem(0, QString::fromStdU16String(app.regAccountName));
  SelectAccount(0);
  password_->setText(QString::fromStdU16String(app.regPassword));
  platform::PostWindowMessage(app.registrationDialogWindow, UM_REG_CLOSE, 0, 0);
}

void InstallLoginServices(core::ClientServices& services) {
  services.makeLoginDialog = [] { return std::unique_ptr<core::ILoginDialog>(new CMainDlg()); };
}
