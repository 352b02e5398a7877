// Rules files answering an author's packet types, and bodies in the record.
#include <gtest/gtest.h>

#include "packet_dump.h"
#include "platform/codepage.h"
#include "platform_fixture.h"

namespace {

using protocol::Bytes;

// Reads the login reply and closes the connection on return, leaving the server list unread.
std::optional<protocol::PlayerRecord> LogIn(std::uint16_t port) {
  protocol::LoginRequest r;
  r.kind = 0;
  r.account = u"demo";
  r.digest = platform::Utf8ToWide(DevAccounts::DigestOf("demo123"));
  TestClient c;
  if (!c.Connect(port) || !c.Send(protocol::kLoginRequest, protocol::EncodeLoginRequest(r))) return std::nullopt;
  auto reply = c.Receive();
  if (!reply) return std::nullopt;
  return protocol::DecodeLoginReply(reply->body);
}

// Each test gives the rules as text and talks to the platform through the one hall connection.
// What the rules did is seen in three places: the packets that come back, the record file, and the
// standard error text.
class RulesTest : public PlatformTest {
 protected:
  // The platform with `rules` as its rules file, a hall client identified on it.
  void StartWithRules(const std::string& rules, bool dump = false) {
    // Written before Start, so that the file is there when the platform first loads its rules.
    std::ofstream(dir_ / "rules.lua", std::ios::binary) << rules;
    // The capture spans Start alone, so stderr_ holds what the platform printed while starting. It
    // is closed again before any test opens a capture of its own, since gtest allows only one at a
    // time.
    testing::internal::CaptureStderr();
    Start("", false, 0, [&](DevPlatformOptions& o) {
      o.rulesFile = dir_ / "rules.lua";
      o.dumpBodies = dump;
    });
    stderr_ = testing::internal::GetCapturedStderr();
    auto record = LogIn(Ports().login);
    ASSERT_TRUE(record);
    ASSERT_TRUE(hall.Connect(Ports().hall));
    ASSERT_TRUE(hall.Receive());  // the identify demand
    ASSERT_TRUE(
        hall.Send(protocol::kIdentifyRequest, protocol::EncodeIdentifyRequest(protocol::IdentifyFromRecord(*record))));
  }
  // The platform writes the record from its own thread, so a line may come later than the packet
  // that caused it. The file is read again every 10 ms, up to 500 times: a text that never comes
  // costs at least five seconds.
  bool RecordHas(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      for (const auto& line : Record())
        if (line.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The built-in hall answers still come: the room list.
  void ExpectRoomsServed() {
    ASSERT_TRUE(hall.Send(1001, {}));
    EXPECT_TRUE(hall.ReceiveType(1002));
  }

  TestClient hall;
  std::string stderr_;
};

constexpr const char* kRules = R"(
-- UTF-8, as an author's editor saves it.
on[4242] = function(conn, body)
  local n = body:Read("UINT16", 0)
  local name = body:Read("WCHAR", 8)
  Log("asked " .. n .. " " .. name .. " by " .. conn:SylId() .. " on " .. conn:Role())
  conn:Send(4243, 0, { { T = "UINT16", V = n + 1 }, { T = "WCHAR", L = 16, V = "你好，" .. name } })
end
on[4244] = function(conn, body)
  conn:SendAll(4245, 2, { { T = "UINT8", V = body:Size() } })
end
on[4246] = function(conn, body) local t = nil; t.x = 1 end
on[4247] = function(conn, body) while true do end end
)";

TEST_F(RulesTest, ARuleAnswersACustomPacketWithTheSchemaWriter) {
  StartWithRules(kRules);
  EXPECT_TRUE(RecordHas("event conn=rules loaded rules.lua"));
  Bytes ask{41, 0};
  // A UINT16, then 8 units and a terminator of two bytes each: 2 + 18 = 20 bytes.
  ask.resize(2 + 18, 0);
  protocol::PutFixedText(ask.data() + 2, 8, u"作者");
  ASSERT_TRUE(hall.Send(4242, ask));
  auto reply = hall.ReceiveType(4243);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->body.size(), 2u + 2 * 17);  // UINT16, 16 units and the terminator
  // Low byte first: the rule answers 41 + 1 = 42.
  EXPECT_EQ(reply->body[0] | (reply->body[1] << 8), 42);
  EXPECT_EQ(platform::WideToUtf8(protocol::FixedText(reply->body.data() + 2, 16)), "你好，作者");
  EXPECT_TRUE(RecordHas("event conn=rules log asked 41 作者 by 1001 on hall"));
  EXPECT_TRUE(RecordHas("event conn=hall rule type=4242"));

  ASSERT_TRUE(hall.Send(4244, Bytes(5, 7)));
  auto all = hall.ReceiveType(4245);
  ASSERT_TRUE(all);
  // The 2 passed to SendAll shows up as two zero bytes ahead of the value; Send was given 0 and
  // its body starts with the value. The 5 is the size of the body sent.
  EXPECT_EQ(all->body, (Bytes{0, 0, 5}));
  ExpectRoomsServed();
}

TEST_F(RulesTest, ARuleThatFailsIsReportedAndTheServerGoesOn) {
  StartWithRules(kRules);
  // The first type indexes a nil value, the second loops without end, so the platform has to break
  // it off before it can serve anything else.
  for (std::uint32_t type : {4246u, 4247u}) {
    ASSERT_TRUE(hall.Send(type, {}));
    EXPECT_TRUE(RecordHas("event conn=hall rule type=" + std::to_string(type) + " error "));
  }
  EXPECT_TRUE(RecordHas("rule type=4246 error rules.lua:12: attempt to index local 't' (a nil value)"));
  EXPECT_TRUE(RecordHas("rule type=4247 error rules.lua:13: the rule ran for more than"));
  // The same connection and the same loaded rules still answer after both errors.
  ASSERT_TRUE(hall.Send(4242, Bytes(20, 0)));
  EXPECT_TRUE(hall.ReceiveType(4243));
  ExpectRoomsServed();
}

TEST_F(RulesTest, ARulesFileThatDoesNotLoadLeavesTheBuiltInServers) {
  StartWithRules("on[4242] = function(conn, body)\n  conn:Send(\nend\n");
  EXPECT_NE(stderr_.find("gxdevserver: rules: rules.lua:3: unexpected symbol near 'end'"), std::string::npos)
      << stderr_;
  ASSERT_TRUE(hall.Send(4242, {}));
  // This answer comes after 4242 was sent on the same connection, which gives a wrongly kept rule
  // time to show in the record before the check below.
  ExpectRoomsServed();
  EXPECT_FALSE(RecordHas("rule type=4242"));
}

// With one-digit values the text has the same length each time; padding makes an edited file
// differ in size too.
std::string ReplyRules(int value, const std::string& padding = "") {
  return "on[4242] = function(conn, body) conn:Send(4243, 0, { { T = 'UINT16', V = " + std::to_string(value) +
         " } }) end\n" + padding;
}

// Edited while clients stay connected: the platform loads the file again;
// a file that does not load keeps the rules that did.
TEST_F(RulesTest, AChangedRulesFileIsLoadedAgainAndABrokenOneKeepsTheOld) {
  StartWithRules(ReplyRules(1));
  // Gives the number the current rules answer with, or -1 when sending fails, no reply comes or
  // its body is not two bytes.
  auto answer = [&]() -> int {
    if (!hall.Send(4242, {})) return -1;
    auto reply = hall.ReceiveType(4243);
    return reply && reply->body.size() == 2 ? reply->body[0] | (reply->body[1] << 8) : -1;
  };
  EXPECT_EQ(answer(), 1);
  testing::internal::CaptureStderr();
  std::ofstream(dir_ / "rules.lua", std::ios::binary) << ReplyRules(2, "-- edited\n");
  // Waits for the reload; asking sooner could still get the old rules' answer.
  EXPECT_TRUE(RecordHas("event conn=rules reloaded rules.lua"));
  EXPECT_EQ(answer(), 2);
  std::ofstream(dir_ / "rules.lua", std::ios::binary) << "on[4242] = function(conn, body)\n";
  EXPECT_TRUE(RecordHas("event conn=rules error rules.lua:2: 'end' expected"));
  EXPECT_EQ(answer(), 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gxdevserver: rules: reloaded rules.lua\n"), std::string::npos) << err;
  EXPECT_NE(err.find("gxdevserver: rules: rules.lua:2: 'end' expected (to close 'function' at line 1) near "
                     "'<eof>' (the rules loaded before stay)\n"),
            std::string::npos)
      << err;
  ExpectRoomsServed();
}

// A file that did not load at the start is taken up once it is mended.
TEST_F(RulesTest, ARulesFileMendedAfterTheStartIsLoaded) {
  // With no rules loaded the login and the hall still work, or StartWithRules itself would fail.
  // The later load is recorded as a reload although it is the first to succeed.
  StartWithRules("on[4242] = function(conn, body)\n");
  std::ofstream(dir_ / "rules.lua", std::ios::binary) << ReplyRules(5);
  EXPECT_TRUE(RecordHas("event conn=rules reloaded rules.lua"));
  ASSERT_TRUE(hall.Send(4242, {}));
  auto reply = hall.ReceiveType(4243);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, (Bytes{5, 0}));
}

TEST_F(RulesTest, DumpWritesBodiesAsHexAndTexts) {
  StartWithRules("", true);
  Bytes chat(128, 0);
  protocol::PutFixedText(chat.data(), 64, u"大家好");
  ASSERT_TRUE(hall.Send(1003, chat));
  EXPECT_TRUE(RecordHas("packet conn=hall type=1003 length=128"));
  // Each unit is stored low byte first: U+5927 gives 27 59, U+5BB6 gives b6 5b and U+597D gives 7d
  // 59, followed by the zero fill.
  EXPECT_TRUE(RecordHas("  hex 0000  27 59 b6 5b 7d 59 00 00"));
  EXPECT_TRUE(RecordHas("  text @0 \"大家好\""));
}

TEST(PacketDump, HexLinesAndTextRuns) {
  // The text ends at the zero unit at offset 4. The last byte is half a unit, so it appears in the
  // hex line but makes no text.
  Bytes body = {'h', 0, 'i', 0, 0, 0, 0x41};
  const auto lines = DumpBody(body);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "hex 0000  68 00 69 00 00 00 41                             h.i...A");
  EXPECT_EQ(lines[1], "text @0 \"hi\"");
  Bytes odd = {0x07, 0x60, 0x4F, 0x7D, 0x59};  // "你好" at offset 1, ending with the body
  EXPECT_EQ(DumpBody(odd).back(), "text @1 \"你好\"");
  EXPECT_EQ(DumpBody({}).size(), 0u);
  // 40 bytes fill two lines of 16 and one of 8.
  EXPECT_EQ(DumpBody(Bytes(40, 0)).size(), 3u);  // zeros are no text
}

}  // namespace
