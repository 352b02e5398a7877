// The login dialog in the real login phase, driven with QTest against the
// fixture login server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <fstream>
#include <memory>
#include "common/md5.h"
#include "core/gx_app.h"
#include "core/app_stores.h"
#include "stores/stores.h"
#include "core/window_message_ids.h"
#include "fixture_server.h"
#include "support/install_fixture.h"
#include "login/bitmap_button.h"
#include "login/main_dlg.h"
#include "login/web_banner.h"
#include "phase_driver.h"
#include "platform/message_loop.h"
#include "platform/window_messages.h"

namespace fs = std::filesystem;

namespace {

// Gives the form in which a password is stored and sent, so tests can compare against it without
// ever expecting the plain text.
std::u16string Digest(const char* password) {
  CGXMD5 md5(password);
  return md5.HexDigestW();
}

// Gives each test its own server and installation folder. The application object is a singleton
// that outlives them, so the login state a previous test left in it has to be reset by hand.
class LoginDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server comes first because the skin is written with its port.
    server_ = std::make_unique<FixtureServer>(FixtureServer::Mode::Login);
    folder_ = std::make_unique<testsupport::InstallFolder>();
    folder_->WriteDefaultSkin(server_->Port());
    CGXApp& app = CGXApp::GetInstance();
    app.loginKind = 1;
    app.accountName.clear();
    app.passwordDigest.clear();
    app.loginOk = 0;
    app.options.SetDefaults();
  }
  void TearDown() override {
    folder_.reset();
    server_.reset();
  }

  // A failed ASSERT_TRUE returns from this helper only; the calling test is marked as failed but
  // carries on.
  void StoreConfig(const ConfigStoreData& d) { ASSERT_TRUE(WriteConfigStoreFile(ConfigStorePath(), d)); }
  // When the file cannot be read, the test is marked as failed and the caller gets a
  // default-constructed store.
  ConfigStoreData StoredConfig() {
    ConfigStoreData d;
    EXPECT_EQ(ReadConfigStoreFile(ConfigStorePath(), d), StoreRead::Read);
    return d;
  }

  static QComboBox* Account(CMainDlg* d) { return d->ControlAs<QComboBox>(CMainDlg::kAccount); }
  static QLineEdit* Password(CMainDlg* d) { return d->ControlAs<QLineEdit>(CMainDlg::kPassword); }
  static QWidget* Button(CMainDlg* d, int id) { return d->Control(id); }
  // Only the account is replaced. The password keys are added to what the box already holds, so a
  // test that opens with a saved password has to clear that box itself.
  static void Type(CMainDlg* d, const QString& account, const QString& password) {
    Account(d)->setFocus();
    QTest::keyClick(Account(d)->lineEdit(), Qt::Key_A, Qt::ControlModifier);  // replace what is there
    QTest::keyClicks(Account(d)->lineEdit(), account);
    Password(d)->setFocus();
    QTest::keyClicks(Password(d), password);
  }
  static void ClickLogin(CMainDlg* d) { QTest::mouseClick(Button(d, CMainDlg::kLogin), Qt::LeftButton); }
  // A step that is ready once `ms` milliseconds have passed since it was first asked.
  static std::function<bool()> After(int ms) {
    // Held by a shared pointer because std::function may be copied: all copies then measure from
    // the same start.
    auto clock = std::make_shared<QElapsedTimer>();
    return [clock, ms] {
      if (!clock->isValid()) clock->start();
      return clock->elapsed() >= ms;
    };
  }
  static void Escape(CMainDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }

  std::unique_ptr<FixtureServer> server_;
  std::unique_ptr<testsupport::InstallFolder> folder_;
};

}  // namespace

// The whole path of a first login: typed input, the request on the wire, the reply, and what is
// left in the store and in the application object. A successful login ends the phase by itself, so
// no closing step is queued.
TEST_F(LoginDialogTest, TypedAccountAndPasswordLogIn) {
  PhaseDriver driver;
  driver.Do([&] {
    CMainDlg* d = driver.Dialog();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("测试大厅 1.0.7"));
    EXPECT_EQ(d->size(), QSize(550, 350));
    EXPECT_FALSE(d->mask().contains(QPoint(0, 0)));  // the skin's rounded corner
    EXPECT_EQ(d->WebBanner()->geometry(), QRect(21, 45, 510, 127));
    EXPECT_EQ(Button(d, CMainDlg::kLogin)->size(), QSize(80, 25));
    // Nothing is stored yet, so the password box starts empty and the typed text is all it holds.
    Type(d, "player01", "secret1");
    EXPECT_TRUE(testsupport::SaveScreenshot(d, "login_dialog"));
    ClickLogin(d);
  });
  PhaseOutcome outcome = driver.Run();
  ASSERT_TRUE(outcome.ran);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.loginOk, 1);
  // Read after Run has returned, so the exchange is over and the list no longer changes.
  auto requests = server_->LoginRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The request carries kind 0 although SetUp put 1 in app.loginKind.
  EXPECT_EQ(requests[0].kind, 0);
  EXPECT_EQ(requests[0].account, u"player01");
  EXPECT_EQ(requests[0].digest, Digest("secret1"));
  ConfigStoreData stored = StoredConfig();
  EXPECT_EQ(stored.history0, std::vector<std::u16string>{u"player01"});
  EXPECT_EQ(stored.accountName, u"player01");
  EXPECT_EQ(stored.passwordDigest, Digest("secret1"));  // written whatever savePassword says
  EXPECT_EQ(stored.savePassword, 0);
  // The fixture's list carries no name for server 1, only a port and an address, so DX1 has to
  // come from the client's side.
  EXPECT_EQ(stored.lastServer, u"DX1");
  EXPECT_EQ(stored.lastServerNumber, 1);
  EXPECT_EQ(CGXApp::GetInstance().serverName, u"DX1");
  // 100 is the value the fixture puts at kSylIdOffset, so this shows that the player record
  // reached the application object.
  EXPECT_EQ(CGXApp::GetInstance().GetPlayer().SYLID(), 100u);
}

TEST_F(LoginDialogTest, TooShortInputShowsTheNoticeAndConnectsNothing) {
  // One row has a short account, one a short password, and one has both empty; all of them must
  // end in the same notice.
  const struct {
    const char* account;
    const char* password;
  } cases[] = {{"abc", "secret1"}, {"player01", "abc"}, {"", ""}};
  for (const auto& c : cases) {
    PhaseDriver driver;
    driver
        .Do([&] {
          Type(driver.Dialog(), c.account, c.password);
          ::testing::internal::CaptureStderr();
          // Capturing starts just before the click and ends in the next step, once the notice has
          // been counted, so only the output of this attempt is searched.
          ClickLogin(driver.Dialog());
        })
        .Then([&] { return driver.Dialog()->NoticeCount() == 1; },
              [&] {
                std::string err = ::testing::internal::GetCapturedStderr();
                EXPECT_NE(err.find("message box: 登陆失败！ | 用户名或密码错误！"), std::string::npos) << err;
                EXPECT_EQ(driver.Dialog()->LastNoticeCaption(), u"登陆失败！");
                EXPECT_FALSE(driver.Dialog()->IsBusy());
              })
        .Then(After(150), [&] { Escape(driver.Dialog()); });
    PhaseOutcome outcome = driver.Run();
    EXPECT_TRUE(outcome.finished) << c.account;
    EXPECT_EQ(outcome.loginOk, 0);
    // Connections counts accepted sockets, so a connection that never sent a request would show
    // here too. The 150 ms wait before Escape gives such a connection time to arrive.
    EXPECT_EQ(server_->Connections(), 0) << c.account;
    // A fresh installation: the opening created both stores empty, and the
    // refused attempt stored nothing.
    EXPECT_EQ(fs::file_size(ConfigStorePath()), 0u);
    EXPECT_EQ(fs::file_size(OptionsStorePath()), 0u);
  }
}

// Codes 2 and 3 leave the history alone, while code 4 also drops the refused account from the
// history, the box and, at the next attempt, the store.
TEST_F(LoginDialogTest, RefusalsShowTheServersNoticeAndCode4RemovesTheAccount) {
  const struct {
    std::uint8_t result;
    const char16_t* text;
  } cases[] = {{2, u"用户密码错误！"}, {3, u"此账号已被封！"}, {4, u"此账号不存在！"}};
  for (const auto& c : cases) {
    // Written anew for each row, because an earlier row may have changed the stored history.
    ConfigStoreData d;
    d.history0 = {u"alpha01", u"beta002"};
    d.loginKind = 0;
    d.accountName = u"alpha01";
    StoreConfig(d);
    server_->SetResult(c.result);
    PhaseDriver driver;
    driver
        .Do([&] {
          CMainDlg* dlg = driver.Dialog();
          // The last account, alpha01, is the first history entry, so the dialog opens with it
          // selected and only the password has to be typed.
          EXPECT_EQ(dlg->AccountSelection(), 0);
          Password(dlg)->setFocus();
          QTest::keyClicks(Password(dlg), "secret1");
          ClickLogin(dlg);
        })
        .Then([&] { return driver.Dialog()->NoticeCount() == 1 && !driver.Dialog()->IsBusy(); },
              [&] {
                CMainDlg* dlg = driver.Dialog();
                EXPECT_EQ(dlg->LastNoticeCaption(), u"提示");
                EXPECT_EQ(dlg->LastNoticeText(), c.text);
                auto& history = dlg->Event().History0();
                // Traced for code 4: the history starts as alpha01, beta002 with entry 0 selected.
                // The refusal removes alpha01, which leaves one entry, beta002, and no selection
                // (-1).
                if (c.result == 4) {
                  EXPECT_EQ(history, std::vector<std::u16string>{u"beta002"});
                  EXPECT_EQ(Account(dlg)->count(), 1);
                  EXPECT_EQ(Account(dlg)->itemText(0), "beta002");
                  EXPECT_EQ(dlg->AccountSelection(), -1);
                  // The removal so far is in the dialog's history only. This attempt is refused
                  // with 4 as well, which is why the next step waits for a second notice.
                  ClickLogin(dlg);  // the next attempt writes the store
                } else {
                  EXPECT_EQ(history.size(), 2u);
                  EXPECT_EQ(Account(dlg)->count(), 2);
                }
                // The step waited for IsBusy to turn false as well as for the notice; with the
                // notice alone this check could run before the controls are enabled again.
                EXPECT_TRUE(Button(dlg, CMainDlg::kLogin)->isEnabled());
              })
        .Then([&] { return driver.Dialog()->NoticeCount() == (c.result == 4 ? 2 : 1) && !driver.Dialog()->IsBusy(); },
              [&] {
                // Code 4 with no entry selected empties the box's text.
                if (c.result == 4) {
                  EXPECT_EQ(Account(driver.Dialog())->currentText(), "");
                }
                Escape(driver.Dialog());
              });
    PhaseOutcome outcome = driver.Run();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.loginOk, 0);
    // Read after the phase has ended, so it shows what the next start would find rather than what
    // the dialog held.
    ConfigStoreData stored = StoredConfig();
    if (c.result == 4)
      EXPECT_EQ(stored.history0, std::vector<std::u16string>{u"beta002"});
    else
      EXPECT_EQ(stored.history0, d.history0);
  }
}

// The box opens holding the digest itself. Left alone, that text must be sent as it stands, not
// hashed a second time; anything typed instead is hashed first. Typing oldpass1 therefore sends
// the same digest as leaving the box untouched.
TEST_F(LoginDialogTest, SavedDigestIsSentUnchangedAndANewPasswordReplacesIt) {
  const std::u16string saved = Digest("oldpass1");
  const struct {
    const char* typed;  // null: leave the box as it opened
    std::u16string sent;
  } cases[] = {{nullptr, saved}, {"newpass1", Digest("newpass1")}, {"oldpass1", saved}};
  for (const auto& c : cases) {
    ConfigStoreData d;
    d.history0 = {u"player01"};
    d.savePassword = 1;
    d.loginKind = 0;
    d.accountName = u"player01";
    d.passwordDigest = saved;
    StoreConfig(d);
    PhaseDriver driver;
    driver.Do([&] {
      CMainDlg* dlg = driver.Dialog();
      EXPECT_TRUE(dlg->ControlAs<QCheckBox>(CMainDlg::kSavePassword)->isChecked());
      // An MD5 digest in hex has 32 characters, more than the 20 that can be typed into this box,
      // so filling it must not cut the text to the typing limit.
      EXPECT_EQ(Password(dlg)->text().toStdU16String(), saved);
      if (c.typed) {
        Password(dlg)->setFocus();
        // The saved digest has to go completely; keys added to it would make a password that
        // nobody typed.
        QTest::keyClick(Password(dlg), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Password(dlg), Qt::Key_Backspace);
        QTest::keyClicks(Password(dlg), c.typed);
      }
      ClickLogin(dlg);
    });
    PhaseOutcome outcome = driver.Run();
    EXPECT_EQ(outcome.loginOk, 1);
    auto requests = server_->LoginRequests();
    ASSERT_FALSE(requests.empty());
    // The server lives through all the rows and keeps their requests, so the last one belongs to
    // this row.
    EXPECT_EQ(requests.back().digest, c.sent) << (c.typed ? c.typed : "(saved)");
    EXPECT_EQ(StoredConfig().savePassword, 1);
  }
}

TEST_F(LoginDialogTest, ControlsAreDisabledWhileBusyAndRegisterMinimiseCloseStayEnabled) {
  // Set before the phase starts, so the reply cannot arrive and end the busy state before the
  // checks below have run.
  server_->Hold(true);
  PhaseDriver driver;
  driver
      .Do([&] {
        Type(driver.Dialog(), "player01", "secret1");
        ClickLogin(driver.Dialog());
      })
      .Then([&] { return driver.Dialog()->IsBusy() && !server_->LoginRequests().empty(); },
            [&] {
              CMainDlg* dlg = driver.Dialog();
              // These are the controls that could change or repeat the attempt in progress.
              for (int id : {CMainDlg::kAccount, CMainDlg::kPassword, CMainDlg::kAutoLogin, CMainDlg::kSavePassword,
                             CMainDlg::kPlatformAccount, CMainDlg::kLogin})
                EXPECT_FALSE(dlg->Control(id)->isEnabled()) << id;
              for (int id : {CMainDlg::kRegister, CMainDlg::kMinimise, CMainDlg::kClose})
                EXPECT_TRUE(dlg->Control(id)->isEnabled()) << id;
              // The disabled login button shows its disabled picture.
              EXPECT_EQ(static_cast<CBitmapButton*>(dlg->Control(CMainDlg::kLogin))->CurrentImage(), 3);
              // The login loop asks the dialog whether it is busy.
              std::int32_t busy = 0;
              // The address of busy travels in the message parameter and the dialog writes its
              // answer there. The call returns only after the message is handled, so a local
              // variable is enough.
              platform::SendWindowMessage(dlg->Handle(), UM_QUERY_LOGIN_BUSY, reinterpret_cast<platform::WParam>(&busy),
                                          0);
              EXPECT_EQ(busy, 1);
              // Without this the reply would stay held and the phase could not end by logging in.
              server_->Hold(false);
            });
  PhaseOutcome outcome = driver.Run();
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.loginOk, 1);
}

// Needs no server or phase, so the dialog is created directly and receives its events from the
// test.
TEST_F(LoginDialogTest, PasswordBoxRefusesPasteCopyCutUndoAndTheContextMenu) {
  CMainDlg dlg;
  ASSERT_TRUE(dlg.Create(1));
  QLineEdit* pw = Password(&dlg);
  pw->setFocus();
  QTest::keyClicks(pw, "abcd");
  // A known text in the clipboard serves both directions: a paste would change the box, and a copy
  // or cut would change the clipboard.
  QApplication::clipboard()->setText("pasted-text");
  QTest::keyClick(pw, Qt::Key_V, Qt::ControlModifier);
  // Shift+Insert is the second key combination for paste and has to be refused as well as Ctrl+V.
  QTest::keyClick(pw, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(pw->text(), "abcd");
  // The box has typed text to take back at this point, so an undo that worked would show.
  QTest::keyClick(pw, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(pw->text(), "abcd");
  // Without a selection, cut and copy would have nothing to take and the checks would pass for the
  // wrong reason.
  QTest::keyClick(pw, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(pw, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(pw, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(pw->text(), "abcd");
  EXPECT_EQ(QApplication::clipboard()->text(), "pasted-text");
  QTest::mouseClick(pw, Qt::RightButton);
  // Sent explicitly, so that the check does not depend on the right click producing a context menu
  // event.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2), pw->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(pw, &menu);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // Typing still works, up to 20 characters.
  pw->clear();
  // Of the 24 characters typed, the last four are dropped.
  QTest::keyClicks(pw, "123456789012345678901234");
  EXPECT_EQ(pw->text(), "12345678901234567890");
  // The account box takes 12.
  QTest::keyClicks(Account(&dlg)->lineEdit(), "abcdefghijklmnop");
  EXPECT_EQ(Account(&dlg)->currentText(), "abcdefghijkl");
}

TEST_F(LoginDialogTest, DraggingTheSurfaceMovesTheDialog) {
  CMainDlg dlg;
  ASSERT_TRUE(dlg.Create(1));
  QPoint start = dlg.pos();
  // Builds each mouse event by hand, with the global position worked out from where the dialog is
  // at that moment. As Qt expects, a move names no button of its own and gives the held ones in
  // buttons.
  auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    QMouseEvent e(type, local, dlg.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &e);
  };
  // The press at (60, 300) fixes the grip. The move to (90, 340) is 30 to the right and 40 down,
  // and the dialog must shift by exactly that much.
  send(QEvent::MouseButtonPress, QPoint(60, 300), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(90, 340), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(90, 340), Qt::NoButton);
  EXPECT_EQ(dlg.pos(), start + QPoint(30, 40));
  // Without the release being noticed, this move would drag the dialog again.
  send(QEvent::MouseMove, QPoint(10, 10), Qt::NoButton);  // released: no more moving
  EXPECT_EQ(dlg.pos(), start + QPoint(30, 40));
}

// Runs four phases against one server, so its list of requests grows through the test: none after
// Escape, one after Enter in the password box, two after Enter in the account box.
TEST_F(LoginDialogTest, EscapeEndsThePhaseWithLoginOk0AndEnterLogsIn) {
  PhaseDriver escape;
  escape
      .Do([&] {
        // Minimising must not end the phase; the dialog is restored and is still there for Escape
        // 50 ms later.
        QTest::mouseClick(Button(escape.Dialog(), CMainDlg::kMinimise), Qt::LeftButton);
        EXPECT_TRUE(escape.Dialog()->isMinimized());
        escape.Dialog()->showNormal();
      })
      .Then(After(50), [&] { Escape(escape.Dialog()); });
  PhaseOutcome outcome = escape.Run();
  EXPECT_TRUE(outcome.ran);
  EXPECT_EQ(outcome.loginOk, 0);
  // Escape leaves without even opening a connection.
  EXPECT_EQ(server_->Connections(), 0);

  PhaseDriver enter;
  enter.Do([&] {
    Type(enter.Dialog(), "player02", "secret2");
    QTest::keyClick(Password(enter.Dialog()), Qt::Key_Return);
  });
  outcome = enter.Run();
  EXPECT_EQ(outcome.loginOk, 1);
  ASSERT_EQ(server_->LoginRequests().size(), 1u);
  EXPECT_EQ(server_->LoginRequests()[0].account, u"player02");

  // Enter in the account box is the dialog's Enter too.
  PhaseDriver enterInAccount;
  enterInAccount.Do([&] {
    Type(enterInAccount.Dialog(), "player03", "secret3");
    Account(enterInAccount.Dialog())->setFocus();
    // The key goes to the combo box itself, which must pass it on as the dialog's Enter instead of
    // using it up.
    QTest::keyClick(Account(enterInAccount.Dialog()), Qt::Key_Return);
  });
  outcome = enterInAccount.Run();
  EXPECT_EQ(outcome.loginOk, 1);
  ASSERT_EQ(server_->LoginRequests().size(), 2u);
  EXPECT_EQ(server_->LoginRequests()[1].account, u"player03");

  PhaseDriver closeButton;
  // Closing with the button counts as leaving without a login, like Escape.
  closeButton.Do([&] { QTest::mouseClick(Button(closeButton.Dialog(), CMainDlg::kClose), Qt::LeftButton); });
  outcome = closeButton.Run();
  EXPECT_EQ(outcome.loginOk, 0);
}

TEST_F(LoginDialogTest, AutomaticLoginIsKeptAndHonouredAtTheNextStart) {
  // First run: tick the box and log in; the flag is stored.
  PhaseDriver first;
  first.Do([&] {
    Type(first.Dialog(), "player01", "secret1");
    // Only the automatic login box is clicked; the password box's tick is expected to follow from
    // it.
    QTest::mouseClick(first.Dialog()->Control(CMainDlg::kAutoLogin), Qt::LeftButton);
    ClickLogin(first.Dialog());
  });
  EXPECT_EQ(first.Run().loginOk, 1);
  EXPECT_EQ(StoredConfig().autoLogin, 1);
  EXPECT_EQ(StoredConfig().savePassword, 1) << "automatic login ticks 保存密码";
  EXPECT_TRUE(IsAutoLogin());
  // Next start: nobody touches the dialog.
  PhaseDriver second;
  // No step is queued, so nothing but the automatic login can bring this phase to a successful
  // end.
  PhaseOutcome outcome = second.Run();
  EXPECT_EQ(outcome.loginOk, 1);
  // The second request shows that the second start really logged in, rather than reporting the
  // result left from the first.
  ASSERT_EQ(server_->LoginRequests().size(), 2u);
  EXPECT_EQ(server_->LoginRequests()[1].account, u"player01");
  EXPECT_EQ(server_->LoginRequests()[1].digest, Digest("secret1"));
}

// Automatic login logs in with the saved password: the two boxes go
// together, a store that asks for it with "保存密码" off still logs in with
// its digest, and one without a digest shows the dialog and waits.
TEST_F(LoginDialogTest, AutomaticLoginImpliesASavedPassword) {
  PhaseDriver boxes;
  boxes.Do([&] {
    auto* autoLogin = boxes.Dialog()->ControlAs<QCheckBox>(CMainDlg::kAutoLogin);
    auto* save = boxes.Dialog()->ControlAs<QCheckBox>(CMainDlg::kSavePassword);
    // The two boxes, step by step: ticking automatic login ticks the saved password too; clearing
    // the saved password clears both; ticking the saved password again leaves automatic login off.
    QTest::mouseClick(autoLogin, Qt::LeftButton);
    EXPECT_TRUE(autoLogin->isChecked());
    EXPECT_TRUE(save->isChecked());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(save->isChecked());
    EXPECT_FALSE(autoLogin->isChecked());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(save->isChecked());
    EXPECT_FALSE(autoLogin->isChecked()) << "a saved password alone does not log in by itself";
    QTest::mouseClick(Button(boxes.Dialog(), CMainDlg::kClose), Qt::LeftButton);
  });
  EXPECT_EQ(boxes.Run().loginOk, 0);

  ConfigStoreData d;
  d.history0 = {u"player01"};
  d.autoLogin = 1;
  // The contradictory store: automatic login is on, the saved password is off, yet a digest is
  // there.
  d.savePassword = 0;
  d.accountName = u"player01";
  d.passwordDigest = Digest("secret1");
  d.lastServer = u"DX1";
  d.lastServerNumber = 1;
  StoreConfig(d);
  PhaseDriver unattended;
  EXPECT_EQ(unattended.Run().loginOk, 1);
  ASSERT_EQ(server_->LoginRequests().size(), 1u);
  EXPECT_EQ(server_->LoginRequests()[0].digest, Digest("secret1"));
  // The login has also put the store right: savePassword was written as 0 and is now 1.
  EXPECT_EQ(StoredConfig().savePassword, 1);

  // The opposite store: both flags are on but there is no digest to log in with.
  d.passwordDigest.clear();
  d.savePassword = 1;
  StoreConfig(d);
  // The application object outlives the run before, so a digest left there could otherwise stand
  // in for the one missing from the store.
  CGXApp::GetInstance().passwordDigest.clear();
  PhaseDriver waiting;
  // Starts at -1 so that the check for 0 below fails if the step never ran.
  int notices = -1;
  waiting
      .Do([&] {
        // Posted after whatever the opening posted, so handled after it.
        platform::PostWindowMessage(waiting.Dialog()->Handle(), WM_COMMAND_MESSAGE, CMainDlg::kMinimise, 0);
      })
      .Then([&] { return waiting.Dialog()->isMinimized(); },
            [&] {
              // Read inside the step, while the dialog still exists.
              notices = waiting.Dialog()->NoticeCount();
              EXPECT_TRUE(waiting.Dialog()->ControlAs<QCheckBox>(CMainDlg::kAutoLogin)->isChecked());
              EXPECT_TRUE(Password(waiting.Dialog())->text().isEmpty());
              QTest::mouseClick(Button(waiting.Dialog(), CMainDlg::kClose), Qt::LeftButton);
            });
  PhaseOutcome outcome = waiting.Run();
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.loginOk, 0);
  EXPECT_EQ(notices, 0) << "no 登陆失败！ notice";
  // The one request is from the run before; this run added none.
  EXPECT_EQ(server_->LoginRequests().size(), 1u) << "no login without a password";
}

// Decides when a successful login adds its account at the front of the history. With abcde and
// other01 stored, abcd adds nothing because abcde begins with it, while newuser9 matches no entry
// and becomes the first of three.
TEST_F(LoginDialogTest, HistoryAfterASuccessfulLogin) {
  const struct {
    const char* typed;  // null: pick the second entry from the box
    std::vector<std::u16string> after;
  } cases[] = {
      {"abcd", {u"abcde", u"other01"}},   // an entry begins with it: not added
      {"ABCDE", {u"abcde", u"other01"}},  // ignoring case
      {"newuser9", {u"newuser9", u"abcde", u"other01"}},
      {nullptr, {u"abcde", u"other01"}},  // picked entries keep their place
  };
  for (const auto& c : cases) {
    ConfigStoreData d;
    // Each row starts from the same two entries, so what an earlier row added does not carry over.
    d.history0 = {u"abcde", u"other01"};
    d.loginKind = 0;
    StoreConfig(d);
    PhaseDriver driver;
    driver.Do([&] {
      CMainDlg* dlg = driver.Dialog();
      if (c.typed) {
        Account(dlg)->setFocus();
        QTest::keyClick(Account(dlg)->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Account(dlg)->lineEdit(), c.typed);
      } else {
        Account(dlg)->setCurrentIndex(1);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // test emits it to stand for the pick.
        emit Account(dlg)->activated(1);
      }
      Password(dlg)->setFocus();
      QTest::keyClicks(Password(dlg), "secret1");
      ClickLogin(dlg);
    });
    EXPECT_EQ(driver.Run().loginOk, 1);
    EXPECT_EQ(StoredConfig().history0, c.after) << (c.typed ? c.typed : "(picked)");
    if (!c.typed) {
      // The history looks the same whether or not the pick worked, so the request has to show that
      // the second entry was used.
      EXPECT_EQ(server_->LoginRequests().back().account, u"other01");
    }
  }
}

// The rows fit a search that ignores case, begins at the second entry and comes to the first one
// last. For abcd that finds abcde at 1 before the exact match at 0; with xyz12 in second place it
// comes round to 0. An account that matches nothing, or an empty one, selects entry 0.
TEST_F(LoginDialogTest, OpeningSelectsTheEntryTheLastAccountBeginsWith) {
  const struct {
    std::vector<std::u16string> history;
    std::u16string account;
    int selected;
  } cases[] = {
      {{u"abcd", u"abcde"}, u"abcd", 1},  // an exact first entry loses to a later one
      {{u"abcd", u"xyz12"}, u"abcd", 0}, {{u"zzzz", u"Abc12", u"abc13"}, u"abc1", 1},
      {{u"zzzz", u"yyyy"}, u"none", 0},  {{u"zzzz", u"yyyy"}, u"", 0},
  };
  for (const auto& c : cases) {
    ConfigStoreData d;
    d.history0 = c.history;
    d.loginKind = 0;
    d.accountName = c.account;
    StoreConfig(d);
    // Opening the dialog is enough to set the selection, so no phase is run and nothing is sent.
    CMainDlg dlg;
    ASSERT_TRUE(dlg.Create(1));
    EXPECT_EQ(dlg.AccountSelection(), c.selected);
    EXPECT_EQ(dlg.VersionText(), u"1.0.7");
  }
}

// Damages one part of the installation per row and then tries a normal login. The dialog must open
// at a usable size every time, while the row says whether the login still goes out and whether the
// window is cut to the skin's outline.
TEST_F(LoginDialogTest, BadInstallationsStillOpenAndWork) {
  const struct {
    const char* name;
    // Gets the port too, because a row that rewrites the scripts must keep them pointing at the
    // fixture server.
    std::function<void(testsupport::InstallFolder&, int)> damage;
    bool logsIn;
    bool shaped;  // the skin's outline was cut from the window
  } cases[] = {
      {"foreign config.db",
       [](testsupport::InstallFolder& f, int) { f.WriteFile("config.db", std::string(300, '\x5a')); }, true, true},
      {"truncated config.db",
       [](testsupport::InstallFolder&, int) {
         // The store is cut to 40 bytes before the cipher is applied, so the reader deciphers it
         // correctly and then runs out of data in the middle, a different failure from the foreign
         // file above.
         ConfigStoreData d;
         d.history0 = {u"player01", u"player02"};
         auto bytes = BuildConfigStore(d);
         bytes.resize(40);
         ApplyStoresCipher(bytes);
         std::ofstream(ConfigStorePath(), std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), 40);
       },
       true, true},
      {"damaged info.db", [](testsupport::InstallFolder& f, int) { f.WriteFile("info.db", "xyz"); }, true, true},
      {"skin script that errors",
       [](testsupport::InstallFolder& f, int port) {
         auto scripts = testsupport::DefaultScripts(port);
         // The error comes after the background table has been assigned, so what the script
         // defined up to then still has to count: this row expects a shaped window.
         scripts["Login.luac"] =
             "LOGIN_MAIN_BG = { Rect = \"0,0,550,350\", TexFile = \"skin\\\\login_bg.bmp\" }\n"
             "error(\"bad skin\")";
         // Starts with the signature of a compiled Lua chunk but has no valid chunk behind it, so
         // loading it fails.
         scripts["msgRes.luac"] = "!raw:\x1bLua\x51garbage";
         f.WriteArchive(scripts);
       },
       true, true},
      {"damaged Rect numbers",
       [](testsupport::InstallFolder& f, int port) {
         auto scripts = testsupport::DefaultScripts(port);
         // Added after the default script, so these assignments take the place of the earlier
         // tables. In C++, converting nan, an infinity or 1e30 to an int has no defined result, so
         // such numbers have to be caught before they become a geometry.
         scripts["Login.luac"] +=
             "LOGIN_IMAGE = { Rect = \"nan,inf,-inf,1e30\", TexFile = \"skin\\\\login_logo.bmp\" }\n"
             "LOGIN_PASSWORD_WND = { Rect = \"150,226,nan,1e30\" }\n";
         f.WriteArchive(scripts);
       },
       true, true},
      // Without a background the dialog keeps its template's size and stays
      // rectangular, so that it can be seen and used.
      {"missing bitmaps", [](testsupport::InstallFolder& f, int) { fs::remove_all(f.Path() / "skin"); }, true, false},
      {"no login.gxp", [](testsupport::InstallFolder& f, int) { fs::remove(f.Path() / "login.gxp"); }, false, false},
      // Without an account store the opening stops before the server list
      // and the shape: the dialog shows, a login attempt does nothing.
      {"config.db cannot be opened",
       [](testsupport::InstallFolder& f, int) { fs::create_directory(f.Path() / "config.db"); }, false, false},
  };
  for (const auto& c : cases) {
    // GoogleTest runs SetUp and TearDown once for the whole test, so they are called here to give
    // each row an undamaged folder and a server with no recorded requests.
    TearDown();
    SetUp();
    // Must come before the driver runs, since the files are read when the phase opens the dialog.
    c.damage(*folder_, server_->Port());
    PhaseDriver driver;
    driver.Do([&] {
      CMainDlg* dlg = driver.Dialog();
      EXPECT_TRUE(dlg->isVisible()) << c.name;
      EXPECT_GT(dlg->width(), 100) << c.name;
      EXPECT_GT(dlg->height(), 100) << c.name;
      // An empty mask means a plain rectangle, so a mask with any area in it shows that the
      // outline was applied.
      EXPECT_EQ(!dlg->mask().isEmpty(), c.shaped) << c.name;
      Type(dlg, "player09", "secret9");
      ClickLogin(dlg);
    });
    // A login that goes out ends the phase by itself; one that cannot (no
    // server list) leaves the dialog idle, and nothing reaches the server.
    if (!c.logsIn) {
      // The 300 ms give a login that should not go out the time to show itself; Escape then ends
      // the phase, which would otherwise run into the time limit.
      driver.Then(After(300), [&] {
        EXPECT_FALSE(driver.Dialog()->IsBusy()) << c.name;
        Escape(driver.Dialog());
      });
    }
    PhaseOutcome outcome = driver.Run();
    EXPECT_TRUE(outcome.ran) << c.name;
    EXPECT_FALSE(outcome.timedOut) << c.name;
    EXPECT_EQ(outcome.loginOk, c.logsIn ? 1 : 0) << c.name;
    // Checked on the server's side as well, so a row that must not log in is known to have sent no
    // login request.
    EXPECT_EQ(server_->LoginRequests().size(), c.logsIn ? 1u : 0u) << c.name;
  }
}
