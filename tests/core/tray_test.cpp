// The tray's menu and commands, called the way the main window calls them.
// Offscreen there is no notification area, so the icon itself is not shown.
//
// This executable is also the "new client" that return-to-login starts: run
// with "-n" and GX_TRAY_TEST_RECORD set, it writes its arguments there.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "core/gx_app.h"
#include "core/services.h"
#include "core/tray.h"
#include "core/window_message_ids.h"
#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "platform/window_messages.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace {

using testsupport::PumpUntil;
using testsupport::ReadFile;

// The main window as the tray sees it: a widget and a message handle whose
// handler hands tray messages to the tray and closes the widget on the close
// message, as the client's main window does.
class FakeMainWindow : public core::IMainWindow {
 public:
  FakeMainWindow() {
    handle_ = platform::RegisterWindow([this](std::uint32_t msg, platform::WParam w, platform::LParam l) {
      messages.push_back({msg, w});
      if (tray) {
        if (auto handled = tray->HandleMessage(msg, w, l)) return *handled;
      }
      if (msg == platform::WM_CLOSE_MESSAGE) widget.close();
      return std::intptr_t(0);
    });
    widget.resize(200, 100);
    tray = std::make_unique<core::CGXTray>(&widget, handle_);
  }
  ~FakeMainWindow() override {
    tray.reset();
    platform::UnregisterWindow(handle_);
  }
  bool Create(const std::u16string&, int, int) override { return true; }
  platform::WindowHandle Window() const override { return handle_; }
  bool OnMessage(AppEvent&) override { return false; }
  void Tick() override {}

  bool Received(std::uint32_t msg, platform::WParam w = 0) const {
    for (auto& m : messages) {
      if (m.first == msg && (w == 0 || m.second == w)) return true;
    }
    return false;
  }

  QWidget widget;
  std::unique_ptr<core::CGXTray> tray;
  std::vector<std::pair<std::uint32_t, platform::WParam>> messages;

 private:
  platform::WindowHandle handle_ = 0;
};

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record = folder / "opened.txt";
    std::filesystem::path opener = folder / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("GX_OPEN_COMMAND", opener.c_str(), 1);
    main = std::make_unique<FakeMainWindow>();
    core::ClientServices services;
    services.existingMainWindow = [this]() -> core::IMainWindow* { return main.get(); };
    core::InstallClientServices(services);
  }
  void TearDown() override {
    CGXApp::GetInstance().WithdrawStopForTesting();  // the exit command asks the run to stop
    core::InstallClientServices(core::ClientServices{});
    main.reset();
    unsetenv("GX_OPEN_COMMAND");
  }
  void WriteLocalIni(const std::string& text) { std::ofstream(folder / "local.ini") << text; }
  std::vector<std::string> Opened() { return testsupport::ReadLines(record); }

  testsupport::ProgramFolder programFolder;
  const std::filesystem::path& folder = programFolder.Path();
  std::filesystem::path record;
  std::unique_ptr<FakeMainWindow> main;
};

TEST_F(TrayTest, RunsWithoutANotificationArea) {
  EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_FALSE(main->tray->IconShown());
  main->tray.reset();  // removing an icon that was never shown
  // Said once for each icon that cannot be shown, and the menu and its
  // commands still work without it.
  testing::internal::CaptureStderr();
  main->tray = std::make_unique<core::CGXTray>(&main->widget, main->Window());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "tray: the desktop has no notification area; running without a tray icon\n");
  EXPECT_FALSE(main->tray->IconShown());
  main->tray->ShowTrayMenu(10, 10);
  EXPECT_NE(main->tray->OpenMenu(), nullptr);
}

TEST_F(TrayTest, MenuHoldsTheFiveCommandsAndASeparator) {
  main->tray->ShowTrayMenu(30, 40);
  QMenu* menu = main->tray->OpenMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  std::vector<std::pair<std::u16string, uint>> items;
  for (QAction* a : menu->actions()) {
    items.push_back({a->isSeparator() ? u"-" : a->text().toStdU16String(), a->data().toUInt()});
  }
  const std::vector<std::pair<std::u16string, uint>> want = {
      {u"官网首页", 32785}, {u"在线充值", 32788}, {u"-", 0},
      {u"还原游戏", 32778}, {u"返回登陆", 32804}, {u"退出游戏", 32776}};
  EXPECT_EQ(items, want);
  // Closed without a choice (Escape, a click elsewhere): no command, and the menu goes.
  menu->close();
  ASSERT_TRUE(PumpUntil([&] { return main->tray->OpenMenu() == nullptr; }));
  EXPECT_FALSE(main->Received(platform::WM_COMMAND_MESSAGE));
}

TEST_F(TrayTest, ExitFromTheMenuClosesTheMainWindow) {
  main->widget.show();
  main->tray->ShowTrayMenu(0, 0);
  QMenu* menu = main->tray->OpenMenu();
  ASSERT_NE(menu, nullptr);
  QAction* exit = menu->actions().back();
  ASSERT_EQ(exit->data().toUInt(), 32776u);
  exit->trigger();
  ASSERT_TRUE(PumpUntil([&] { return main->Received(platform::WM_CLOSE_MESSAGE); }));
  EXPECT_TRUE(main->Received(platform::WM_COMMAND_MESSAGE, 32776));
  EXPECT_FALSE(main->widget.isVisible());
}

TEST_F(TrayTest, ExitCommandPostsTheCloseMessage) {
  main->widget.show();
  main->tray->OnTrayCommand(core::TRAY_CMD_EXIT);
  EXPECT_TRUE(main->widget.isVisible()) << "posted, not sent";
  ASSERT_TRUE(PumpUntil([&] { return !main->widget.isVisible(); }));
}

TEST_F(TrayTest, ExitEndsAModalDialogFirstAndThenTheWindowCloses) {
  main->widget.show();
  QDialog dialog;  // a script's file dialog, a message box: waiting for a person
  QTimer::singleShot(0, [&] { main->tray->OnTrayCommand(core::TRAY_CMD_EXIT); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_TRUE(CGXApp::GetInstance().StopRequested()) << "the frame loop ends at its next pass";
  ASSERT_TRUE(PumpUntil([&] { return !main->widget.isVisible(); }));
}

TEST_F(TrayTest, LeftClickRestoresAndRightClickOpensTheMenu) {
  main->widget.showMinimized();
  for (platform::LParam click :
       {platform::LParam(core::WM_LBUTTONDOWN_MESSAGE), platform::LParam(core::WM_LBUTTONDBLCLK_MESSAGE),
        platform::LParam(0x70000 | core::WM_LBUTTONDOWN_MESSAGE)}) {
    main->widget.hide();
    EXPECT_EQ(main->tray->OnTrayNotify(click), 1);
    EXPECT_TRUE(main->widget.isVisible()) << click;
    EXPECT_FALSE(main->widget.isMinimized()) << click;
  }
  EXPECT_EQ(main->tray->OpenMenu(), nullptr);
  // The notice arrives as the window's message, as the icon sends it.
  platform::PostWindowMessage(main->Window(), UM_TRAY_NOTIFY, 0, core::WM_RBUTTONDOWN_MESSAGE);
  ASSERT_TRUE(PumpUntil([&] { return main->tray->OpenMenu() != nullptr; }));
  main->tray->OpenMenu()->close();
  // Other mouse messages do nothing.
  main->widget.hide();
  EXPECT_EQ(main->tray->OnTrayNotify(0x0200 /* move */), 1);
  EXPECT_EQ(main->tray->OnTrayNotify(0x0202 /* left up */), 1);
  EXPECT_FALSE(main->widget.isVisible());
}

TEST_F(TrayTest, RestoreShowsTheWindow) {
  main->widget.hide();
  main->tray->OnTrayCommand(core::TRAY_CMD_RESTORE);
  EXPECT_TRUE(main->widget.isVisible());
  EXPECT_FALSE(main->widget.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(TrayTest, WebPageCommandsOpenTheLocalIniAddresses) {
  WriteLocalIni(
      "[Name]\nName=demo\n[URL]\nhome = http://127.0.0.1:8080/home?a=1&b=2\nmoney=http://127.0.0.1:8080/pay\n");
  main->tray->OnTrayCommand(core::TRAY_CMD_HOME_PAGE);
  ASSERT_TRUE(PumpUntil([&] { return Opened().size() == 1; }));
  main->tray->OnTrayCommand(core::TRAY_CMD_RECHARGE);
  ASSERT_TRUE(PumpUntil([&] { return Opened().size() == 2; }));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"http://127.0.0.1:8080/home?a=1&b=2", "http://127.0.0.1:8080/pay"}));
  // The script API's entry point opens the same page.
  OpenHomePage();
  ASSERT_TRUE(PumpUntil([&] { return Opened().size() == 3; }));
  EXPECT_EQ(Opened().back(), "http://127.0.0.1:8080/home?a=1&b=2");
}

TEST_F(TrayTest, MissingAddressesOpenNothing) {
  WriteLocalIni("[URL]\nhome=\n");
  main->tray->OnTrayCommand(core::TRAY_CMD_HOME_PAGE);
  main->tray->OnTrayCommand(core::TRAY_CMD_RECHARGE);
  for (std::uint32_t unknown : {32786u, 32789u, 32790u, 0u, 1u}) main->tray->OnTrayCommand(unknown);
  WriteLocalIni("[URL]\nmoney=http://127.0.0.1/m\n");
  main->tray->OnTrayCommand(core::TRAY_CMD_RECHARGE);
  ASSERT_TRUE(PumpUntil([&] { return !Opened().empty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"http://127.0.0.1/m"}));
  EXPECT_TRUE(main->widget.isHidden());
  EXPECT_FALSE(main->Received(platform::WM_CLOSE_MESSAGE));
}

TEST_F(TrayTest, ReturnToLoginStartsANewClientAndClosesThisOne) {
  std::filesystem::path child = folder / "child.txt";
  setenv("GX_TRAY_TEST_RECORD", child.c_str(), 1);
  main->widget.show();
  main->tray->OnTrayCommand(core::TRAY_CMD_RETURN_TO_LOGIN);
  unsetenv("GX_TRAY_TEST_RECORD");
  ASSERT_TRUE(PumpUntil([&] { return ReadFile(child).find('\n') != std::string::npos; }));
  EXPECT_EQ(ReadFile(child), "-n\n");
  ASSERT_TRUE(PumpUntil([&] { return main->Received(platform::WM_CLOSE_MESSAGE); }));
  EXPECT_FALSE(main->widget.isVisible());
}

}  // namespace

int main(int argc, char** argv) {
  // Started by return-to-login: report the arguments and end.
  const char* record = std::getenv("GX_TRAY_TEST_RECORD");
  if (record && argc > 1 && std::string(argv[1]) == "-n") {
    std::ofstream out(std::string(record) + ".part");
    for (int i = 1; i < argc; ++i) out << argv[i] << (i + 1 < argc ? " " : "\n");
    out.close();
    std::filesystem::rename(std::string(record) + ".part", record);
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time) needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
