// The development platform's servers, driven through a real TCP client.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <cstring>

#include "common/md5.h"
#include "platform/codepage.h"
#include "logins.h"
#include "platform_fixture.h"

namespace {

using protocol::Bytes;
using namespace platform_session;

// Reads little-endian: the bytes 88 13 00 00 give 0x1388, which is 5000. The value is built
// unsigned so that the top byte is not shifted into a sign bit. There is no bounds check, so
// callers assert the body's size first.
std::int32_t Int32At(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(b[at + i]) << (8 * i);
  return std::int32_t(v);
}
// Little-endian as well: E8 07 gives 0x07E8, the year 2024.
std::uint16_t Uint16At(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }
// The length counts 16-bit units, not bytes, so a field of 13 units at offset 32 reaches to offset
// 58.
std::string TextAt(const Bytes& b, std::size_t at, std::size_t units) {
  return platform::WideToUtf8(protocol::FixedText(b.data() + at, units));
}

// Waits until the record has a line with `text` (the platform writes it on its own thread).
bool WaitForRecord(const PlatformTest& t, const std::string& text) {
  // Reads the whole file again on each try, up to 200 times with 10 ms between, so a missing line
  // fails after about two seconds or a little more.
  for (int i = 0; i < 200; ++i) {
    if (RecordHas(ReadLines(t.dir_ / "record.txt"), text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// One login and its outcome in both places where it shows: result is the byte in the reply,
// verdict the word in the record file.
struct LoginCase {
  const char* account;
  const char* password;
  std::uint8_t result;
  const char* verdict;
};

TEST_F(PlatformTest, LoginAnswersEachResult) {
  Start();
  const LoginCase cases[] = {
      {"demo", "demo123", protocol::kLoginOk, "ok"},
      {"plain", "secret1", protocol::kLoginOk, "ok"},  // a plain password in the file
      {"demo", "wrong", protocol::kLoginWrongPassword, "wrong-password"},
      {"banned", "banned1", protocol::kLoginBanned, "banned"},
      {"nobody", "whatever", protocol::kLoginNoAccount, "no-account"},
  };
  // Each case needs its own connection, because the server hangs up after a refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    TestClient client;
    ASSERT_TRUE(client.Connect(Ports().login));
    ASSERT_TRUE(client.Send(protocol::kLoginRequest, LoginBody(c.account, c.password)));
    auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, protocol::kLoginReply);
    // Stops the test on a short body, since the next line indexes into it.
    ASSERT_EQ(reply->body.size(), protocol::kPlayerRecordSize);
    EXPECT_EQ(reply->body[protocol::kResultOffset], c.result);
    if (c.result == protocol::kLoginOk) {
      EXPECT_EQ(client.Receive()->type, protocol::kServerList);
    } else {
      EXPECT_TRUE(client.ClosedByPeer()) << "a refusal ends the connection";
    }
    EXPECT_TRUE(WaitForRecord(*this, std::string("login account=") + c.account + " result=" + c.verdict));
  }
}

TEST_F(PlatformTest, PlayerRecordAndServerListNameThePlatform) {
  Start();
  std::vector<protocol::ServerEntry> list;
  auto record = LogIn(Ports().login, "demo", "demo123", &list);
  ASSERT_TRUE(record);
  // The offset helpers take Bytes, so the player record is copied into one.
  Bytes r(record->begin(), record->end());
  EXPECT_EQ(Int32At(r, protocol::kSylIdOffset), 1001);
  EXPECT_EQ(r[23], 3);                       // Level
  EXPECT_EQ(Int32At(r, 24), 5000);           // Money
  EXPECT_EQ(TextAt(r, 32, 13), "demo");      // SYLName
  EXPECT_EQ(TextAt(r, 58, 13), "演示玩家");  // NickName
  EXPECT_EQ(TextAt(r, protocol::kCodeIdOffset, protocol::kCodeIdUnits).size(), 32u);
  EXPECT_GE(Uint16At(r, 0), 2024);  // server time: the year

  ASSERT_EQ(list.size(), 3u);
  // The list's kinds are 1 for the hall, 3 for the game and 7 for the pictures. They are not
  // always the number given to Identify: the game server's connections pass 4 there.
  EXPECT_EQ(list[0].kind, 1);
  EXPECT_EQ(list[0].port, Ports().hall);
  EXPECT_EQ(list[1].kind, 3);
  EXPECT_EQ(list[1].port, Ports().game);
  EXPECT_EQ(list[2].kind, 7);
  EXPECT_EQ(list[2].port, Ports().pic);
  for (const auto& e : list) EXPECT_EQ(e.host, u"127.0.0.1");
}

// A second login by the same account must not reuse the first one's code, since the code is what
// the other servers check when a client identifies.
TEST_F(PlatformTest, EachLoginGetsItsOwnCode) {
  Start();
  auto a = LogIn(Ports().login, "demo", "demo123");
  auto b = LogIn(Ports().login, "demo", "demo123");
  ASSERT_TRUE(a && b);
  EXPECT_NE(protocol::IdentifyFromRecord(*a).codeId, protocol::IdentifyFromRecord(*b).codeId);
}

// One registration and the result byte expected for it. The name only labels a failure; the other
// texts go into the request.
struct RegCase {
  const char* name;
  const char* account;
  const char* nickname;
  const char* referrer;
  const char16_t* city;
  const char* digest;  // null: the digest of "pass1234"
  std::uint8_t result;
};

// The cases share one server and depend on their order: "newuser1" is stored by the first and must
// be refused with 3 when it comes again.
TEST_F(PlatformTest, RegistrationAnswersEachResult) {
  Start();
  const RegCase cases[] = {
      {"stored", "newuser1", "新玩家一", "", u"010", nullptr, 1},
      {"stored with a referrer", "newuser2", "新玩家二", "demo", u"021", nullptr, 1},
      {"no city", "newuser3", "新玩家三", "", u"", nullptr, 2},
      {"account exists", "demo", "别的昵称", "", u"010", nullptr, 3},
      {"account registered just now", "newuser1", "再一个", "", u"010", nullptr, 3},
      {"nickname exists", "newuser4", "演示玩家", "", u"010", nullptr, 4},
      {"unknown referrer", "newuser5", "新玩家五", "nobody", u"010", nullptr, 5},
      {"account with other characters", "new_user", "新玩家六", "", u"010", nullptr, 6},
      {"not a digest", "newuser7", "新玩家七", "", u"010", "plaintext", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient client;
    ASSERT_TRUE(client.Connect(Ports().reg));
    // The registration server speaks first. Its demand has to be read before the request goes out,
    // or it would be taken for the reply.
    auto demand = client.Receive();
    ASSERT_TRUE(demand);
    EXPECT_EQ(demand->type, protocol::kIdentifyDemand);
    EXPECT_EQ(protocol::DecodeIdentifyDemand(demand->body), 8);
    protocol::RegistrationRequest r;
    r.cityCode = c.city;
    r.countyCode = u"110101";
    r.account = platform::Utf8ToWide(c.account);
    r.nickname = platform::Utf8ToWide(c.nickname);
    r.sex = 1;
    // The request carries a digest, not the password. The last case sends the text "plaintext" in
    // its place and gets 6.
    r.digest = platform::Utf8ToWide(c.digest ? c.digest : DevAccounts::DigestOf("pass1234"));
    r.referrer = platform::Utf8ToWide(c.referrer);
    ASSERT_TRUE(client.Send(protocol::kRegistrationRequest, protocol::EncodeRegistrationRequest(r)));
    auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, protocol::kRegistrationReply);
    EXPECT_EQ(protocol::DecodeRegistrationReply(reply->body), c.result);
  }
  // The stored accounts log in, from the file as well as from memory.
  EXPECT_TRUE(LogIn(Ports().login, "newuser1", "pass1234"));
  // The file must hold the digest that was sent, and no line for "newuser3", whose request was
  // turned down for its missing city.
  auto lines = ReadLines(dir_ / "accounts.txt");
  EXPECT_TRUE(RecordHas(lines, "newuser1\t" + DevAccounts::DigestOf("pass1234") + "\t新玩家一"));
  EXPECT_FALSE(RecordHas(lines, "newuser3"));
  // A new object has only the file to go by, so this shows that the account was written and not
  // just kept in memory.
  DevAccounts reread(dir_ / "accounts.txt");
  EXPECT_EQ(reread.Verify("newuser2", DevAccounts::DigestOf("pass1234"), nullptr), DevAccounts::Check::Ok);
}

// The request has a city, an unused account and nickname and a real digest, so the 7 comes from
// the busy setting alone. A busy server must not store the account either.
TEST_F(PlatformTest, BusyRegistrationServerAnswersSeven) {
  Start("", /*regBusy=*/true);
  TestClient client;
  ASSERT_TRUE(client.Connect(Ports().reg));
  ASSERT_TRUE(client.Receive());
  protocol::RegistrationRequest r;
  r.cityCode = u"010";
  r.account = u"busyuser";
  r.nickname = u"忙碌";
  r.digest = platform::Utf8ToWide(DevAccounts::DigestOf("x"));
  ASSERT_TRUE(client.Send(protocol::kRegistrationRequest, protocol::EncodeRegistrationRequest(r)));
  auto reply = client.Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(protocol::DecodeRegistrationReply(reply->body), 7);
  EXPECT_FALSE(DevAccounts(dir_ / "accounts.txt").HasAccount("busyuser"));
}

TEST_F(PlatformTest, IdentifyIsCheckedAgainstTheLogin) {
  Start();
  auto record = LogIn(Ports().login, "demo", "demo123");
  ASSERT_TRUE(record);
  {
    SCOPED_TRACE("a wrong CodeID");
    protocol::PlayerRecord forged = *record;
    // Flipping one bit makes the code differ from the issued one whatever its value, while the
    // SYLID stays right.
    forged[protocol::kCodeIdOffset] ^= 1;
    TestClient c;
    Identify(c, Ports().hall, forged, 1);
    EXPECT_TRUE(c.ClosedByPeer());
  }
  {
    SCOPED_TRACE("an unknown SYLID");
    protocol::PlayerRecord forged = *record;
    // Replaces only the low byte of the id: 1001 is 0x3E9, so the forged record carries 0x355,
    // which is 853.
    forged[protocol::kSylIdOffset] = 0x55;
    TestClient c;
    Identify(c, Ports().game, forged, 4);
    EXPECT_TRUE(c.ClosedByPeer());
  }
  TestClient hall, pic;
  Identify(hall, Ports().hall, *record, 1);
  Identify(pic, Ports().pic, *record, 7);
  // An identified connection stays open and is served.
  ASSERT_TRUE(hall.Send(1001, {}));
  // 1001 and 1002 are packet types here, the room request and its answer. That demo's SYLID is
  // also 1001 has no bearing on it.
  EXPECT_TRUE(hall.ReceiveType(1002));
  auto lines = Record();
  EXPECT_TRUE(RecordHas(lines, "event conn=hall identify=refused sylid=1001"));
  EXPECT_TRUE(RecordHas(lines, "event conn=game identify=refused sylid=85"));
  EXPECT_TRUE(RecordHas(lines, "event conn=hall identify=ok sylid=1001"));
  EXPECT_TRUE(RecordHas(lines, "event conn=pic identify=ok sylid=1001"));
}

// Clients that logged in before a restart identify again on reconnecting:
// the platform keeps the logins beside its record, readable by its owner only.
TEST_F(PlatformTest, LoginsOutliveARestart) {
  Start();
  auto record = LogIn(Ports().login, "demo", "demo123");
  ASSERT_TRUE(record);
  // Stop, join, then destroy: the thread is still using the platform until the join returns. Start
  // can then build a new one on the same folder.
  platform_->Stop();
  thread_.join();
  platform_.reset();
  const auto state = dir_ / "gxdevserver.logins";
  ASSERT_TRUE(std::filesystem::exists(state));
  // The mask drops the set-id and sticky bits, so what is compared is exactly read and write for
  // the owner and nothing for others.
  EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  Start();
  TestClient hall;
  // This is the record from before the restart. No new login is made, so only the saved state can
  // vouch for it.
  Identify(hall, Ports().hall, *record, 1);
  ASSERT_TRUE(hall.Send(1001, {}));
  EXPECT_TRUE(hall.ReceiveType(1002));
  EXPECT_TRUE(WaitForRecord(*this, "event conn=hall identify=ok sylid=1001"));
  // The restored logins must still compare the code; accepting any code for a known SYLID would
  // pass the check above but not this one.
  protocol::PlayerRecord forged = *record;
  forged[protocol::kCodeIdOffset] ^= 1;
  TestClient other;
  Identify(other, Ports().game, forged, 4);
  EXPECT_TRUE(other.ClosedByPeer());
}

// A damaged state file costs the logins it garbles, nothing else.
TEST(DevLoginsTest, ADamagedStateFileIsReadAsFarAsItMakesSense) {
  testsupport::TempFolder dir;
  DevLogins::CodeId code{};
  code[0] = 0xAB;
  {
    // The inner block ends this object's life before the file is damaged and read again.
    DevLogins logins(dir.Path() / "state");
    // The space in this nickname checks that it is read to the end of its line and not just to the
    // next blank.
    logins.Remember(7, code, "七号 玩家");
    logins.Remember(8, code, "eight");
  }
  // Three bad lines follow the good ones: an id with a senseless code, two control characters, and
  // an id with nothing after it.
  std::ofstream(dir.Path() / "state", std::ios::app) << "9 zz nick\n\x01\x02\n10\n";
  DevLogins again(dir.Path() / "state");
  EXPECT_EQ(again.Identify(7, code), "七号 玩家");
  EXPECT_EQ(again.Identify(8, code), "eight");
  EXPECT_FALSE(again.Identify(9, code));
  EXPECT_FALSE(again.Identify(10, code));
  // A missing file counts as having no logins; it is not an error.
  DevLogins none(dir.Path() / "missing");
  EXPECT_FALSE(none.Identify(7, code));
}

TEST_F(PlatformTest, RequestsBeforeIdentifyAreNotServed) {
  Start();
  TestClient hall;
  ASSERT_TRUE(hall.Connect(Ports().hall));
  // If the demand were left unread, the last check would receive it and take it for an answer to
  // the request.
  ASSERT_TRUE(hall.Receive());  // the demand
  ASSERT_TRUE(hall.Send(1001, {}));
  EXPECT_FALSE(hall.Receive(300));
}

TEST_F(PlatformTest, HeartbeatsAreCounted) {
  Start();
  auto record = LogIn(Ports().login, "demo", "demo123");
  ASSERT_TRUE(record);
  TestClient hall;
  Identify(hall, Ports().hall, *record, 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(hall.Send(protocol::kHeartbeat, protocol::EncodeHeartbeat(1001)));
  // The test reads no answer to a heartbeat, so the record is where the count shows. It runs on
  // within the connection, and the third heartbeat writes count=3.
  EXPECT_TRUE(WaitForRecord(*this, "event conn=hall heartbeat sylid=1001 count=3"));
  EXPECT_TRUE(RecordHas(Record(), "packet conn=hall type=-2 length=4"));
}

TEST_F(PlatformTest, HallServesRoomsChatAndXml) {
  Start();
  auto a = LogIn(Ports().login, "demo", "demo123");
  auto b = LogIn(Ports().login, "plain", "secret1");
  ASSERT_TRUE(a && b);
  TestClient first, second;
  Identify(first, Ports().hall, *a, 1);
  Identify(second, Ports().hall, *b, 1);
  // The second client has to be identified before the chat is sent, or it could miss the
  // broadcast. Account "plain" has SYLID 1002, so this line is its own.
  ASSERT_TRUE(WaitForRecord(*this, "event conn=hall identify=ok sylid=1002"));

  ASSERT_TRUE(first.Send(1001, {}));
  auto rooms = first.ReceiveType(1002);
  ASSERT_TRUE(rooms);
  std::uint16_t count = Uint16At(rooms->body, 0);
  // Two bytes of count, then 38 bytes a room: a 4-byte id, a 2-byte field and a name of 16 units.
  // The first room's id is therefore at 2 and its name at 8.
  ASSERT_EQ(rooms->body.size(), 2u + count * (4 + 2 + 32));
  ASSERT_GE(count, 1);
  EXPECT_EQ(Int32At(rooms->body, 2), 1);
  EXPECT_EQ(TextAt(rooms->body, 8, 16), "新手房间");

  // Chat: 64 units of text, broadcast with the sender's nickname to both.
  Bytes chat(128, 0);
  protocol::PutFixedText(chat.data(), 64, u"大家好！");
  ASSERT_TRUE(first.Send(1003, chat));
  // The sender gets its own message back too.
  for (TestClient* c : {&first, &second}) {
    auto said = c->ReceiveType(1004);
    ASSERT_TRUE(said);
    // 154 bytes: the nickname takes 13 units, or 26 bytes, so the text starts at offset 26. The
    // chat packet held only text, so the nickname comes from the server's own knowledge of the
    // sender.
    ASSERT_EQ(said->body.size(), 2u * (13 + 64));
    EXPECT_EQ(TextAt(said->body, 0, 13), "演示玩家");
    EXPECT_EQ(TextAt(said->body, 26, 64), "大家好！");
  }

  ASSERT_TRUE(second.Send(1005, {}));
  auto xml = second.ReceiveType(1006);
  ASSERT_TRUE(xml);
  std::uint16_t n = Uint16At(xml->body, 0);
  // The prefix counts the bytes of the encoded text, not its characters.
  ASSERT_EQ(xml->body.size(), 2u + n);
  std::string text(xml->body.begin() + 2, xml->body.end());
  auto wide = platform::AnsiToWide(text);  // sent in the ANSI code page
  ASSERT_TRUE(wide);
  // Converted to UTF-8 because the literals searched for are UTF-8.
  EXPECT_NE(platform::WideToUtf8(*wide).find("<item i=\"1\">"), std::string::npos);
  EXPECT_NE(platform::WideToUtf8(*wide).find("系统公告"), std::string::npos);
}

TEST_F(PlatformTest, PictureServerSendsHeadPictures) {
  Start();
  auto record = LogIn(Ports().login, "demo", "demo123");
  ASSERT_TRUE(record);
  TestClient pic;
  Identify(pic, Ports().pic, *record, 7);
  // The single body byte picks the picture and comes back as the first byte of the reply.
  ASSERT_TRUE(pic.Send(1101, {3}));
  auto reply = pic.ReceiveType(1102);
  ASSERT_TRUE(reply);
  // Five bytes come before the picture: the number and a 4-byte length. The 54 are the two headers
  // of a BMP file, 14 and 40 bytes, so anything shorter cannot be one.
  ASSERT_GE(reply->body.size(), 5u + 54);
  EXPECT_EQ(reply->body[0], 3);
  EXPECT_EQ(std::size_t(Int32At(reply->body, 1)), reply->body.size() - 5);
  EXPECT_EQ(reply->body[5], 'B');
  EXPECT_EQ(reply->body[6], 'M');
}

TEST_F(PlatformTest, RecordListsPacketsInOrder) {
  Start();
  auto record = LogIn(Ports().login, "demo", "demo123");
  ASSERT_TRUE(record);
  TestClient hall;
  Identify(hall, Ports().hall, *record, 1);
  ASSERT_TRUE(hall.Send(protocol::kHeartbeat, protocol::EncodeHeartbeat(1001)));
  Bytes chat(128, 0);
  protocol::PutFixedText(chat.data(), 64, u"hi");
  ASSERT_TRUE(hall.Send(1003, chat));
  // The returned chat shows that the server has got to the last packet sent, so the record is not
  // read too early.
  ASSERT_TRUE(hall.ReceiveType(1004));
  auto lines = Record();
  const char* expected[] = {
      "packet conn=login type=2 length=93",    "event conn=login login account=demo result=ok",
      "packet conn=hall type=6 length=70",     "event conn=hall identify=ok sylid=1001",
      "packet conn=hall type=-2 length=4",     "event conn=hall heartbeat sylid=1001 count=1",
      "packet conn=hall type=1003 length=128", "event conn=hall chat sylid=1001 text=hi",
  };
  // The search for each text starts just after the line that matched the one before: a match at
  // index 4 makes the next search begin at 5. Other lines may lie between, but a swapped pair
  // fails.
  std::size_t at = 0;
  for (const char* e : expected) {
    auto it = std::find_if(lines.begin() + std::ptrdiff_t(at), lines.end(),
                           [&](const std::string& l) { return l.find(e) != std::string::npos; });
    ASSERT_NE(it, lines.end()) << "missing or out of order: " << e;
    at = std::size_t(it - lines.begin()) + 1;
  }
}

// --drop: each step cuts the connection where a client must cope with it.
TEST_F(PlatformTest, DropAfterConnect) {
  Start("after-connect");
  for (std::uint16_t port : {Ports().login, Ports().reg, Ports().hall, Ports().pic}) {
    TestClient c;
    ASSERT_TRUE(c.Connect(port));
    // Zero bytes before the end means that not even the identify demand was sent.
    EXPECT_EQ(c.DrainUntilClosed(), 0u) << "port " << port;
  }
}

TEST_F(PlatformTest, DropAfterLoginReply) {
  Start("after-login-reply");
  TestClient c;
  ASSERT_TRUE(c.Connect(Ports().login));
  ASSERT_TRUE(c.Send(protocol::kLoginRequest, LoginBody("demo", "demo123")));
  auto reply = c.Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body[protocol::kResultOffset], protocol::kLoginOk);
  EXPECT_EQ(c.DrainUntilClosed(), 0u) << "no server list follows";
}

TEST_F(PlatformTest, DropMidServerList) {
  Start("mid-server-list");
  TestClient c;
  ASSERT_TRUE(c.Connect(Ports().login));
  ASSERT_TRUE(c.Send(protocol::kLoginRequest, LoginBody("demo", "demo123")));
  // Takes the login reply off the stream, so that the drain below counts only bytes of the server
  // list.
  ASSERT_TRUE(c.Receive());
  // The list's header announces 120 bytes; half of them come, then the end.
  EXPECT_EQ(c.DrainUntilClosed(), 8u + 60u);
}

TEST_F(PlatformTest, DropAfterIdentify) {
  Start("after-identify");
  auto record = LogIn(Ports().login, "demo", "demo123");
  ASSERT_TRUE(record);
  TestClient hall;
  Identify(hall, Ports().hall, *record, 1);
  EXPECT_TRUE(hall.ClosedByPeer());
  // A refused identify closes the connection as well; this line shows that the login was accepted
  // and the cut came afterwards.
  EXPECT_TRUE(WaitForRecord(*this, "event conn=hall identify=ok sylid=1001"));
}

// The parameter is the rate handed to Start; 0 sends without throttling.
class HttpTest : public PlatformTest, public ::testing::WithParamInterface<int> {};

TEST_P(HttpTest, ServesTheUpdateFolder) {
  std::filesystem::create_directories(dir_ / "www" / "hall" / "script");
  std::ofstream(dir_ / "www" / "ver.lua") << "[vers]\r\nhall_script=1.0.1\r\n";
  std::string archive(20000, 'x');
  // The explicit length keeps the zero byte in the string. With it inside the archive, a server
  // that treated the content as a C string would send only three bytes.
  archive.replace(0, 4, std::string("PXG\0", 4));
  std::ofstream(dir_ / "www" / "hall" / "script" / "script.gxp", std::ios::binary) << archive;
  // Lies beside the www folder, not in it, as the target for the escaping paths below.
  std::ofstream(dir_ / "secret.txt") << "outside";
  Start("", false, GetParam());
  ASSERT_NE(Ports().http, 0);
  httplib::Client http("127.0.0.1", Ports().http);
  auto ver = http.Get("/ver.lua");
  ASSERT_TRUE(ver);
  EXPECT_EQ(ver->status, 200);
  EXPECT_EQ(ver->body, "[vers]\r\nhall_script=1.0.1\r\n");
  auto gxp = http.Get("/hall/script/script.gxp");
  ASSERT_TRUE(gxp);
  EXPECT_EQ(gxp->body, archive);
  auto missing = http.Get("/nothing.gxp");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // Three ways out of the folder: straight up, down into hall and then up twice, and with the dots
  // percent-encoded. Each must still get an answer, with any status but 200.
  for (const char* escape : {"/../secret.txt", "/hall/../../secret.txt", "/%2e%2e/secret.txt"}) {
    auto outside = http.Get(escape);
    ASSERT_TRUE(outside) << escape;
    EXPECT_NE(outside->status, 200) << escape;
  }
  EXPECT_TRUE(WaitForRecord(*this, "event conn=http get path=/hall/script/script.gxp status=200"));
  EXPECT_TRUE(WaitForRecord(*this, "event conn=http get path=/nothing.gxp status=404"));
}

// At once, and throttled (64 KiB a second: the 20000 bytes come in four pieces).
INSTANTIATE_TEST_SUITE_P(Rates, HttpTest, ::testing::Values(0, 64));

// Blank lines and lines starting with # are skipped, and tabs separate the fields. The password
// field may hold plain text or a digest, and the two numbers after alpha's nickname may be left
// out, as for beta.
TEST(DevAccountsTest, FileRulesAndAppending) {
  auto file = std::filesystem::temp_directory_path() / ("gxdev-accounts-" + std::to_string(::getpid()));
  // The last line has no line break; the new account must not join it.
  std::ofstream(file) << "# comment\n\nalpha\tAlphaPass\t阿尔法\t10\t2\nbeta\t" << DevAccounts::DigestOf("b")
                      << "\tBeta";
  {
    DevAccounts accounts(file);
    EXPECT_EQ(accounts.Verify("alpha", DevAccounts::DigestOf("AlphaPass"), nullptr), DevAccounts::Check::Ok);
    // Verify is given digests, so a password that differs only in case has a different digest and
    // is refused.
    EXPECT_EQ(accounts.Verify("alpha", DevAccounts::DigestOf("alphapass"), nullptr), DevAccounts::Check::WrongPassword);
    EXPECT_EQ(accounts.Verify("beta", DevAccounts::DigestOf("b"), nullptr), DevAccounts::Check::Ok);
    EXPECT_TRUE(accounts.HasNickname("阿尔法"));
    EXPECT_FALSE(accounts.HasAccount("Alpha")) << "names are exact";
    EXPECT_TRUE(accounts.Add("gamma", DevAccounts::DigestOf("g"), "伽马"));
    EXPECT_FALSE(accounts.Add("bad\tname", DevAccounts::DigestOf("g"), "x")) << "a tab would break the file";
  }
  DevAccounts reread(file);
  // Filled in by Verify from the file as it now stands. Had gamma been joined to beta's line, the
  // nickname would not be exactly "Beta" and gamma would not be found.
  DevAccount beta, gamma;
  EXPECT_EQ(reread.Verify("beta", DevAccounts::DigestOf("b"), &beta), DevAccounts::Check::Ok);
  EXPECT_EQ(reread.Verify("gamma", DevAccounts::DigestOf("g"), &gamma), DevAccounts::Check::Ok);
  EXPECT_EQ(beta.nickname, "Beta");
  EXPECT_EQ(gamma.nickname, "伽马");
  // Neither line was given an id by this test, yet the two accounts must not share one.
  EXPECT_NE(beta.sylId, gamma.sylId);
  std::filesystem::remove(file);
}

}  // namespace
