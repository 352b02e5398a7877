/*
 * Runs the account registration dialog from layout to sending the request. The constructor builds
 * the controls; Open then skins them, fills the lists and registers the window handle, after which
 * clicks, notices and registration results all pass through OnWindowMessage. OnGetCode stores a
 * code in expectedCode_, OnRegister compares the typed one with it, and OnRegResult clears it, so
 * each result calls for a new code. Every way of closing leads to End, which acts once.
 */
#include "login/regist_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <functional>
#include "common/md5.h"
#include "common/text.h"
#include "core/gx_app.h"
#include "core/program_ini.h"
#include "core/window_message_ids.h"
#include "login/bitmap_button.h"
#include "login/window_shape.h"
#include "login_net.h"
#include "spritekern/random.h"

namespace {

constexpr int kTemplateW = 333, kTemplateH = 238;

// A drop-down list that reports every notification a list sends its dialog
// (focus, opening, closing, a choice); the fills themselves stay quiet.
class NotifyingCombo : public QComboBox {
 public:
  explicit NotifyingCombo(QWidget* parent) : QComboBox(parent) {
    // activated fires for a user's choice, even of the item already selected, but not when code
    // changes the index.
    connect(this, &QComboBox::activated, this, [this] { Notify(); });
  }
  std::function<void()> onNotify;
  void showPopup() override {
    // Runs before the base class opens the list, so the callback can refill it and the popup shows
    // the new items.
    Notify();
    open_ = true;
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    // Hiding the window hides the list too; only a list that was open closes.
    if (!open_) return;
    // Cleared before Notify, so a hidePopup call made from the callback returns early instead of
    // reporting a second closing.
    open_ = false;
    Notify();
  }

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QComboBox::focusInEvent(e);
    Notify();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QComboBox::focusOutEvent(e);
    Notify();
  }

 private:
  void Notify() {
    // A QSignalBlocker on the list therefore silences this callback as well as the Qt signals.
    if (onNotify && !signalsBlocked()) onNotify();
  }
  bool open_ = false;
};

// Plain ranges instead of QChar's letter tests, which would also let through Chinese characters
// and full-width digits.
bool IsAsciiAlnum(QChar c) {
  char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// True for an empty string: an empty referrer passes, while an empty account is stopped by the
// length check that follows.
bool AllAsciiAlnum(const QString& s) {
  for (QChar c : s)
    if (!IsAsciiAlnum(c)) return false;
  return true;
}

}  // namespace

CRegistDlg::CRegistDlg() : CSkinDialog(nullptr), regions_(nullptr, nullptr, nullptr, lists_) { BuildControls(); }

CRegistDlg::~CRegistDlg() {
  // The lists must not reach the region fills while the window goes away.
  for (QComboBox* list : {province_, city_})
    if (auto* c = dynamic_cast<NotifyingCombo*>(list)) c->onNotify = nullptr;
  CGXApp& app = CGXApp::GetInstance();
  if (app.registrationDialogWindow == Handle()) app.registrationDialogWindow = 0;
}

void CRegistDlg::BuildControls() {
  setFont(TemplateFont());
  // Template units become pixels at 3/2, rounded down: 333 by 238 gives 499 by 357. Open replaces
  // this size when the skin has a background.
  resize(DluRect(0, 0, kTemplateW, kTemplateH).size());
  auto combo = [this](int id, int y) {
    auto* c = Add(id, new NotifyingCombo(this));
    c->setGeometry(DluRect(80, y, 90, 14));
    return c;
  };
  province_ = combo(kProvince, 40);
  city_ = combo(kCity, 58);
  county_ = combo(kCounty, 76);
  const struct {
    int id;
    int y;
    int limit;
    bool password;
  } edits[] = {{kAccount, 94, 12, false},   {kPassword1, 112, 20, true}, {kPassword2, 130, 20, true},
               {kNickname, 148, 12, false}, {kReferrer, 184, 12, false}, {kCode, 202, 4, false}};
  for (const auto& e : edits) {
    auto* edit = Add(e.id, new QLineEdit(this));
    edit->setGeometry(DluRect(80, e.y, 90, 13));
    if (e.password) edit->setEchoMode(QLineEdit::Password);
  }
  sex_ = combo(kSex, 166);
  getCode_ = Add(kGetCode, new CBitmapButton(QStringLiteral("获得验证码"), this));
  getCode_->setGeometry(DluRect(175, 202, 50, 14));
  terms_ = Add(kTerms, new QCheckBox(QStringLiteral("确认条款"), this));
  terms_->setGeometry(DluRect(80, 220, 60, 10));
  terms_->setAttribute(Qt::WA_TranslucentBackground, true);
  register_ = Add(kRegister, new CBitmapButton(QStringLiteral("确定注册"), this));
  register_->setGeometry(DluRect(180, 218, 50, 14));
  register_->setDefault(true);
  reset_ = Add(kReset, new CBitmapButton(QStringLiteral("重置信息"), this));
  reset_->setGeometry(DluRect(235, 218, 50, 14));
  close_ = Add(kClose, new CBitmapButton(QStringLiteral("关闭"), this));
  close_->setGeometry(DluRect(310, 2, 20, 12));
  // RouteClicks looks the button up by id, so it must follow the Add calls; a click then arrives
  // in OnWindowMessage as a command carrying that id.
  for (int id : {kRegister, kClose, kReset, kGetCode}) RouteClicks(id);
  regions_.SetLists(province_, city_, county_);
  // A province notification refills the cities and a city notification the counties; the county
  // list has no callback.
  dynamic_cast<NotifyingCombo*>(province_)->onNotify = [this] { regions_.FillCities(); };
  dynamic_cast<NotifyingCombo*>(city_)->onNotify = [this] { regions_.FillCounties(); };
}

void CRegistDlg::Open(QWidget* owner) {
  if (opened_) return;
  opened_ = true;
  // The flags are passed again because setParent without them would turn the dialog into a plain
  // child widget inside the owner.
  if (owner) setParent(owner, windowFlags());
  // 1-2.
  CentreOverOwner();
  res_.Load(LoginArchivePath(), "reg.luac");
  res_.SetDC(this);
  // 3.
  res_.LoadImageElement("REG_IMG_BK", background_);
  res_.LoadButtonElement("REG_OK_BTN", *register_);
  res_.LoadButtonElement("REG_CLOSE_BTN", *close_);
  res_.LoadButtonElement("REG_CLEAR_BTN", *reset_);
  res_.LoadButtonElement("REG_CHECK_BTN", *getCode_);
  const struct {
    const char* element;
    int id;
  } placements[] = {{"REG_SUREINFO_CHECK", kTerms},  {"REG_CHECK_WND", kCode},
                    {"REG_REC_WND", kReferrer},      {"REG_SEX", kSex},
                    {"REG_NICKNAME_WND", kNickname}, {"REG_PASSWD2_WND", kPassword2},
                    {"REG_PASSWD1_WND", kPassword1}, {"REG_USERNAME_WND", kAccount},
                    {"REG_COUN_WND", kCounty},       {"REG_CITY_WND", kCity},
                    {"REG_PRO_WND", kProvince}};
  for (const auto& p : placements) res_.PlaceControl(p.element, Control(p.id));
  // 4: typing limits; the terms box starts ticked.
  for (int id : {kAccount, kNickname, kReferrer}) LimitTyping(ControlAs<QLineEdit>(id), 12);
  for (int id : {kPassword1, kPassword2}) LimitTyping(ControlAs<QLineEdit>(id), 20);
  auto* code = ControlAs<QLineEdit>(kCode);
  code->setMaxLength(4);
  // A line edit holds one validator. The digit pattern takes that place here, so the length is
  // limited by setMaxLength and not by LimitTyping.
  code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), code));
  terms_->setChecked(true);
  // 5-6.
  regions_.FillProvinces();
  {
    QSignalBlocker block(sex_);
    sex_->addItem(QStringLiteral("男"));
    sex_->addItem(QStringLiteral("女"));
    sex_->setCurrentIndex(0);
  }
  // 7: the background's size (the template's when there is none).
  bool skinned = SizeToBackground(background_);
  // Centred a second time because the position depends on the size, which the background may just
  // have changed.
  CentreOverOwner();
  // 8.
  if (skinned) ShapeByKeyColour(this, {&background_});
  // 9.
  RegisterHandle();
  // Must follow RegisterHandle, which creates the handle. It comes last so that messages find the
  // controls and lists ready.
  CGXApp::GetInstance().registrationDialogWindow = Handle();
}

int CRegistDlg::DoModal(QWidget* owner) {
  Open(owner);
  // The dialog may have ended before its loop starts; exec would then show a finished dialog
  // again, so the stored result is returned.
  if (ended_) return result();
  return exec();
}

// Cuts the text to maxChars UTF-16 units. A list without a selection, an unknown id or another
// kind of control gives an empty string.
QString CRegistDlg::Text(int id, int maxChars) const {
  QWidget* w = Control(id);
  if (auto* edit = dynamic_cast<QLineEdit*>(w)) return edit->text().left(maxChars);
  if (auto* box = dynamic_cast<QComboBox*>(w))
    return box->currentIndex() < 0 ? QString() : box->currentText().left(maxChars);
  return {};
}

// Only posts the notice, so the caller finishes before the box opens. The bare pointers must stay
// valid until the message is handled, as string literals do.
void CRegistDlg::Notice(const char16_t* caption, const char16_t* text) {
  platform::PostWindowMessage(Handle(), UM_SHOW_MESSAGE, reinterpret_cast<platform::WParam>(caption),
                              reinterpret_cast<platform::LParam>(text));
}

void CRegistDlg::OnGetCode() {
  std::string digits;
  for (int i = 0; i < 4; ++i) digits.push_back(char('0' + CGXRandom::Random_Int(0, 9)));
  auto* code = ControlAs<QLineEdit>(kCode);
  code->clear();
  code->setText(QString::fromStdString(digits));
  // Kept as text so that leading zeros count: draws of 0, 4, 7, 2 give "0472", not 472.
  expectedCode_ = digits;
}

// Leaves the lists, the terms box and expectedCode_ alone, so the last code still matches if it is
// typed again.
void CRegistDlg::OnReset() {
  for (int id : {kAccount, kNickname, kPassword1, kPassword2, kReferrer, kCode}) ControlAs<QLineEdit>(id)->clear();
}

// The checks run in order and the first failure ends the call with one notice; nothing is sent
// until all have passed.
void CRegistDlg::OnRegister() {
  if (CGXApp::GetInstance().regServerLost == 1) {
    Notice(u"提示", u"系统繁忙,请稍后注册!");
    return;
  }
  const char16_t* caption = u"提示！";
  QString city = Text(kCity, 12);
  QString county = Text(kCounty, 12);
  QString account = Text(kAccount, 12);
  if (!AllAsciiAlnum(account)) return Notice(caption, u"用户名不能有中文字符！");
  std::size_t accountBytes = ToNarrow(account.toStdU16String()).size();
  if (accountBytes < 4 || accountBytes > 12) return Notice(caption, u"输入的用户名长度不合适！");
  QString nickname = Text(kNickname, 12);
  // Counts bytes in the code page, not characters. Where a Chinese character takes two bytes, two
  // of them make 4 and pass, while seven make 14 and are refused although the field accepts them.
  std::size_t nicknameBytes = ToNarrow(nickname.toStdU16String()).size();
  if (nicknameBytes < 4 || nicknameBytes > 12) return Notice(caption, u"输入的昵称长度不合适！");
  if (regions_.HasSensitiveWord(nickname.toStdU16String())) return Notice(caption, u"昵称中含有敏感字符！");
  QString password = Text(kPassword1, 20);
  QString repeated = Text(kPassword2, 20);
  QString referrer = Text(kReferrer, 20);
  std::u16string configured = ReadProgramIniText(u"reg.ini", u"reg", u"ID", 256);
  // A configured ID replaces whatever was typed and then goes through the same character check;
  // without one the typed referrer stays.
  if (!configured.empty()) referrer = QString::fromStdU16String(configured);
  if (!AllAsciiAlnum(referrer)) return Notice(caption, u"推荐人不能有中文字符！");
  QString code = Text(kCode, 4);
  bool male = Text(kSex, 4) == QStringLiteral("男");
  std::u16string cityCode = regions_.CityCode(city.toStdU16String());
  std::u16string countyCode = regions_.CountyCode(county.toStdU16String());
  // Lengths are tested before equality, so two empty fields report a wrong length. 4 and 20
  // characters both pass.
  if (password.size() < 4 || password.size() > 20 || repeated.size() < 4 || repeated.size() > 20)
    return Notice(caption, u"输入的密码长度不合适！");
  if (password != repeated) return Notice(caption, u"两次输入的密码不一致！");
  // A character the code page cannot hold is digested as '?', so such a
  // password would share its digest with others: it is refused.
  bool usedDefaultChar = false;
  const std::string narrowPassword = ToNarrow(password.toStdU16String(), &usedDefaultChar);
  if (usedDefaultChar) return Notice(u"提示", kPasswordCharsNotice);
  // The empty test is needed on its own: with no code drawn, an empty field would otherwise equal
  // the empty expected code.
  if (expectedCode_.empty() || code.toStdString() != expectedCode_) return Notice(caption, u"请重新获得验证码！");
  // The digest covers the code page bytes, not the UTF-16 text, and its hex form is sent in place
  // of the password.
  CGXMD5 md5(narrowPassword);
  loginnet::SendRegistration(cityCode, countyCode, account.toStdU16String(), nickname.toStdU16String(), male,
                             md5.HexDigestW(), referrer.toStdU16String());
}

void CRegistDlg::OnRegResult(int code) {
  static const char16_t* const kTexts[] = {u"注册失败！",     u"恭喜您，注册成功！",  u"请选择正确的城市！",
                                           u"此帐户已存在！", u"此昵称已存在！",      u"您填写的推荐人不存在！",
                                           u"注册失败！",     u"系统繁忙,请稍后注册!"};
  // Codes outside 0 to 7 have no text and show no notice, but the code is still cleared below.
  if (code >= 0 && code <= 7) Notice(u"提示", kTexts[code]);
  if (code == 1) {
    CGXApp& app = CGXApp::GetInstance();
    // Stored before the message is posted, so the account is in place when the login dialog
    // handles it.
    app.SetRegisteredAccount(Text(kAccount, 12).toStdU16String(), Text(kPassword1, 20).toStdU16String());
    platform::PostWindowMessage(app.loginDialogWindow, UM_REG_ACCOUNT_READY, 0, 0);
  }
  expectedCode_.clear();
  ControlAs<QLineEdit>(kCode)->clear();
}

void CRegistDlg::End(int result) {
  if (ended_) return;
  // Set before the teardown, so a nested or later call returns at once and the first result
  // stands.
  ended_ = true;
  loginnet::CloseRegistration();
  CGXApp& app = CGXApp::GetInstance();
  // Compared before UnregisterHandle, which zeroes this dialog's handle. The entry is cleared only
  // if it still names this dialog.
  if (app.registrationDialogWindow == Handle()) app.registrationDialogWindow = 0;
  UnregisterHandle();
  done(result);
}

std::intptr_t CRegistDlg::OnWindowMessage(std::uint32_t msg, platform::WParam w, platform::LParam l) {
  // Messages that arrive after End are dropped, so a late result cannot act on a closed dialog.
  if (ended_) return 0;
  switch (msg) {
    case WM_COMMAND_MESSAGE:
      switch (int(w)) {
        case kGetCode:
          OnGetCode();
          break;
        case kReset:
          OnReset();
          break;
        case kRegister:
          OnRegister();
          break;
        case kClose:
          End(kClosed);
          break;
      }
      return 0;
    case UM_SHOW_MESSAGE:
      // The box runs its own loop, which keeps delivering messages here; this function can be
      // entered again, and the dialog can even end, before ShowNotice returns.
      ShowNotice(MessageText(w), MessageText(std::uintptr_t(l)));
      return 0;
    case UM_REG_RESULT:
      // Only the low byte is the result code: 0x0101 is read as 1.
      OnRegResult(int(w & 0xFF));
      return 0;
    case UM_REG_CLOSE:
      End(kRegistered);
      return 0;
    default:
      return 0;
  }
}

void CRegistDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  background_.Draw(p, kKeyColour);
}

// Escape reaches QDialog through reject; going through End also closes the registration connection
// and unregisters the handle, which the base version would not do.
void CRegistDlg::reject() { End(kClosed); }
