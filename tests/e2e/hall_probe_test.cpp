// The installed client as a user meets it, with one more hall script that
// reports what the hall sees: the player record, files scripts open, and
// automatic login across a return to the login dialog.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Run after the demo hall's scripts: wraps lf_InitWindow. The first run
// reports and quits, or, with "probe-return.flag" in the folder, turns
// automatic login on and returns to the login dialog; the run after that
// (found by the first report) reports and quits. The hall connects in the
// background, so the quit or return waits for the room list: the hall
// server answers only a client that has identified. The hall state has no
// standard library, so only the client's tables are used.
constexpr const char* kProbe = R"(
local function yes(b) if b then return "yes" end return "no" end
-- The engine log starts afresh with every client, so reports go to files.
local function report(name, text)
  local f = GXGame.CreateFile(name, 1)
  GXGame.WriteFileString(f, text)
  GXGame.CloseFile(f)
end
local afterRooms = nil  -- the MainMessage code to send once the room list is in
local packet = l_GameWnd.lf_PacketMessage
function l_GameWnd:lf_PacketMessage(type, p)
  local handled = packet(self, type, p)
  if type == 1002 and afterRooms ~= nil then
    local code = afterRooms
    afterRooms = nil
    GXGame.MainMessage(0, code, 0, 0, "")
  end
  return handled
end
local init = l_GameWnd.lf_InitWindow
function l_GameWnd:lf_InitWindow()
  local result = init(self)
  if GXGame.IsExistFile("probe1.txt") then
    report("probe2.txt", "sylid " .. GXGame.LocalPlayer().SYLID)
    afterRooms = 1
    return result
  end
  local w = GXGame.CreateFile("probe.bin", 1)
  GXGame.WriteFileString(w, "first")
  local second = GXGame.CreateFile("probe.bin", 1)
  local reader = GXGame.CreateFile("probe.bin", 0)
  GXGame.CloseFile(w)
  local r1 = GXGame.CreateFile("probe.bin", 0)
  local r2 = GXGame.CreateFile("probe.bin", 0)
  local writer = GXGame.CreateFile("probe.bin", 1)
  local text = GXGame.ReadFileString(r1, 100)
  GXGame.CloseFile(r1)
  GXGame.CloseFile(r2)
  report("probe1.txt", "sylid " .. GXGame.LocalPlayer().SYLID .. " files " .. yes(w > 0) .. " " .. second .. " " ..
         reader .. " " .. yes(r1 > 0 and r2 > 0) .. " " .. writer .. " " .. GXGame.GetStrLen(text))
  if GXGame.IsExistFile("probe-return.flag") then
    GXGame.SetAutoLogin(true)
    afterRooms = 3
  else
    afterRooms = 1
  end
  return result
end
)";

bool OutputHas(const DemoFolder& demo, const std::string& text) {
  return ReadFile(demo.ClientLog()).find(text) != std::string::npos;
}
int Count(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (int at = FindLine(lines, text); at >= 0; at = FindLine(lines, text, at + 1)) ++n;
  return n;
}

void Append(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::app | std::ios::binary) << text;
}

// The staging folder of the hall script group that is installed.
fs::path InstalledHallStage(const DemoFolder& demo) {
  std::string ini = ReadFile(demo.Path() / "hall" / "Script" / "game.ini");
  auto at = ini.find("version=");
  if (at == std::string::npos) return {};
  std::string version = ini.substr(at + 8, ini.find_first_of("\r\n", at) - at - 8);
  return fs::path(GX_E2E_CONTENT_STAGE) / ("hall_script_" + version);
}

// The installed hall script archive with the probe added to its list.
void AddProbe(DemoFolder& demo) {
  const fs::path stage = demo.Path() / "run" / "hall-stage";
  const fs::path installed = InstalledHallStage(demo);
  ASSERT_TRUE(fs::is_directory(installed)) << installed;
  fs::copy(installed, stage, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ofstream(stage / "Hall" / "Script" / "Probe.luac", std::ios::binary) << kProbe;
  Append(stage / "Hall" / "Script" / "GameWnd.ll", "Hall\\Script\\Probe.lua\r\n");
  Process pack =
      Process::Start(GX_E2E_GXP, {"pack", (demo.Path() / "hall" / "Script" / "script.gxp").string(), stage.string()},
                     demo.Path(), {}, demo.Path() / "run" / "gxp-hall.log");
  ASSERT_EQ(pack.Wait(120s), 0) << ReadFile(demo.Path() / "run" / "gxp-hall.log");
}

void WriteConfig(const DemoFolder& demo, const std::vector<std::string>& options) {
  std::vector<std::string> args{"write-config", "--dir", demo.Path().string(), "--fresh"};
  args.insert(args.end(), options.begin(), options.end());
  Process tool = Process::Start(GX_E2E_STORETOOL, args, demo.Path(), {}, demo.Path() / "run" / "storetool.log");
  ASSERT_EQ(tool.Wait(60s), 0) << ReadFile(demo.Path() / "run" / "storetool.log");
}

class E2EHallProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    // An account whose user number has the top bit set: bytes EF CD AB 89.
    Append(demo_.Path() / "platform" / "accounts.txt", "\nprobe01\tprobe123\tProbe\t100\t1\tsylid=-1985229329\n");
    platform_ = std::make_unique<Platform>(demo_.Path());
    ASSERT_TRUE(platform_->Ready());
    demo_.UsePlatform(*platform_);
  }
  DemoFolder demo_;
  std::unique_ptr<Platform> platform_;
};

// The hall reads the player record's user number signed, and files opened
// by scripts are exclusive for writing.
TEST_F(E2EHallProbe, PlayerRecordAndExclusiveFiles) {
  ASSERT_NO_FATAL_FAILURE(AddProbe(demo_));
  demo_.SetAutoLogin("probe01", "probe123");
  Process client = demo_.StartClient({"-n"});
  EXPECT_EQ(client.Wait(120s), 0) << ReadFile(demo_.ClientLog()) << ReadFile(demo_.EngineLog());
  // The signed user number; a writer; a second writer and a reader refused;
  // two readers, and a writer refused while they read; the first writer's
  // text untouched.
  EXPECT_EQ(ReadFile(demo_.Path() / "probe1.txt"), std::string("sylid -1985229329 files yes -1 -1 yes -1 5\0", 43));
  EXPECT_EQ(ReadFile(demo_.Path() / "probe.bin"), std::string("first\0", 6));
  EXPECT_GE(FindLine(platform_->Record(), "event conn=hall identify=ok sylid=-1985229329"), 0);
  EXPECT_FALSE(OutputHas(demo_, "message box:")) << ReadFile(demo_.ClientLog());
}

// Automatic login stored with "保存密码" off logs in with the stored digest;
// after SetAutoLogin(true) in the hall and a return to the login dialog, the
// fresh client logs in by itself again.
TEST_F(E2EHallProbe, AutomaticLoginWithoutTheSavedPasswordBox) {
  ASSERT_NO_FATAL_FAILURE(AddProbe(demo_));
  std::ofstream(demo_.Path() / "probe-return.flag") << "1";
  ASSERT_NO_FATAL_FAILURE(
      WriteConfig(demo_, {"--history0", "probe01", "--save-password", "0", "--auto-login", "1", "--account", "probe01",
                          "--password", "probe123", "--server", "DX1", "--server-number", "1"}));
  Process client = demo_.StartClient({"-n"});
  const fs::path second = demo_.Path() / "probe2.txt";
  ASSERT_TRUE(WaitFor([&] { return ReadFile(second).size() == 18 || OutputHas(demo_, "message box:"); }, 120s))
      << ReadFile(demo_.ClientLog()) << ReadFile(demo_.EngineLog());
  EXPECT_FALSE(OutputHas(demo_, "message box:")) << ReadFile(demo_.ClientLog());
  EXPECT_EQ(ReadFile(second), std::string("sylid -1985229329\0", 18));
  EXPECT_EQ(Count(platform_->Record(), "login account=probe01 result=ok"), 2);
  EXPECT_TRUE(WaitFor([&] { return !AnyRunning(demo_.Client()); }, 60s));
  client.Kill();  // ended already when it returned to the login dialog
}

// A store that asks for automatic login but holds no password digest: the
// login dialog shows and waits; nothing is sent and nothing pops up.
TEST_F(E2EHallProbe, AutomaticLoginWithoutADigestWaitsAtTheDialog) {
  ASSERT_NO_FATAL_FAILURE(WriteConfig(demo_, {"--history0", "probe01", "--save-password", "0", "--auto-login", "1",
                                              "--account", "probe01", "--server", "DX1", "--server-number", "1"}));
  Process client = demo_.StartClient({"-n"});
  ASSERT_TRUE(WaitFor([&] { return OutputHas(demo_, "automatic login without a saved password"); }, 60s))
      << ReadFile(demo_.ClientLog());
  EXPECT_TRUE(client.Running());
  EXPECT_FALSE(OutputHas(demo_, "message box:")) << ReadFile(demo_.ClientLog());
  EXPECT_EQ(FindLine(platform_->Record(), "login account="), -1);
  client.Kill();
}

}  // namespace
}  // namespace e2e
