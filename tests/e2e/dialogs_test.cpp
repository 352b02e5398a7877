// The demo's dialogs with the demo content: the registration dialog stores
// an account on the platform through the registration connection and the
// client then logs in with it; the login dialog and the updater as they look
// with the demo skin. Screenshots go to GX_SCREENSHOT_DIR (scripts/demo.sh
// sets it) or <build>/screenshots.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <csignal>

#include "common/md5.h"
#include "core/gx_app.h"
#include "core/services.h"
#include "e2e_support.h"
#include "login/bitmap_button.h"
#include "login/box_dlg.h"
#include "login/main_dlg.h"
#include "login/regist_dlg.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "net/network_service.h"
#include "platform/message_loop.h"
#include "platform/termination.h"
#include "platform/window_messages.h"
#include "platform/program_folder.h"
#include "update/bitmap_button.h"
#include "update/update_dlg.h"
#include "update/webpull_api.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds (a safety bound only).
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  return WaitFor(
      [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
      },
      limit);
}

fs::path ShotFolder() {
  const char* env = std::getenv("GX_SCREENSHOT_DIR");
  fs::path dir = env && *env ? fs::path(env) : fs::path(GX_E2E_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  return dir;
}

// The widget as a person sees it: outside its window shape the desktop
// (grey) shows through, so cut corners are visible.
bool SaveShot(QWidget* widget, const std::string& name) {
  QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QRegion mask = widget->mask();
  QImage out(shot.size() + QSize(16, 16), QImage::Format_RGB32);
  out.fill(QColor(128, 128, 128));
  QPainter p(&out);
  if (!mask.isEmpty()) p.setClipRegion(mask.translated(8, 8));
  p.drawImage(8, 8, shot);
  p.end();
  fs::path file = ShotFolder() / (name + ".png");
  std::fprintf(stderr, "screenshot %s\n", file.c_str());
  return out.save(QString::fromStdString(file.string()), "PNG");
}

// Selects the entry `text` of a list and notifies the dialog as a user would.
bool Choose(QComboBox* box, const QString& text) {
  int i = box->findText(text);
  if (i < 0) return false;
  box->setCurrentIndex(i);
  emit box->activated(i);
  return true;
}

class E2EDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_ = std::make_unique<DemoFolder>();
    // 8 KiB a second: the hall script group takes a few seconds to come.
    platform_ = std::make_unique<Platform>(demo_->Path(), std::vector<std::string>{"--http-rate", "8"});
    ASSERT_TRUE(platform_->Ready());
    demo_->UsePlatform(*platform_);
    previous_ = fs::current_path();
    platform::OverrideProgramFolderForTesting(demo_->Path());
    fs::current_path(demo_->Path());  // skin bitmaps are taken from the current folder
  }
  void TearDown() override {
    GetRegNet().Close();
    CGXApp::GetInstance().registrationDialogWindow = 0;
    fs::current_path(previous_);
    platform::OverrideProgramFolderForTesting({});
    platform_.reset();
    demo_.reset();
  }
  std::unique_ptr<DemoFolder> demo_;
  std::unique_ptr<Platform> platform_;
  fs::path previous_;
};

TEST_F(E2EDialogs, RegistrationStoresTheAccountAndItLogsIn) {
  CGXApp::GetInstance().regServerLost = 0;
  ConnectRegistration();
  ASSERT_TRUE(Pump([&] { return FindLine(platform_->Record(), "event conn=reg connected") >= 0; }));
  CRegistDlg dlg;
  dlg.Open(nullptr);
  dlg.show();
  auto list = [&](int id) { return dlg.ControlAs<QComboBox>(id); };
  auto edit = [&](int id) { return dlg.ControlAs<QLineEdit>(id); };
  // The demo's region list: six provinces.
  ASSERT_EQ(list(CRegistDlg::kProvince)->count(), 6);
  EXPECT_EQ(list(CRegistDlg::kProvince)->itemText(0), QStringLiteral("北京市"));
  ASSERT_TRUE(Choose(list(CRegistDlg::kProvince), QStringLiteral("广东省")));
  ASSERT_TRUE(Choose(list(CRegistDlg::kCity), QStringLiteral("深圳市")));
  ASSERT_TRUE(Choose(list(CRegistDlg::kCounty), QStringLiteral("南山区")));
  edit(CRegistDlg::kAccount)->setText("player2024");
  edit(CRegistDlg::kPassword1)->setText("newpass1");
  edit(CRegistDlg::kPassword2)->setText("newpass1");
  edit(CRegistDlg::kNickname)->setText(QStringLiteral("新来的玩家"));
  edit(CRegistDlg::kReferrer)->setText("demo");
  QTest::mouseClick(dlg.Control(CRegistDlg::kGetCode), Qt::LeftButton);
  edit(CRegistDlg::kCode)->setText(QString::fromStdString(dlg.ExpectedCode()));
  Pump([] { return false; }, 300ms);  // let it paint
  EXPECT_TRUE(SaveShot(&dlg, "registration_dialog"));

  // A nickname with a word of the demo's word list is refused locally.
  edit(CRegistDlg::kNickname)->setText(QStringLiteral("我是管理员"));
  int before = dlg.NoticeCount();
  QTest::mouseClick(dlg.Control(CRegistDlg::kRegister), Qt::LeftButton);
  ASSERT_TRUE(Pump([&] { return dlg.NoticeCount() > before; }));
  EXPECT_EQ(dlg.LastNoticeText(), u"昵称中含有敏感字符！");

  edit(CRegistDlg::kNickname)->setText(QStringLiteral("新来的玩家"));
  before = dlg.NoticeCount();
  QTest::mouseClick(dlg.Control(CRegistDlg::kRegister), Qt::LeftButton);
  ASSERT_TRUE(Pump([&] { return dlg.NoticeCount() > before; }));
  EXPECT_EQ(dlg.LastNoticeText(), u"恭喜您，注册成功！");
  EXPECT_GE(FindLine(platform_->Record(), "register account=player2024 result=1 city=0755 county=440305"), 0);
  EXPECT_NE(ReadFile(demo_->Path() / "platform" / "accounts.txt")
                .find("player2024\t" + CGXMD5("newpass1").HexDigestA() + "\t新来的玩家"),
            std::string::npos);
  dlg.close();
  GetRegNet().Close();

  // The same account a second time: "此帐户已存在！" (result 3).
  // A real client process logs in with the new account and reaches the hall.
  demo_->SetHall(1000, 4);
  demo_->SetAutoLogin("player2024", "newpass1");
  Process client = demo_->StartClient({"-n"});
  ASSERT_TRUE(
      WaitFor([&] { return FindLine(platform_->Record(), "event conn=hall identify=ok sylid=1004") >= 0; }, 60s))
      << ReadFile(demo_->ClientLog());
  EXPECT_GE(FindLine(platform_->Record(), "login account=player2024 result=ok"), 0);
  client.Kill();
}

TEST_F(E2EDialogs, UpdaterShowsTheDownloadWithTheDemoPictures) {
  std::string error;
  auto webpull = update::WebpullApi::Load(demo_->Path() / "Webpull.dll", &error);
  ASSERT_TRUE(webpull) << error;
  std::string pending;
  // A platform pass polled every 300 ms; the slow update server (see the
  // fixture below) keeps the download of the hall script group in progress
  // long enough to be seen, and the close button ends the pass before it
  // would start the client.
  update::CUpdateDlg dlg(webpull.get(), pending, update::UpdateArgs{"-a", ""}, 300);
  dlg.show();
  // Shown while the hall script group comes in.
  ASSERT_TRUE(Pump([&] { return fs::exists(demo_->Path() / "verser.ini"); }));
  Pump([] { return false; }, 1500ms);
  EXPECT_TRUE(SaveShot(&dlg, "updater"));
  // The close button ends it without starting the client.
  QTest::mouseClick(static_cast<QWidget*>(dlg.CloseButton()), Qt::LeftButton);
  Pump([&] { return !dlg.isVisible(); }, 5s);
}

TEST_F(E2EDialogs, LoginDialogAndNoticeWithTheDemoSkin) {
  demo_->SetAutoLogin("demo", "demo123");  // remembered account and digest, but:
  ASSERT_EQ(std::system(("\"" GX_E2E_STORETOOL "\" write-config --dir \"" + demo_->Path().string() +
                         "\" --auto-login 0 > /dev/null")
                            .c_str()),
            0);
  CMainDlg dlg;
  ASSERT_TRUE(dlg.Create(core::SHOW_NORMAL));
  Pump([] { return false; }, 500ms);
  // Sized from the skin's background; the account remembered in config.db.
  EXPECT_EQ(dlg.size(), QSize(550, 350));
  EXPECT_FALSE(dlg.mask().isEmpty()) << "the key-coloured corners are cut";
  EXPECT_FALSE(dlg.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(dlg.mask().contains(QPoint(275, 175)));
  EXPECT_TRUE(SaveShot(&dlg, "login_dialog"));
  // Control 1017 sits beside the password box, not over it, and shows the
  // skin's picture, pixel for pixel.
  QWidget* button3 = dlg.Control(CMainDlg::kButton3);
  const QRect place = button3->geometry();
  EXPECT_FALSE(place.intersects(dlg.Control(CMainDlg::kPassword)->geometry())) << "over the password box";
  EXPECT_TRUE(QRect(QPoint(0, 0), dlg.size()).contains(place));
  const QImage strip(QString::fromStdString((demo_->Path() / "skin" / "btn_keyboard.bmp").string()));
  ASSERT_FALSE(strip.isNull());
  const QImage picture = strip.copy(0, 0, strip.width() / 4, strip.height()).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(place.size(), picture.size());
  const QImage shown = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
  int compared = 0, differing = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb want = picture.pixel(x, y);
      if ((want & 0xFFFFFF) == 0xFF00FF) continue;  // key colour: the dialog shows through
      ++compared;
      differing += shown.pixel(place.x() + x, place.y() + y) != want;
    }
  EXPECT_GT(compared, picture.width() * picture.height() / 2);
  EXPECT_EQ(differing, 0) << "control 1017 does not show its picture";
  dlg.OnCloseCommand();
  // Closing ends the loop the dialog runs in; shown outside one, it ends the
  // next loop at once (with code 2), so nothing is left for a later login.
  bool passRan = false;
  EXPECT_EQ(platform::RunPollingLoop([&] {
              passRan = true;
              platform::PostQuitMessage(-1);
            }),
            2);
  EXPECT_FALSE(passRan);

  CGXBoxDlg box(u"提示", u"用户密码错误！");
  box.Open(nullptr);
  box.show();
  Pump([] { return false; }, 300ms);
  EXPECT_TRUE(SaveShot(&box, "message_box"));
  box.close();
  // The text's pixels (its colour, RGB(200, 62, 0)) are centred over the
  // buttons; a text of whole characters, whose ink is as wide as the text
  // (a full-width "！" leaves its right half blank).
  CGXBoxDlg plain(u"提示", u"用户名或密码错误");
  plain.Open(nullptr);
  plain.show();
  Pump([] { return false; }, 300ms);
  const QImage boxShot = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect line = plain.Control(1011)->geometry();
  int left = boxShot.width(), right = -1;
  for (int y = line.top(); y <= line.bottom(); ++y)
    for (int x = 0; x < boxShot.width(); ++x) {
      const QColor c(boxShot.pixel(x, y));
      if (c.red() > 150 && c.green() < 120 && c.blue() < 80) left = std::min(left, x), right = std::max(right, x);
    }
  ASSERT_GE(right, 0) << "no text seen";
  const int buttonsCentre = (plain.OkButton()->geometry().left() + plain.CancelButton()->geometry().right()) / 2;
  EXPECT_NEAR((left + right) / 2, buttonsCentre, 3) << "text " << left << ".." << right;
  EXPECT_NEAR((left + right) / 2, plain.width() / 2, 3);
  plain.close();
}

// The same installation against a hostile platform; the dialogs run as the
// client runs them, inside the login loop.
class E2EHostileDialogs : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& platformArgs) {
    // The boxes really open and wait for a person.
    const char* unattended = std::getenv("GX_UNATTENDED");
    unattended_ = unattended ? unattended : "";
    setenv("GX_UNATTENDED", "0", 1);
    demo_ = std::make_unique<DemoFolder>();
    platform_ = std::make_unique<Platform>(demo_->Path(), platformArgs);
    ASSERT_TRUE(platform_->Ready());
    demo_->UsePlatform(*platform_);
    demo_->SetAutoLogin("demo", "demo123");  // remembered account and digest, but:
    ASSERT_EQ(std::system(("\"" GX_E2E_STORETOOL "\" write-config --dir \"" + demo_->Path().string() +
                           "\" --auto-login 0 > /dev/null")
                              .c_str()),
              0);
    previous_ = fs::current_path();
    platform::OverrideProgramFolderForTesting(demo_->Path());
    fs::current_path(demo_->Path());
    core::ClientServices services;
    InstallLoginServices(services);
    services.network = &net::NetworkService();
    core::InstallClientServices(std::move(services));
    CGXApp::GetInstance().loginOk = 0;
  }
  void TearDown() override {
    setenv("GX_UNATTENDED", unattended_.c_str(), 1);
    core::InstallClientServices({});
    GetRegNet().Close();
    GetLoginNet().Close();
    CGXApp& app = CGXApp::GetInstance();
    app.registrationDialogWindow = 0;
    app.loginOk = 0;
    app.WithdrawStopForTesting();
    if (!previous_.empty()) fs::current_path(previous_);
    platform::OverrideProgramFolderForTesting({});
    platform_.reset();
    demo_.reset();
  }
  // Runs the login phase with `step` called every 20 ms inside whatever loop
  // runs (the dialogs' modal loops included); after `limit` every dialog is
  // ended so that a fault shows as a failure, not a hang.
  bool RunLoginPhaseDriven(const std::function<void()>& step, bool& timedOut, std::chrono::seconds limit = 90s) {
    QTimer driver;
    auto end = std::chrono::steady_clock::now() + limit;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (std::chrono::steady_clock::now() < end) return step();
      if (timedOut) return;
      timedOut = true;
      CGXApp::GetInstance().RequestStop();
    });
    driver.start(20);
    return CGXApp::GetInstance().RunLoginPhase(u"", core::SHOW_NORMAL);
  }
  static int VisibleBoxes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<CGXBoxDlg*>(w) && w->isVisible()) ++n;
    return n;
  }
  static CRegistDlg* OpenRegistration() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<CRegistDlg*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  std::unique_ptr<DemoFolder> demo_;
  std::unique_ptr<Platform> platform_;
  fs::path previous_;
  std::string unattended_;
};

TEST_F(E2EHostileDialogs, TwentyThousandRegistrationRepliesShowOneBoxAtATime) {
  Start({"--reg-replies", "20000"});
  CGXApp& app = CGXApp::GetInstance();
  bool asked = false, sent = false, timedOut = false;
  int maxBoxes = 0, notices = 0;
  bool ran = RunLoginPhaseDriven(
      [&] {
        maxBoxes = std::max(maxBoxes, VisibleBoxes());
        if (!asked && app.loginDialogWindow) {
          asked = true;
          platform::PostWindowMessage(app.loginDialogWindow, WM_COMMAND_MESSAGE, CMainDlg::kRegister, 0);
        }
        CRegistDlg* reg = OpenRegistration();
        if (!reg) return;
        if (!sent) {
          sent = true;
          SendRegistration(u"0755", u"440305", u"stream01", u"洪水测试", 1, CGXMD5("pass1234").HexDigestW(), u"");
        }
        notices = reg->NoticeCount();
        if (notices >= 20000) {
          reg->CloseNotice();
          platform::PostWindowMessage(app.loginDialogWindow, WM_COMMAND_MESSAGE, CMainDlg::kClose, 0);
          reg->CloseWithOwner();
        }
      },
      timedOut);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(timedOut) << notices << " notices";
  EXPECT_GE(notices, 20000);
  EXPECT_EQ(maxBoxes, 1) << "the replies replace the open box's text";
  EXPECT_GE(FindLine(platform_->Record(), "register account=stream01 replies=20000"), 0)
      << ReadFile(platform_->RecordFile());
}

TEST_F(E2EHostileDialogs, ALoginThatSucceedsWithTheRegistrationDialogOpenClosesItAndEndsTheLoginAtOnce) {
  Start({});
  CGXApp& app = CGXApp::GetInstance();
  bool asked = false, loggingIn = false, timedOut = false;
  bool ran = RunLoginPhaseDriven(
      [&] {
        if (!asked && app.loginDialogWindow) {
          asked = true;
          platform::PostWindowMessage(app.loginDialogWindow, WM_COMMAND_MESSAGE, CMainDlg::kRegister, 0);
        }
        if (!loggingIn && OpenRegistration()) {
          loggingIn = true;  // the remembered account and digest, while the dialog is open
          platform::PostWindowMessage(app.loginDialogWindow, WM_COMMAND_MESSAGE, CMainDlg::kLogin, 0);
        }
      },
      timedOut);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(loggingIn);
  EXPECT_FALSE(timedOut) << "the login loop waited for the registration dialog";
  EXPECT_EQ(app.loginOk, 1);
  EXPECT_EQ(app.registrationDialogWindow, 0u);
  EXPECT_EQ(OpenRegistration(), nullptr);
  EXPECT_GE(FindLine(platform_->Record(), "login account=demo result=ok"), 0);
}

TEST_F(E2EHostileDialogs, SigtermWithTheRegistrationDialogAndANoticeOpenEndsTheLoginPhase) {
  Start({"--reg-busy"});
  ASSERT_TRUE(platform::CatchTerminationRequests());
  ASSERT_TRUE(platform::OnTerminationRequest([] { CGXApp::GetInstance().RequestStop(); }));
  CGXApp& app = CGXApp::GetInstance();
  bool asked = false, sent = false, signalled = false, timedOut = false;
  bool ran = RunLoginPhaseDriven(
      [&] {
        if (!asked && app.loginDialogWindow) {
          asked = true;
          platform::PostWindowMessage(app.loginDialogWindow, WM_COMMAND_MESSAGE, CMainDlg::kRegister, 0);
        }
        CRegistDlg* reg = OpenRegistration();
        if (reg && !sent) {
          sent = true;  // answered "系统繁忙,请稍后注册!": a box over the dialog
          SendRegistration(u"0755", u"440305", u"busy0001", u"繁忙测试", 1, CGXMD5("pass1234").HexDigestW(), u"");
        }
        if (reg && reg->NoticeOpen() && !signalled) {
          signalled = true;
          std::raise(SIGTERM);
        }
      },
      timedOut);
  platform::OnTerminationRequest([] {});
  EXPECT_TRUE(ran);
  EXPECT_TRUE(signalled);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(app.loginOk, 0);
  EXPECT_EQ(app.registrationDialogWindow, 0u);
  EXPECT_EQ(VisibleBoxes(), 0);
}

}  // namespace
}  // namespace e2e
