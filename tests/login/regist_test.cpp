// The registration dialog: the checks in their order, the verification code,
// the server's results, the hand-over to the login dialog, the region lists
// and the nickname word check.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include "common/md5.h"
#include "core/gx_app.h"
#include "core/window_message_ids.h"
#include "fixture_server.h"
#include "support/install_fixture.h"
#include "login/main_dlg.h"
#include "login/regist_dlg.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "phase_driver.h"
#include "spritekern/random.h"

namespace {

// Gives each test its own registration server and install folder. The application object and the
// registration connection are global, so SetUp and TearDown also reset the parts of them that a
// test may change.
class RegistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server starts first because update.ini has to name the port it got.
    server_ = std::make_unique<FixtureServer>(FixtureServer::Mode::Registration);
    folder_ = std::make_unique<testsupport::InstallFolder>();
    folder_->WriteDefaultSkin(1);
    folder_->WriteFile("update.ini", "[REG]\nIP=127.0.0.1\nPORT=" + std::to_string(server_->Port()) + "\n");
    CGXApp::GetInstance().regServerLost = 0;
  }
  void TearDown() override {
    // The client side closes before the server object is destroyed, and the global window handle
    // is cleared so that the next test does not find a dialog of this one.
    GetRegNet().Close();
    CGXApp::GetInstance().registrationDialogWindow = 0;
    folder_.reset();
    server_.reset();
  }

  // Waits until the server has seen a connection, so that a request sent afterwards has somewhere
  // to go. A failed ASSERT in here leaves only this helper; the calling test goes on.
  void Connect() {
    ConnectRegistration();
    ASSERT_TRUE(WaitFor([&] { return server_->Connections() > 0; }));
  }

  static QLineEdit* Edit(CRegistDlg& d, int id) { return d.ControlAs<QLineEdit>(id); }
  static QComboBox* List(CRegistDlg& d, int id) { return d.ControlAs<QComboBox>(id); }
  static QStringList Items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  }
  // Sets the five typed fields only. The code box, the sex and the region lists keep their state,
  // so a test that wants to pass every check still has to fetch a code.
  static void Fill(CRegistDlg& d, const QString& account, const QString& pw1, const QString& pw2,
                   const QString& nickname, const QString& referrer) {
    Edit(d, CRegistDlg::kAccount)->setText(account);
    Edit(d, CRegistDlg::kPassword1)->setText(pw1);
    Edit(d, CRegistDlg::kPassword2)->setText(pw2);
    Edit(d, CRegistDlg::kNickname)->setText(nickname);
    Edit(d, CRegistDlg::kReferrer)->setText(referrer);
  }
  // Presses "确定注册"; the notice it posts, or "" when none came. A notice
  // that is expected is waited for as long as it takes; when none is
  // expected, a short while shows that none comes.
  static std::u16string PressRegister(CRegistDlg& d, bool noticeExpected = true) {
    // The count is taken before the click, so a notice left from an earlier press is not mistaken
    // for the answer to this one.
    int before = d.NoticeCount();
    QTest::mouseClick(d.Control(CRegistDlg::kRegister), Qt::LeftButton);
    if (!WaitFor([&] { return d.NoticeCount() > before; }, noticeExpected ? 10000 : 300)) return u"";
    return d.LastNoticeText();
  }
  // Pressing the button makes a new code, which ExpectedCode then returns.
  static void FetchCode(CRegistDlg& d) { QTest::mouseClick(d.Control(CRegistDlg::kGetCode), Qt::LeftButton); }

  std::unique_ptr<FixtureServer> server_;
  std::unique_ptr<testsupport::InstallFolder> folder_;
};

}  // namespace

// Most rows break several rules at once, and the notice names the first rule broken. That fixes
// the order: account characters, account length, nickname length, nickname words, referrer
// characters, password length, matching passwords, code. For example, the row with "Admin1" also
// has short, differing passwords, yet it is the referrer that is reported; "Admin1" itself passes
// because the word check is case-sensitive and refuses only "admin1".
TEST_F(RegistTest, ChecksInTheirOrderWithTheirNotices) {
  server_->SetResult(9);  // an answer that shows nothing
  Connect();
  CRegistDlg dlg;
  dlg.Open(nullptr);
  dlg.show();
  const struct {
    const char* account;
    const char* pw1;
    const char* pw2;
    const char* nickname;
    const char* referrer;
    bool fetch;              // press "获得验证码" and type the code
    bool wrongCode;          // type another code
    const char16_t* notice;  // null: the request goes out
  } cases[] = {
      // First, before any code was fetched: every other check passes.
      {"user01", "pass1234", "pass1234", "nick01", "", false, false, u"请重新获得验证码！"},
      {"us_er1", "ab", "cd", "x", "推荐", true, false, u"用户名不能有中文字符！"},
      {"用户abc", "pass1234", "pass1234", "nick01", "", true, false, u"用户名不能有中文字符！"},
      {"abc", "ab", "cd", "x", "推荐", true, false, u"输入的用户名长度不合适！"},
      {"", "pass1234", "pass1234", "nick01", "", true, false, u"输入的用户名长度不合适！"},
      {"user01", "ab", "cd", "张", "推荐", true, false, u"输入的昵称长度不合适！"},
      {"user01", "ab", "cd", "张三李四王五赵", "推荐", true, false, u"输入的昵称长度不合适！"},
      {"user01", "ab", "cd", "我是坏蛋", "推荐", true, false, u"昵称中含有敏感字符！"},
      {"user01", "ab", "cd", "admin1", "推荐", true, false, u"昵称中含有敏感字符！"},
      {"user01", "ab", "cd", "Admin1", "推荐", true, false, u"推荐人不能有中文字符！"},
      {"user01", "ab", "cd", "张三", "ref_1", true, false, u"推荐人不能有中文字符！"},
      {"user01", "abc", "abc", "nick", "", true, false, u"输入的密码长度不合适！"},
      {"user01", "pass1234", "abc", "nick", "", true, false, u"输入的密码长度不合适！"},
      {"user01", "abcd", "abce", "nick", "", true, false, u"两次输入的密码不一致！"},
      {"user01", "pass1234", "pass1234", "nick01", "", true, true, u"请重新获得验证码！"},
      {"user01", "pass1234", "pass1234", "张三", "ref001", true, false, nullptr},
  };
  // One dialog serves all rows, and code state carries over from row to row. The row that fetches
  // no code must therefore stay first.
  for (const auto& c : cases) {
    Fill(dlg, QString::fromUtf8(c.account), c.pw1, c.pw2, QString::fromUtf8(c.nickname), QString::fromUtf8(c.referrer));
    if (c.fetch) {
      FetchCode(dlg);
      QString code = QString::fromStdString(dlg.ExpectedCode());
      // Picks a code that is sure to differ from the real one: "1111", or "2222" when the real
      // code happens to be "1111".
      if (c.wrongCode) code = code == "1111" ? "2222" : "1111";
      Edit(dlg, CRegistDlg::kCode)->setText(code);
    }
    if (!c.notice) {
      EXPECT_TRUE(testsupport::SaveScreenshot(&dlg, "registration_dialog"));
    }
    std::u16string notice = PressRegister(dlg, c.notice != nullptr);
    if (c.notice) {
      EXPECT_EQ(notice, c.notice) << c.account << " / " << c.nickname;
      EXPECT_EQ(dlg.LastNoticeCaption(), u"提示！");
      // A refused form keeps what was typed, so the user can correct one field without filling in
      // the rest again.
      EXPECT_EQ(Edit(dlg, CRegistDlg::kAccount)->text(), QString::fromUtf8(c.account));  // fields stay
    } else {
      EXPECT_EQ(notice, u"") << "no check should fail";
    }
  }
  // Only the last row may reach the server, so a single request also shows that none of the
  // refused rows was sent.
  ASSERT_TRUE(WaitFor([&] { return server_->RegistrationRequests().size() == 1; }));
  // The region lists and the sex were never touched, so the request carries their defaults: sex 1
  // and the codes of the first city and its first county. The password travels as the hexadecimal
  // MD5 digest, not as text.
  auto sent = server_->RegistrationRequests()[0];
  CGXMD5 md5("pass1234");
  EXPECT_EQ(sent.account, u"user01");
  EXPECT_EQ(sent.nickname, u"张三");
  EXPECT_EQ(sent.sex, 1);
  EXPECT_EQ(sent.digest, md5.HexDigestW());
  EXPECT_EQ(sent.referrer, u"ref001");
  EXPECT_EQ(sent.cityCode, u"0200");
  EXPECT_EQ(sent.countyCode, u"020001");
}

// A password with characters the ANSI code page cannot hold would be
// digested with '?' in their place and collide with other passwords: it is
// refused; one the code page holds (Chinese included) goes out as its digest.
TEST_F(RegistTest, PasswordsOutsideTheCodePageAreRefused) {
  server_->SetResult(9);
  Connect();
  CRegistDlg dlg;
  dlg.Open(nullptr);
  dlg.show();
  // The refused rows mix characters that fit with ones that do not, and also use text made only of
  // ones that do not. One unsuitable character is enough to refuse the whole password.
  const struct {
    std::u16string password;
    bool refused;
  } cases[] = {
      {u"pass\u00A0word", true},              // no-break space
      {u"pass\U0001F600", true},              // emoji (a surrogate pair)
      {std::u16string(20, u'\u00A0'), true},  // 20 characters, all outside
      {[] {
         std::u16string ten;  // ten emoji: 20 units
         for (int i = 0; i < 10; ++i) ten += u"\U0001F600";
         return ten;
       }(),
       true},
      {u"密码pass", false},
  };
  for (const auto& c : cases) {
    const QString pw = QString::fromStdU16String(c.password);
    Fill(dlg, "user02", pw, pw, "nick02", "");
    FetchCode(dlg);
    Edit(dlg, CRegistDlg::kCode)->setText(QString::fromStdString(dlg.ExpectedCode()));
    std::u16string notice = PressRegister(dlg, c.refused);
    if (c.refused) {
      EXPECT_EQ(notice, CRegistDlg::kPasswordCharsNotice) << pw.toStdString();
      // This caption has no exclamation mark, unlike the one the field checks use.
      EXPECT_EQ(dlg.LastNoticeCaption(), u"提示");
    } else {
      EXPECT_EQ(notice, u"");
    }
  }
  ASSERT_TRUE(WaitFor([&] { return server_->RegistrationRequests().size() == 1; }));
  // The digest is taken over the code page's bytes, not over UTF-16 or UTF-8. The two Chinese
  // characters are C3 DC C2 EB there, followed by the plain letters; the last escape ends at "p"
  // because that is no hexadecimal digit.
  EXPECT_EQ(server_->RegistrationRequests()[0].digest, CGXMD5("\xC3\xDC\xC2\xEBpass").HexDigestW());
}

TEST_F(RegistTest, ConfiguredReferrerReplacesTheTypedOneAndFemaleIsSent) {
  // The file is written before the dialog opens, so the configured referrer is in place whenever
  // the dialog reads it.
  folder_->WriteFile("reg.ini", "[reg]\nID=boss01\n");
  server_->SetResult(9);
  Connect();
  CRegistDlg dlg;
  dlg.Open(nullptr);
  // A typed Chinese referrer would normally be refused. With a referrer configured it is neither
  // checked nor sent, so the form goes through.
  Fill(dlg, "user02", "pass1234", "pass1234", "nick02", QStringLiteral("中文推荐人"));
  List(dlg, CRegistDlg::kSex)->setCurrentIndex(1);
  FetchCode(dlg);
  Edit(dlg, CRegistDlg::kCode)->setText(QString::fromStdString(dlg.ExpectedCode()));
  EXPECT_EQ(PressRegister(dlg, false), u"");
  ASSERT_TRUE(WaitFor([&] { return server_->RegistrationRequests().size() == 1; }));
  EXPECT_EQ(server_->RegistrationRequests()[0].referrer, u"boss01");
  // The value sent is not the list index: the second item, chosen above, goes out as 0, while the
  // untouched first item goes out as 1.
  EXPECT_EQ(server_->RegistrationRequests()[0].sex, 0);
}

TEST_F(RegistTest, CodeFromTheSeededRandomAndResetKeepsIt) {
  CRegistDlg dlg;
  dlg.Open(nullptr);
  // The expected code is drawn first, one digit from 0 to 9 at a time, and then the generator gets
  // the same seed again. The button must draw in the same way to match. The dialog is opened
  // before the seeding, so nothing it might draw can shift the sequence.
  CGXRandom::Seed(20240601);
  std::string expected;
  for (int i = 0; i < 4; ++i) expected.push_back(char('0' + CGXRandom::Random_Int(0, 9)));
  CGXRandom::Seed(20240601);
  FetchCode(dlg);
  EXPECT_EQ(dlg.ExpectedCode(), expected);
  // The button also types the new code into the box, so fetching alone is enough to pass the code
  // check.
  EXPECT_EQ(Edit(dlg, CRegistDlg::kCode)->text().toStdString(), expected);
  // Reset empties the typed fields but not the lists, the sex, the terms box or the code.
  Fill(dlg, "user03", "pass1234", "pass1234", "nick03", "ref");
  List(dlg, CRegistDlg::kSex)->setCurrentIndex(1);
  QTest::mouseClick(dlg.Control(CRegistDlg::kReset), Qt::LeftButton);
  for (int id : {CRegistDlg::kAccount, CRegistDlg::kPassword1, CRegistDlg::kPassword2, CRegistDlg::kNickname,
                 CRegistDlg::kReferrer, CRegistDlg::kCode})
    EXPECT_TRUE(Edit(dlg, id)->text().isEmpty()) << id;
  // Reset empties the code box but the code itself stays valid, which the end of this test relies
  // on when it types the old code again.
  EXPECT_EQ(dlg.ExpectedCode(), expected);
  EXPECT_EQ(List(dlg, CRegistDlg::kSex)->currentText(), QStringLiteral("女"));
  EXPECT_TRUE(dlg.ControlAs<QCheckBox>(CRegistDlg::kTerms)->isChecked());
  EXPECT_EQ(List(dlg, CRegistDlg::kProvince)->count(), 3);
  // The code box takes four digits only.
  Edit(dlg, CRegistDlg::kCode)->setFocus();
  // The letter is refused and the fifth digit no longer fits, so "12a345" leaves "1234".
  QTest::keyClicks(Edit(dlg, CRegistDlg::kCode), "12a345");
  EXPECT_EQ(Edit(dlg, CRegistDlg::kCode)->text(), "1234");
  // The same four digits typed again are accepted (the check gets past the code).
  Fill(dlg, "user03", "pass1234", "pass1234", "nick03", "");
  Edit(dlg, CRegistDlg::kCode)->setText(QString::fromStdString(expected));
  // This test makes no connection, so it can only show that no check objects: no notice comes
  // within the short wait.
  EXPECT_EQ(PressRegister(dlg, false), u"");
}

TEST_F(RegistTest, RegistrationServerLostRefusesToSend) {
  CRegistDlg dlg;
  dlg.Open(nullptr);
  // Every field is valid and a code is fetched, so the lost-server flag is the only thing left
  // that can stop the request.
  CGXApp::GetInstance().regServerLost = 1;
  Fill(dlg, "user04", "pass1234", "pass1234", "nick04", "");
  FetchCode(dlg);
  EXPECT_EQ(PressRegister(dlg), u"系统繁忙,请稍后注册!");
  EXPECT_EQ(dlg.LastNoticeCaption(), u"提示");
  CGXApp::GetInstance().regServerLost = 0;
  EXPECT_TRUE(server_->RegistrationRequests().empty());
}

// Posts result codes straight to the dialog's window, without a server answer. Codes 0 and 6 share
// one text, and 8 and 255 show nothing. Code 1, success, has its own test because it closes the
// dialog.
TEST_F(RegistTest, ResultsTableAndTheCodeIsNeededAgain) {
  CRegistDlg dlg;
  dlg.Open(nullptr);
  // Opening the dialog publishes its handle in the application object, which is how results can
  // find the window.
  ASSERT_EQ(CGXApp::GetInstance().registrationDialogWindow, dlg.Handle());
  const struct {
    int code;
    const char16_t* notice;  // null: nothing shown
  } cases[] = {{0, u"注册失败！"},
               {2, u"请选择正确的城市！"},
               {3, u"此帐户已存在！"},
               {4, u"此昵称已存在！"},
               {5, u"您填写的推荐人不存在！"},
               {6, u"注册失败！"},
               {7, u"系统繁忙,请稍后注册!"},
               {8, nullptr},
               {255, nullptr}};
  for (const auto& c : cases) {
    // A fresh code is fetched for each row, so that there is something to clear when the result
    // arrives.
    FetchCode(dlg);
    int before = dlg.NoticeCount();
    platform::PostWindowMessage(dlg.Handle(), UM_REG_RESULT, platform::WParam(c.code), 0);
    bool shown = WaitFor([&] { return dlg.NoticeCount() > before; }, c.notice ? 5000 : 200);
    EXPECT_EQ(shown, c.notice != nullptr) << c.code;
    if (c.notice) {
      EXPECT_EQ(dlg.LastNoticeText(), c.notice) << c.code;
      EXPECT_EQ(dlg.LastNoticeCaption(), u"提示");
    }
    // The code is used up by every result in the table, even by those that show no notice, so
    // another attempt needs a new one.
    EXPECT_TRUE(dlg.ExpectedCode().empty()) << c.code;
    EXPECT_TRUE(Edit(dlg, CRegistDlg::kCode)->text().isEmpty()) << c.code;
  }
}

// Plays the whole path through the login phase: open the registration from the login dialog,
// register, then look at what the login dialog received. The connection is made by the running
// phase; the test does not call Connect.
TEST_F(RegistTest, SuccessFillsTheLoginDialogAndClosesTheRegistration) {
  server_->SetResult(1);
  PhaseDriver driver;
  CRegistDlg* reg = nullptr;
  // Searches the open windows anew on each call and clears the pointer first, because the dialog
  // goes away during the test and an old pointer must not be used after that.
  auto findReg = [&] {
    reg = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<CRegistDlg*>(w); d && d->isVisible()) reg = d;
    return reg != nullptr;
  };
  // Each step runs only once its condition holds. The last one waits for both the cleared handle
  // and the vanished window, so the login dialog is examined after the registration has fully
  // closed.
  driver.Do([&] { QTest::mouseClick(driver.Dialog()->Control(CMainDlg::kRegister), Qt::LeftButton); })
      .Then(findReg,
            [&] {
              EXPECT_EQ(CGXApp::GetInstance().registrationDialogWindow, reg->Handle());
              EXPECT_EQ(reg->parentWidget(), driver.Dialog());  // owned by the active window
              Fill(*reg, "newuser1", "pass1234", "pass1234", "nick05", "");
              FetchCode(*reg);
              Edit(*reg, CRegistDlg::kCode)->setText(QString::fromStdString(reg->ExpectedCode()));
              QTest::mouseClick(reg->Control(CRegistDlg::kRegister), Qt::LeftButton);
            })
      .Then([&] { return CGXApp::GetInstance().registrationDialogWindow == 0 && !findReg(); },
            [&] {
              CMainDlg* dlg = driver.Dialog();
              auto* account = dlg->ControlAs<QComboBox>(CMainDlg::kAccount);
              EXPECT_EQ(account->itemText(0), "newuser1");
              EXPECT_EQ(dlg->AccountSelection(), 0);
              EXPECT_EQ(dlg->ControlAs<QLineEdit>(CMainDlg::kPassword)->text(), "pass1234");
              EXPECT_EQ(CGXApp::GetInstance().regAccountName, u"newuser1");
              // Escape ends the login dialog without a login. The phase can then return, and
              // loginOk stays 0.
              QTest::keyClick(dlg, Qt::Key_Escape);
            });
  PhaseOutcome outcome = driver.Run();
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.loginOk, 0);
  ASSERT_EQ(server_->RegistrationRequests().size(), 1u);
  EXPECT_EQ(server_->RegistrationRequests()[0].account, u"newuser1");
}

TEST_F(RegistTest, CloseButtonEndsWithResult2) {
  CRegistDlg dlg;
  // DoModal blocks until the dialog closes, so the click is scheduled beforehand and fires from
  // inside the dialog's own event loop.
  QTimer::singleShot(50, [&] { QTest::mouseClick(dlg.Control(CRegistDlg::kClose), Qt::LeftButton); });
  EXPECT_EQ(dlg.DoModal(nullptr), CRegistDlg::kClosed);
  EXPECT_EQ(CGXApp::GetInstance().registrationDialogWindow, 0u);
  CRegistDlg esc;
  QTimer::singleShot(50, [&] { QTest::keyClick(&esc, Qt::Key_Escape); });
  // Escape must give the same result as the close button, so callers need not tell the two apart.
  EXPECT_EQ(esc.DoModal(nullptr), CRegistDlg::kClosed);
}

TEST_F(RegistTest, RegionCascadeAndTheCountyCodeRule) {
  CRegistDlg dlg;
  dlg.Open(nullptr);
  dlg.show();
  QComboBox* province = List(dlg, CRegistDlg::kProvince);
  QComboBox* city = List(dlg, CRegistDlg::kCity);
  QComboBox* county = List(dlg, CRegistDlg::kCounty);
  EXPECT_EQ(Items(province), (QStringList{"广东", "浙江", "海外"}));
  EXPECT_EQ(Items(city), (QStringList{"广州", "深圳"}));
  EXPECT_EQ(Items(county), (QStringList{"天河", "城区"}));
  // A county of this name exists under both cities shown here. The code recorded first, 020099, is
  // kept and must not change when the second city's counties are listed below.
  EXPECT_EQ(dlg.Regions().CountyCode(u"城区"), u"020099");
  // Choosing another city lists its counties; the first code of a name stays.
  city->setCurrentIndex(1);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it to
  // make the dialog refill the lists.
  emit city->activated(1);
  EXPECT_EQ(Items(county), (QStringList{"南山", "城区"}));
  EXPECT_EQ(dlg.Regions().CountyCode(u"城区"), u"020099");
  EXPECT_EQ(dlg.Regions().CountyCode(u"南山"), u"075501");
  // Choosing another province refills both lists below it.
  province->setCurrentIndex(1);
  // One choice of province runs through two levels: the cities are replaced, and the counties
  // follow from the first city of the new list.
  emit province->activated(1);
  EXPECT_EQ(Items(city), (QStringList{"杭州"}));
  EXPECT_EQ(Items(county), (QStringList{"西湖"}));
  EXPECT_EQ(dlg.Regions().CityCode(u"杭州"), u"0571");
  // A province without "CITY": empty lists below it.
  province->setCurrentIndex(2);
  emit province->activated(2);
  EXPECT_TRUE(Items(city).isEmpty());
  EXPECT_TRUE(Items(county).isEmpty());
  // An unknown name gives an empty code, not an error.
  EXPECT_EQ(dlg.Regions().CityCode(u"nowhere"), u"");
  // Any notification of the province list refills: opening and closing it
  // resets the city choice.
  province->setCurrentIndex(0);
  emit province->activated(0);
  city->setCurrentIndex(1);
  emit city->activated(1);
  province->showPopup();
  province->hidePopup();
  EXPECT_EQ(city->currentText(), "广州");
  // Every fill reads the archive again: a changed list shows at the next fill.
  auto scripts = testsupport::DefaultScripts(1);
  scripts["ProvinceList.luac"] =
      "PROVINCE_LIST = { { NAME = \"四川\", CITY = { { NAME = \"成都\", CODE = \"028\" } } } }";
  folder_->WriteArchive(scripts);
  // The same open dialog is refilled after the archive has changed; it does not have to be opened
  // again.
  dlg.Regions().FillProvinces();
  EXPECT_EQ(Items(province), (QStringList{"四川"}));
  EXPECT_EQ(Items(city), (QStringList{"成都"}));
  std::filesystem::remove(folder_->Path() / "login.gxp");
  dlg.Regions().FillProvinces();
  // With the archive gone the list is emptied, so no stale provinces remain on offer.
  EXPECT_TRUE(Items(province).isEmpty());
}

// Whatever is wrong with the province script, the form must still be usable. A CITY that is not a
// table counts as having no cities, and a script that fails halfway keeps the provinces it had set
// before the error.
TEST_F(RegistTest, ListsWithoutCityTablesOrMissingScriptsStayEmpty) {
  const struct {
    const char* name;
    const char* provinces;  // null: entry missing
    QStringList provinceItems;
  } cases[] = {
      {"no CITY tables", "PROVINCE_LIST = { { NAME = \"北京\" }, { NAME = \"上海\", CITY = 5 } }", {"北京", "上海"}},
      {"no PROVINCE_LIST", "OTHER = {}", {}},
      {"script errors", "PROVINCE_LIST = { { NAME = \"北京\" } }\nerror(\"x\")", {"北京"}},
      {"missing entry", nullptr, {}},
  };
  server_->SetResult(9);
  for (const auto& c : cases) {
    auto scripts = testsupport::DefaultScripts(1);
    if (c.provinces)
      scripts["ProvinceList.luac"] = c.provinces;
    else
      scripts.erase("ProvinceList.luac");
    // The archive is rewritten before the dialog opens, since that is when the lists are first
    // filled.
    folder_->WriteArchive(scripts);
    Connect();
    CRegistDlg dlg;
    dlg.Open(nullptr);
    EXPECT_EQ(Items(List(dlg, CRegistDlg::kProvince)), c.provinceItems) << c.name;
    EXPECT_TRUE(Items(List(dlg, CRegistDlg::kCity)).isEmpty()) << c.name;
    EXPECT_TRUE(Items(List(dlg, CRegistDlg::kCounty)).isEmpty()) << c.name;
    // The server keeps the requests of earlier rows, so each row waits for one more than it
    // started with and then looks at the last.
    std::size_t before = server_->RegistrationRequests().size();
    Fill(dlg, "user06", "pass1234", "pass1234", "nick06", "");
    FetchCode(dlg);
    EXPECT_EQ(PressRegister(dlg, false), u"") << c.name;
    ASSERT_TRUE(WaitFor([&] { return server_->RegistrationRequests().size() == before + 1; })) << c.name;
    // Missing region data does not block a registration; both codes simply go out empty.
    EXPECT_EQ(server_->RegistrationRequests().back().cityCode, u"") << c.name;
    EXPECT_EQ(server_->RegistrationRequests().back().countyCode, u"") << c.name;
    GetRegNet().Close();
  }
}

// A nickname is refused when it contains a listed word anywhere, so "mybad1" falls to "bad". An
// empty word is contained in every text and refuses them all. Without the CHARLIST table, or
// without the whole entry, nothing is refused.
TEST_F(RegistTest, WordCheck) {
  const struct {
    const char* words;  // null: no CharList entry
    const char16_t* nickname;
    bool refused;
  } cases[] = {
      {"CHARLIST = { \"\" }", u"anybody", true},  // an empty word refuses every nickname
      {"CHARLIST = { \"\" }", u"张三", true},
      {"CHARLIST = { \"bad\" }", u"BadBoy", false},  // case-sensitive
      {"CHARLIST = { \"bad\" }", u"mybad1", true},
      {"CHARLIST = { x = \"坏\" }", u"坏人", true},  // keys are not used
      {"CHARLIST = {}", u"anybody", false},
      {"OTHER = { \"a\" }", u"aaaa", false},
      {nullptr, u"aaaa", false},
  };
  for (const auto& c : cases) {
    auto scripts = testsupport::DefaultScripts(1);
    if (c.words)
      scripts["CharList.luac"] = c.words;
    else
      scripts.erase("CharList.luac");
    folder_->WriteArchive(scripts);
    CRegistDlg dlg;
    dlg.Open(nullptr);
    // Asks the word check directly, so the nickname length and the other form rules play no part.
    EXPECT_EQ(dlg.Regions().HasSensitiveWord(c.nickname), c.refused) << (c.words ? c.words : "(none)");
  }
}

TEST_F(RegistTest, WithoutItsSkinTheDialogKeepsItsTemplateAndStaysRectangular) {
  const struct {
    const char* name;
    std::function<void(testsupport::InstallFolder&)> damage;
  } cases[] = {
      {"no login.gxp", [](testsupport::InstallFolder& f) { std::filesystem::remove(f.Path() / "login.gxp"); }},
      {"missing bitmaps", [](testsupport::InstallFolder& f) { std::filesystem::remove_all(f.Path() / "skin"); }},
  };
  for (const auto& c : cases) {
    // The damage done by the previous row is repaired first, so each row tests one fault on its
    // own.
    folder_->WriteDefaultSkin(1);
    c.damage(*folder_);
    CRegistDlg dlg;
    dlg.Open(nullptr);
    EXPECT_TRUE(dlg.Background().IsEmpty()) << c.name;
    // In integer arithmetic the template's 333 by 238 becomes 499 by 357. With no background
    // picture to set the size, the dialog keeps this one.
    EXPECT_EQ(dlg.size(), QSize(333 * 3 / 2, 238 * 3 / 2)) << c.name;
    EXPECT_TRUE(dlg.mask().isEmpty()) << c.name;  // not hidden by an all-key-colour shape
    // The buttons must still work without pictures, so the code is fetched by a real click.
    FetchCode(dlg);
    EXPECT_EQ(dlg.ExpectedCode().size(), 4u) << c.name;
  }
}
