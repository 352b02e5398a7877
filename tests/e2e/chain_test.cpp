// The whole chain from a fresh demo folder, and the ways it must fail:
// every program a real process, the platform the development server.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

bool LogHas(const DemoFolder& demo, const std::string& text) {
  return ReadFile(demo.EngineLog()).find(text) != std::string::npos;
}
bool OutputHas(const DemoFolder& demo, const std::string& text) {
  return ReadFile(demo.ClientLog()).find(text) != std::string::npos;
}
bool RecordHas(const Platform& p, const std::string& text) { return FindLine(p.Record(), text) >= 0; }

// Each text found after the one before it.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& texts) {
  int at = 0;
  for (const auto& t : texts) {
    int found = FindLine(lines, t, at);
    ASSERT_GE(found, 0) << "missing or out of order: " << t;
    at = found + 1;
  }
}

TEST(E2E, FreshFolderUpdatesLogsInAndTalksToTheHall) {
  DemoFolder demo;
  Platform platform(demo.Path());
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  demo.SetHall(1000, 8);
  demo.SetAutoLogin("demo", "demo123");

  // Without "-n" the client starts "Update.exe" "-a" and ends.
  Process first = demo.StartClient({});
  EXPECT_EQ(first.Wait(30s), 0);
  // The updater fetches the out-of-date script group, starts the client
  // with "-n"; it logs in by itself, opens the hall, which quits after 8 s.
  ASSERT_TRUE(WaitFor([&] { return LogHas(demo, "hall: quit"); }, 120s)) << ReadFile(demo.ClientLog());
  ASSERT_TRUE(WaitFor([&] { return !AnyRunning(demo.Client()) && !AnyRunning(demo.Updater()); }, 30s));

  auto record = platform.Record();
  ExpectInOrder(record, {"get path=/ver.lua status=200", "get path=/verser.ini status=200",
                         "get path=/hall/script/script.gxp status=200", "login account=demo result=ok",
                         "event conn=hall identify=ok sylid=1001", "packet conn=hall type=1001 length=0",
                         "packet conn=hall type=1003 length=128", "event conn=hall chat sylid=1001 text=大家好！"});
  // The hall's heartbeat period (1 s here) starts at its first frame.
  ExpectInOrder(record,
                {"event conn=hall identify=ok sylid=1001", "packet conn=hall type=-2 length=4",
                 "event conn=hall heartbeat sylid=1001 count=1", "event conn=hall heartbeat sylid=1001 count=3"});
  ExpectInOrder(record, {"login account=demo result=ok", "event conn=pic identify=ok sylid=1001",
                         "packet conn=pic type=1101 length=1"});
  // Only the out-of-date groups are downloaded: the hall's scripts and the
  // game's three groups, each once.
  EXPECT_EQ(FindLine(record, "get path=/hall/image"), -1);
  for (const char* group : {"game/script/script.gxp", "game/image/image.gxp", "game/ui/ui.gxp"}) {
    const int first = FindLine(record, std::string("get path=/") + group + " status=200");
    EXPECT_GE(first, 0) << group;
    EXPECT_EQ(FindLine(record, std::string("get path=/") + group, first + 1), -1) << group << " twice";
  }
  EXPECT_NE(ReadFile(demo.Path() / "game" / "ui" / "game.ini").find("version=1.0.1"), std::string::npos);
  auto groupIni = ReadFile(demo.Path() / "hall" / "Script" / "game.ini");
  EXPECT_NE(groupIni.find("version=1.0.1"), std::string::npos) << groupIni;
  EXPECT_NE(groupIni.find("game=hall_script"), std::string::npos);
  EXPECT_NE(ReadFile(demo.Path() / "vercli.ini").find("hall\\hall.ini=1.0.0"), std::string::npos);

  // What the hall saw: the downloaded scripts, the rooms, the chat echo,
  // the XML notice and the head picture from the picture server.
  ExpectInOrder(ReadLines(demo.EngineLog()), {"hall: version 1.0.1", "hall: connection 1 1", "hall: rooms 4",
                                              "hall: chat 演示玩家: 大家好！", "hall: quit"});
  EXPECT_TRUE(LogHas(demo, "hall: notice 系统公告"));
  EXPECT_TRUE(LogHas(demo, "hall: head DownLoad\\Head\\head"));
  EXPECT_FALSE(LogHas(demo, "Lua error")) << ReadFile(demo.EngineLog());
  EXPECT_TRUE(fs::exists(demo.Path() / "DownLoad" / "Head"));
}

TEST(E2E, WrongPasswordShowsTheNoticeAndNoHall) {
  DemoFolder demo;
  Platform platform(demo.Path());
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  demo.SetAutoLogin("demo", "not-the-password");
  Process client = demo.StartClient({"-n"});
  ASSERT_TRUE(WaitFor([&] { return OutputHas(demo, "message box: 提示 | 用户密码错误！"); }, 60s))
      << ReadFile(demo.ClientLog());
  EXPECT_TRUE(RecordHas(platform, "login account=demo result=wrong-password"));
  // The login dialog stays; no hall, no hall connection.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(client.Running()) << "the client must still be at the login dialog";
  EXPECT_FALSE(RecordHas(platform, "event conn=hall connected"));
  EXPECT_FALSE(fs::exists(demo.EngineLog()) && LogHas(demo, "hall: version"));
  // One notice: the server's close after its refusal is no lost connection.
  EXPECT_FALSE(OutputHas(demo, "登录连接失败！")) << ReadFile(demo.ClientLog());
  client.Kill();
}

// A platform that drops the connection at one step.
struct DropCase {
  const char* step;
  const char* notice;  // expected on the client's output; null: none
  bool hallOpens;
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.step; }

class E2EDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(E2EDrop, ClientShowsTheNoticeAndKeepsRunning) {
  const DropCase& c = GetParam();
  DemoFolder demo;
  Platform platform(demo.Path(), {"--drop", c.step});
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  demo.SetHall(1000, 6);
  demo.SetAutoLogin("demo", "demo123");
  Process client = demo.StartClient({"-n"});
  if (c.hallOpens) {
    // The hall hears of the lost connection (CODE_CONNECTION, state 3) and
    // goes on until it quits by itself.
    ASSERT_TRUE(WaitFor([&] { return LogHas(demo, "hall: connection 1 3"); }, 60s)) << ReadFile(demo.ClientLog());
    EXPECT_EQ(client.Wait(60s), 0) << "the hall ends by itself";
    EXPECT_TRUE(LogHas(demo, "hall: quit"));
  } else {
    ASSERT_TRUE(WaitFor([&] { return RecordHas(platform, "event conn=login closed"); }, 60s));
    if (c.notice) {
      ASSERT_TRUE(WaitFor([&] { return OutputHas(demo, c.notice); }, 30s)) << ReadFile(demo.ClientLog());
    }
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(client.Running()) << "crashed or ended: " << ReadFile(demo.ClientLog());
    EXPECT_FALSE(RecordHas(platform, "event conn=hall connected")) << "no hall without a server list";
    client.Kill();
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, E2EDrop,
                         ::testing::Values(DropCase{"after-connect", "message box: 提示 | 登录连接失败！", false},
                                           DropCase{"after-login-reply", "message box: 提示 | 登录连接失败！", false},
                                           DropCase{"mid-server-list", "message box: 提示 | 登录连接失败！", false},
                                           DropCase{"after-identify", nullptr, true}),
                         [](const auto& info) {
                           std::string n = info.param.step;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace e2e
