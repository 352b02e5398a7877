// Connects made on the user-interface thread to a server that never
// completes the connection: the thread keeps running (timers, frames), posted
// window messages keep their order, and a stop request ends the attempt.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/gx_app.h"
#include "core/services.h"
#include "core/window_message_ids.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "net_test_env.h"

namespace {

using Clock = std::chrono::steady_clock;

using Blackhole = testsupport::FullBacklogListener;

// The connect timeout of the socket library: a wait cut short by the stop
// ends well before it.
constexpr auto kConnectTimeout = std::chrono::milliseconds(SocketSettings{}.connectTimeoutMs);

class ConnectWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { nettest::ClearEvents(); }
  void TearDown() override {
    CGXApp::GetInstance().WithdrawStopForTesting();
    nettest::PumpPending();
    nettest::ClearEvents();
  }
};

TEST_F(ConnectWaitTest, TheUiThreadRunsWhileConnectingAndAStopEndsTheAttempt) {
  Blackhole hole;
  nettest::RecordingWindow window;
  CGXApp& app = CGXApp::GetInstance();
  app.loginDialogWindow = window.handle();
  int ticks = 0;
  bool deliveredDuringConnect = false;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    deliveredDuringConnect = deliveredDuringConnect || !window.messages().empty();
    platform::PostWindowMessage(window.handle(), 5000 + ticks, 0, 0);
    if (++ticks == 3) app.RequestStop();
  });
  timer.start();
  const Clock::time_point start = Clock::now();
  const int connected = GetLoginNet().Connect("127.0.0.1", hole.Port());
  const Clock::duration took = Clock::now() - start;
  timer.stop();
  app.loginDialogWindow = 0;

  EXPECT_EQ(connected, 0);
  EXPECT_GE(ticks, 3);
  EXPECT_LT(took, kConnectTimeout / 2);
  // Messages posted while it waited come afterwards, in the order of posting.
  EXPECT_FALSE(deliveredDuringConnect);
  ASSERT_TRUE(nettest::PumpUntil([&] { return window.messages().size() >= std::size_t(ticks) + 1; }));
  std::vector<std::uint32_t> order;
  for (const nettest::Message& m : window.messages()) order.push_back(m.msg);
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(order[0], 5000u);
  EXPECT_EQ(order[1], 5001u);
  EXPECT_EQ(order[2], 5002u);
  EXPECT_NE(std::find(order.begin(), order.end(), UM_SHOW_MESSAGE), order.end());  // the failed connect's notice
  EXPECT_FALSE(GetLoginNet().IsConnected());
}

// The hall's frames go on while a script connects the game server from an
// event, and the stop ends the phase at once.
class ConnectingWindow : public core::IMainWindow {
 public:
  explicit ConnectingWindow(std::uint16_t port) : port_(port) {}
  bool Create(const std::u16string&, int, int) override { return true; }
  platform::WindowHandle Window() const override { return 0; }
  bool OnMessage(AppEvent& event) override {
    if (event.source != EVENT_CONTROL || event.code != 100) return false;
    connecting = true;
    result = SetServerAddress(4, net::KIND_GAME, port_, u"127.0.0.1") ? 1 : 0;
    connecting = false;
    return true;
  }
  void Tick() override {
    if (!connecting) return;
    if (++ticksWhileConnecting == 3) CGXApp::GetInstance().RequestStop();
  }
  bool connecting = false;
  int ticksWhileConnecting = 0;
  int result = -1;

 private:
  std::uint16_t port_;
};

TEST_F(ConnectWaitTest, FramesGoOnWhileAScriptConnectsTheGameServer) {
  Blackhole hole;
  ConnectingWindow window(hole.Port());
  core::ClientServices saved = core::InstalledServices();
  core::ClientServices services;
  services.mainWindow = [&] { return &window; };
  services.existingMainWindow = [&] { return &window; };
  core::InstallClientServices(services);
  CGXApp& app = CGXApp::GetInstance();
  AppEvent connect{};
  connect.source = EVENT_CONTROL;
  connect.code = 100;
  app.PostAppEvent(connect);
  // Ends the phase in the old way too, so that the test ends either way.
  QTimer::singleShot(2 * kConnectTimeout, [&] { app.RequestStop(); });

  const Clock::time_point start = Clock::now();
  app.RunMainPhase();
  const Clock::duration took = Clock::now() - start;
  while (!app.Timers().empty()) app.RemoveTimer(app.Timers().front().id, app.Timers().front().tag);
  core::InstallClientServices(saved);

  EXPECT_GE(window.ticksWhileConnecting, 3);
  EXPECT_EQ(window.result, 0);
  EXPECT_LT(took, kConnectTimeout / 2);
  nettest::ClearEvents();
}

}  // namespace
