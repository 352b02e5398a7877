// A hall author's session with the installed client in development mode:
// the hall's list and an extra script from the content folder, no updater,
// the development platform answering the author's own packet type by a
// rules file, and error lines on standard error and in log.txt.
#include <gtest/gtest.h>

#include <fstream>

#include "common/text.h"
#include "e2e_support.h"
#include "resources/gxp_file_loader.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// UTF-8, as the author's editor saves them; the client converts them.
constexpr const char* kCustom = R"(-- Asks the platform's rule once the rooms are there.
local packet = l_GameWnd.lf_PacketMessage
function l_GameWnd:lf_PacketMessage(type, p)
  if type == Net.ROOM_LIST and not ASKED then
    ASKED = true
    GXSocket.SendHall(4242, 0, { { T = "UINT16", V = 41 }, { T = "WCHAR", L = 8, V = "作者" } })
  end
  if type == 4243 then
    local n = GXPacket.Read(p, GXPacket.UINT16, 0)
    local text = GXPacket.Read(p, GXPacket.WCHAR, 16)
    Util.Log("custom reply " .. n .. " " .. text)
    return true
  end
  return packet(self, type, p)
end
)";

constexpr const char* kRules = R"(on[4242] = function(conn, body)
  local n = body:Read("UINT16", 0)
  local name = body:Read("WCHAR", 8)
  conn:Send(4243, 0, { { T = "UINT16", V = n + 1 }, { T = "WCHAR", L = 16, V = "你好，" .. name } })
end
)";

std::string InstalledList(const fs::path& demo) {
  CGXPFileLoader loader;
  if (!loader.Open(ToWide((demo / "hall" / "Script" / "script.gxp").string()))) return {};
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  if (!loader.ReadEntry("Hall\\Script\\GameWnd.ll", &bytes, &size)) return {};
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST(HallAuthoring, DevelopmentModeRunsTheContentFolderAgainstTheAuthorsRules) {
  DemoFolder demo;
  const fs::path rules = demo.Path() / "platform" / "rules.lua";
  Write(rules, kRules);
  Platform platform(demo.Path(), {"--rules", rules.string(), "--dump"});
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  demo.SetHall(1000, 10);
  demo.SetAutoLogin("demo", "demo123");
  std::string list = InstalledList(demo.Path());
  ASSERT_FALSE(list.empty());
  if (!list.ends_with("\r\n")) list += "\r\n";
  Write(demo.Path() / "dev" / "Hall" / "Script" / "GameWnd.ll",
        list + "Hall\\Script\\Custom.lua\r\nHall\\Script\\Broken.lua\r\nHall\\Script\\Absent.lua\r\n");
  Write(demo.Path() / "dev" / "Hall" / "Script" / "Custom.lua", kCustom);
  Write(demo.Path() / "dev" / "Hall" / "Script" / "Broken.lua", "local x = 1\nif x then\n");

  // No "-n", yet no updater: development mode goes straight to the login.
  Process client = demo.StartClient({}, {{"GX_DEV", "1"}});
  ASSERT_TRUE(WaitFor([&] { return ReadFile(demo.EngineLog()).find("hall: quit") != std::string::npos; }, 120s))
      << ReadFile(demo.ClientLog());
  EXPECT_EQ(client.Wait(60s), 0);

  const std::string log = ReadFile(demo.EngineLog());
  const std::string out = ReadFile(demo.ClientLog());
  EXPECT_NE(log.find("hall: custom reply 42 你好，作者"), std::string::npos) << log;
  EXPECT_NE(log.find("hall: version 1.0.0"), std::string::npos) << "the installed scripts, not updated";
  EXPECT_NE(log.find("dev\\Hall\\Script\\Broken.lua:3: 'end' expected (to close 'if' at line 2) near '<eof>'"),
            std::string::npos)
      << log;
  EXPECT_NE(out.find("dev\\Hall\\Script\\Broken.lua:3: 'end' expected"), std::string::npos) << out;
  EXPECT_NE(out.find("dev\\Hall\\Script\\GameWnd.ll:12: \"Hall\\Script\\Absent.luac\" not found"), std::string::npos)
      << out;

  const auto record = platform.Record();
  EXPECT_EQ(FindLine(record, "get path=/ver.lua"), -1) << "the updater ran";
  EXPECT_GE(FindLine(record, "event conn=hall rule type=4242"), 0);
  const int chat = FindLine(record, "packet conn=hall type=4242 length=20");
  ASSERT_GE(chat, 0);
  // The UINT16 41 reads as ')' too: a dump cannot tell numbers from text.
  EXPECT_GE(FindLine(record, "  text @0 \")作者\"", chat), 0);
}

}  // namespace
}  // namespace e2e
