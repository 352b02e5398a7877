// The installed client as a real process against a hostile development
// platform: a hall server that floods, login replies cut short, a server
// list that counts two billion addresses, and stop requests while a notice
// waits for a person.
#include <gtest/gtest.h>

#include <csignal>

#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

bool OutputHas(const DemoFolder& demo, const std::string& text) {
  return ReadFile(demo.ClientLog()).find(text) != std::string::npos;
}
int OutputCount(const DemoFolder& demo, const std::string& text) {
  std::string all = ReadFile(demo.ClientLog());
  int n = 0;
  for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}
bool LogHas(const DemoFolder& demo, const std::string& text) {
  return ReadFile(demo.EngineLog()).find(text) != std::string::npos;
}

// Boxes really open and wait for a person: not unattended.
const std::map<std::string, std::string> kAttended = {{"GX_UNATTENDED", "0"}};

TEST(E2EHostile, FullSpeedHallFloodKeepsMemoryBoundedAndFramesComingAndSigtermEndsTheRun) {
  DemoFolder demo;
  Platform platform(demo.Path(), {"--hall-flood", "0"});
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  demo.SetHall(1000, 0, 0, /*frameLogSeconds=*/1);
  demo.SetAutoLogin("demo", "demo123");
  Process client = demo.StartClient({"-n"});
  ASSERT_TRUE(WaitFor([&] { return LogHas(demo, "hall: chat 洪水: 第1条"); }, 90s)) << ReadFile(demo.ClientLog());
  const std::size_t floodStart = ReadLines(demo.EngineLog()).size();

  // Thirty seconds of flood, resident memory sampled throughout.
  std::size_t peak = 0;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end && client.Running()) {
    peak = std::max(peak, ResidentBytes(client.Pid()));
    std::this_thread::sleep_for(200ms);
  }
  // However many the flood's first seconds brought, the packets keep reaching
  // the hall script (a slow, loaded or sanitized run takes longer for them).
  EXPECT_TRUE(WaitFor(
      [&] {
        peak = std::max(peak, ResidentBytes(client.Pid()));
        return !client.Running() || LogHas(demo, "hall: chat 洪水: 第10000条");
      },
      120s))
      << "the packets reach the hall script";
  ASSERT_TRUE(client.Running()) << ReadFile(demo.ClientLog());
  EXPECT_LT(peak, kMemoryLimit) << "peak resident memory " << peak;

  // The hall's frame callback during the flood.
  long frames = 0, ms = 0;
  for (const FrameReport& r : FrameReports(ReadLines(demo.EngineLog()), floodStart)) {
    frames += r.frames;
    ms += r.ms;
  }
  ASSERT_GT(ms, 20000) << "frame reports cover the flood";
  EXPECT_GE(frames * 1000 / ms, kMinFramesPerSecond) << frames << " frames in " << ms << " ms";

  auto [code, took] = StopWith(client, SIGTERM);
  EXPECT_EQ(code, 0) << ReadFile(demo.ClientLog());
  EXPECT_LT(took, kStopLimit);
}

struct StopCase {
  int sig;
  const char* name;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class E2EStopWithNotice : public ::testing::TestWithParam<StopCase> {};

TEST_P(E2EStopWithNotice, EndsTheRunInOrderWhileTheBoxWaits) {
  DemoFolder demo;
  Platform platform(demo.Path());
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  demo.SetAutoLogin("demo", "not-the-password");
  Process client = demo.StartClient({"-n"}, kAttended);
  ASSERT_TRUE(WaitFor([&] { return OutputHas(demo, "notice open: 提示 | 用户密码错误！"); }, 60s))
      << ReadFile(demo.ClientLog());
  auto [code, took] = StopWith(client, GetParam().sig);
  EXPECT_EQ(code, 0) << ReadFile(demo.ClientLog());
  EXPECT_LT(took, kStopLimit);
  // The box ended and the run went on to its end; it did not die in it.
  EXPECT_TRUE(OutputHas(demo, "notice closed: 提示 | 用户密码错误！")) << ReadFile(demo.ClientLog());
  // The lock is free again: a new client runs (and ends at the same notice).
  Process next = demo.StartClient({"-n"}, kAttended);
  ASSERT_TRUE(WaitFor([&] { return OutputCount(demo, "notice open: 提示 | 用户密码错误！") == 2; }, 60s))
      << ReadFile(demo.ClientLog());
  EXPECT_EQ(StopWith(next, SIGTERM).first, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, E2EStopWithNotice,
                         ::testing::Values(StopCase{SIGTERM, "SIGTERM"}, StopCase{SIGINT, "SIGINT"},
                                           StopCase{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(E2EHostile, ShortRefusalsShowTheirNotice) {
  for (const char* length : {"17", "100", "270"}) {
    SCOPED_TRACE(length);
    DemoFolder demo;
    Platform platform(demo.Path(), {"--login-reply-length", length});
    ASSERT_TRUE(platform.Ready());
    demo.UsePlatform(platform);
    demo.SetAutoLogin("demo", "not-the-password");
    Process client = demo.StartClient({"-n"});
    EXPECT_TRUE(WaitFor([&] { return OutputHas(demo, "message box: 提示 | 用户密码错误！"); }, 60s))
        << ReadFile(demo.ClientLog());
    EXPECT_EQ(StopWith(client, SIGTERM).first, 0);
  }
}

TEST(E2EHostile, AServerListCountingTwoBillionAddressesTakesWhatTheListHolds) {
  DemoFolder demo;
  Platform platform(demo.Path());
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform, "2147483647");
  demo.SetHall(1000, 4);
  demo.SetAutoLogin("demo", "demo123");
  Process client = demo.StartClient({"-n"});
  ASSERT_TRUE(WaitFor([&] { return OutputHas(demo, "login: server group DX counts 2147483647 addresses"); }, 60s))
      << ReadFile(demo.ClientLog());
  // DX1 is the platform: the login goes through and the hall quits by itself.
  EXPECT_EQ(client.Wait(90s), 0) << ReadFile(demo.ClientLog());
  EXPECT_TRUE(LogHas(demo, "hall: quit"));
}

}  // namespace
}  // namespace e2e
