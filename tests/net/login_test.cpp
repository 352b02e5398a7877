// The login and registration rows: requests out, replies in, the messages
// posted to the two dialogs.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/gx_app.h"
#include "core/window_message_ids.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "packets/protocol.h"
#include "net_test_env.h"

using nettest::Bytes;
using nettest::RecordingWindow;
using testsupport::LoopbackServer;
using testsupport::Packet;

namespace {

const std::u16string kDigest = u"5f4dcc3b5aa765d61d8327deb882cf99";

// Gives each test a recording window as the login dialog and a filled-in account; a registration
// window of 0 stands for a closed dialog. The app object, the connections and the ini files
// outlive a test, so everything a test depends on is set again here or in the test itself.
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGXApp& app = CGXApp::GetInstance();
    app.loginDialogWindow = login.handle();
    app.registrationDialogWindow = 0;
    // Wider than one byte on purpose: the request carries only the low byte, 0x02.
    app.loginKind = 0x102;
    app.accountName = u"alice";
    app.passwordDigest = kDigest;
    // Starts at 1 so that a refusal visibly sets it to 0.
    app.loginOk = 1;
    nettest::ClearEvents();
  }
  void TearDown() override {
    // Left in place, the variable would make later tests run this test's script.
    if (openerInstalled_) unsetenv("GX_OPEN_COMMAND");
    GetLoginNet().Close();
    GetRegNet().Close();
    // The window handles are cleared after the connections are closed and before the `login`
    // member is destroyed, so that the app does not keep a handle to a window that is gone.
    CGXApp::GetInstance().loginDialogWindow = 0;
    CGXApp::GetInstance().registrationDialogWindow = 0;
  }
  // Connects the login connection and waits for the request.
  void ConnectLogin(LoopbackServer& server) {
    ASSERT_EQ(GetLoginNet().Connect("127.0.0.1", server.Port()), 1);
    // The request is an 8-byte header and a 93-byte body. A failed ASSERT leaves only this helper;
    // the calling test goes on.
    ASSERT_TRUE(server.WaitForBytes(0, 8 + 93));
  }
  static void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(nettest::ProgramFolder() / name, std::ios::trunc) << text;
  }
  // Makes the shell's "open" write the address it was given into a file
  // (returned) and names the registration page in reg.ini.
  std::filesystem::path RecordOpenedPages() {
    std::filesystem::path record = nettest::ProgramFolder() / "opened.txt";
    std::filesystem::path opener = nettest::ProgramFolder() / "opener.sh";
    // The script writes its first argument without a newline, so the file can be compared with the
    // address as it stands. The quotes keep a folder name with spaces in one piece.
    WriteFile("opener.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.string() + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("GX_OPEN_COMMAND", opener.c_str(), 1);
    openerInstalled_ = true;
    WriteFile("reg.ini", "[reg]\r\nHttp=http://127.0.0.1/register\r\n");
    // A record from an earlier test would otherwise pass for a page opened by this one.
    std::filesystem::remove(record);
    return record;
  }
  // The address the shell was asked to open, once it has been (empty after ten seconds).
  static std::string OpenedPage(const std::filesystem::path& record) {
    // The shell creates the file before printf fills it, so existence alone could lead to reading
    // an empty address.
    if (!nettest::PumpUntil([&] { return std::filesystem::exists(record) && std::filesystem::file_size(record) > 0; }))
      return {};
    std::ifstream in(record);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool openerInstalled_ = false;
  RecordingWindow login;
};

}  // namespace

TEST_F(LoginTest, RequestGoesOutOnConnect) {
  LoopbackServer server;
  ConnectLogin(server);
  auto packets = server.ReceivedPackets(0);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].type, 2u);
  EXPECT_EQ(packets[0].body, protocol::EncodeLoginRequest({0x02, u"alice", kDigest}));
  EXPECT_EQ(packets[0].body[0], 0x02);  // low byte of the kind
}

TEST_F(LoginTest, RefusalsPostStateAndTextThenClose) {
  struct Case {
    std::uint8_t result;
    const char16_t* text;  // null: no message
  } cases[] = {{2, u"用户密码错误！"}, {3, u"此账号已被封！"}, {4, u"此账号不存在！"}, {9, nullptr}};
  // A refusal needs its result byte only: bodies from 17 bytes (up to the
  // result) to longer than the player record.
  for (std::size_t length : {std::size_t(17), std::size_t(100), std::size_t(270), std::size_t(271), std::size_t(272)})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(int(c.result)) + " body " + std::to_string(length));
      RecordingWindow window;
      CGXApp::GetInstance().loginDialogWindow = window.handle();
      CGXApp::GetInstance().loginOk = 1;
      LoopbackServer server;
      ConnectLogin(server);
      // The reply split across writes.
      Bytes body = protocol::EncodeLoginRefusal(c.result);
      body.resize(length, 0);
      Bytes reply = Packet(3, body);
      ASSERT_TRUE(
          server.SendSplit(0, {Bytes(reply.begin(), reply.begin() + 20), Bytes(reply.begin() + 20, reply.end())}));
      ASSERT_TRUE(server.WaitForPeerClose(0));  // the client closed the login connection
      ASSERT_TRUE(window.WaitFor(UM_LOGIN_STATE));
      if (c.text) {
        ASSERT_TRUE(window.WaitFor(UM_SHOW_MESSAGE));
      }
      nettest::PumpPending();
      auto state = window.Of(UM_LOGIN_STATE);
      ASSERT_EQ(state.size(), 1u);
      EXPECT_EQ(state[0].w, 0u);
      EXPECT_EQ(state[0].l, c.result);
      auto shown = window.Of(UM_SHOW_MESSAGE);
      ASSERT_EQ(shown.size(), c.text ? 1u : 0u);
      if (c.text) {
        EXPECT_EQ(shown[0].caption(), u"提示");
        EXPECT_EQ(shown[0].text(), c.text);
      }
      EXPECT_EQ(CGXApp::GetInstance().loginOk, 0);
    }
}

TEST_F(LoginTest, SuccessFillsThePlayerThenTheServerListEndsTheLogin) {
  LoopbackServer server;
  ConnectLogin(server);
  protocol::PlayerRecord record;
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = std::uint8_t(i * 7 + 1);
  record[16] = 1;
  // A short reply is dropped, then the real one and the list arrive in one write.
  std::vector<protocol::ServerEntry> list = {
      {1, 4001, u"10.1.2.3"}, {3, 4003, u"kind3.example"}, {7, 4007, u"abcdefghijklmnopqr"}, {9, 1, u"ignored"}};
  Bytes listBody = protocol::EncodeServerList(list);
  listBody.insert(listBody.end(), {1, 2, 3});  // a remainder is ignored
  // The player record is written on the socket thread and read here only
  // after UM_LOGIN_DONE, as the login dialog does.
  ASSERT_TRUE(
      server.Send(0, testsupport::Concat({Packet(3, Bytes(270, 1)), Packet(77, {1}),
                                          Packet(3, Bytes(record.begin(), record.end())), Packet(4, listBody)})));
  ASSERT_TRUE(login.WaitFor(UM_LOGIN_DONE));
  EXPECT_TRUE(std::equal(record.begin(), record.end(), CGXApp::GetInstance().player.bytes.begin()));
  CGXApp& app = CGXApp::GetInstance();
  EXPECT_EQ(app.hallAddress, "10.1.2.3");
  EXPECT_EQ(app.hallPort, 4001);
  EXPECT_EQ(app.kind3Address, "kind3.example");
  EXPECT_EQ(app.picAddress, "abcdefghijklmnopqr");
  EXPECT_EQ(app.picPort, 4007);
  ASSERT_EQ(login.messages().size(), 2u);
  EXPECT_EQ(login.messages()[0].msg, UM_LOGIN_STATE);
  EXPECT_EQ(login.messages()[0].w, 0u);
  EXPECT_EQ(login.messages()[0].l, 0);
  EXPECT_EQ(login.messages()[1].msg, UM_LOGIN_DONE);
  EXPECT_EQ(app.QueuedEventCount(), 0u);  // nothing of the login reaches the scripts
}

TEST_F(LoginTest, ConnectFailureShowsTheLoginMessage) {
  EXPECT_EQ(GetLoginNet().Connect("127.0.0.1", testsupport::ClosedPort()), 0);
  ASSERT_TRUE(login.WaitFor(UM_SHOW_MESSAGE));
  EXPECT_EQ(login.messages()[0].caption(), u"提示");
  EXPECT_EQ(login.messages()[0].text(), u"登录连接失败！");
  // Of the other states only 4 shows the message too.
  for (int state : {1, 3, 4}) ReportConnection(net::KIND_LOGIN, state);
  nettest::PumpPending();
  ASSERT_EQ(login.messages().size(), 2u);
  EXPECT_EQ(login.messages()[1].text(), u"登录连接失败！");
}

TEST_F(LoginTest, RegistrationWithTheDialogOpen) {
  RecordingWindow reg;
  CGXApp& app = CGXApp::GetInstance();
  app.registrationDialogWindow = reg.handle();
  app.regServerLost = 1;
  LoopbackServer server, hall;
  WriteFile("update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=" + std::to_string(server.Port()) + "\r\n");
  ConnectRegistration();
  ASSERT_TRUE(login.WaitFor(UM_REG_CONNECTED));
  EXPECT_EQ(app.regServerLost, 0);
  ASSERT_TRUE(server.WaitForConnections(1));

  ASSERT_NE(SendRegistration(u"0101", u"010101", u"bob", u"\u5c0f\u738b", 1, kDigest, u"carol"), 0);
  ASSERT_TRUE(server.WaitForBytes(0, 8 + 169));
  auto sent = server.ReceivedPackets(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 512u);
  EXPECT_EQ(sent[0].body,
            protocol::EncodeRegistrationRequest({u"0101", u"010101", u"bob", u"\u5c0f\u738b", 1, kDigest, u"carol"}));

  // An identify demand naming the hall goes out on the hall connection.
  nettest::SetPlayer(7, u"C");
  ASSERT_EQ(GetHallNet().Connect("127.0.0.1", hall.Port()), 1);
  ASSERT_TRUE(
      server.Send(0, testsupport::Concat({Packet(513, {3}), Packet(5, {1}), Packet(513, {}), Packet(600, {1})})));
  ASSERT_TRUE(reg.WaitFor(UM_REG_RESULT));
  ASSERT_TRUE(hall.WaitForBytes(0, 78));
  EXPECT_EQ(hall.ReceivedPackets(0)[0].type, 6u);
  EXPECT_EQ(reg.Of(UM_REG_RESULT)[0].w, 3u);

  server.Close(0);
  ASSERT_TRUE(reg.WaitFor(UM_SHOW_MESSAGE));
  EXPECT_EQ(reg.Of(UM_SHOW_MESSAGE)[0].text(), u"注册连接失败！");
  EXPECT_EQ(reg.Of(UM_REG_RESULT).size(), 1u);
  GetHallNet().Close();
  nettest::ClearEvents();
}

TEST_F(LoginTest, UnreachableRegistrationServerOpensTheWebPage) {
  std::filesystem::path record = RecordOpenedPages();
  WriteFile("update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=" + std::to_string(testsupport::ClosedPort()) + "\r\n");

  ConnectRegistration();
  EXPECT_EQ(CGXApp::GetInstance().regServerLost, 0);
  EXPECT_EQ(OpenedPage(record), "http://127.0.0.1/register");
  EXPECT_TRUE(login.messages().empty());
}

// SetUp left the registration window at 0, so there is no dialog to show a notice in and the web
// page opens instead.
TEST_F(LoginTest, RegistrationServerClosingWhileTheDialogIsClosedOpensTheWebPage) {
  std::filesystem::path record = RecordOpenedPages();
  LoopbackServer server;
  WriteFile("update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=" + std::to_string(server.Port()) + "\r\n");
  ConnectRegistration();
  ASSERT_TRUE(login.WaitFor(UM_REG_CONNECTED));
  ASSERT_TRUE(server.WaitForConnections(1));
  // Read through atomic_ref because the flag may change on another thread while the connection is
  // up.
  EXPECT_EQ(std::atomic_ref(CGXApp::GetInstance().regServerLost).load(), 0);

  server.Close(0);
  nettest::WaitUntilClosedByPeer(GetRegNet());
  EXPECT_EQ(OpenedPage(record), "http://127.0.0.1/register");
  EXPECT_EQ(std::atomic_ref(CGXApp::GetInstance().regServerLost).load(), 1);
  nettest::PumpPending();
  EXPECT_EQ(login.messages().size(), 1u);  // UM_REG_CONNECTED only
}

// Whatever point the login had reached, losing the server must give the same two messages: the
// state going back to idle, then the notice.
TEST_F(LoginTest, ALostLoginConnectionEndsTheAttemptWithTheConnectionNotice) {
  Bytes accepted(protocol::kPlayerRecordSize, 0);
  // The body is all zeros apart from the result byte, which is enough to make it an accepted
  // player record.
  accepted[protocol::kResultOffset] = protocol::kLoginOk;
  struct Case {
    const char* what;
    Bytes before;  // what the server sends before it closes
  } cases[] = {
      {"right after the request", {}},
      {"after the player record", Packet(3, accepted)},
      {"in the middle of the server list", Bytes{4, 0, 0, 0, 80, 0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingWindow window;
    CGXApp::GetInstance().loginDialogWindow = window.handle();
    LoopbackServer server;
    ConnectLogin(server);
    // An empty `before` stands for a server that closes without sending a thing. The last case
    // announces an 80-byte server list and delivers 2 bytes of it.
    if (!c.before.empty()) {
      ASSERT_TRUE(server.Send(0, c.before));
    }
    server.Close(0);
    nettest::WaitUntilClosedByPeer(GetLoginNet());
    ASSERT_TRUE(window.WaitFor(UM_SHOW_MESSAGE));
    nettest::PumpPending();
    // Exactly two in every case, so the accepted player record posts nothing by itself; on success
    // the state message comes only once the server list has arrived.
    ASSERT_EQ(window.messages().size(), 2u);
    EXPECT_EQ(window.messages()[0].msg, UM_LOGIN_STATE);  // idle again
    EXPECT_EQ(window.messages()[0].w, 0u);
    EXPECT_EQ(window.messages()[0].l, 0);
    EXPECT_EQ(window.messages()[1].caption(), u"提示");
    EXPECT_EQ(window.messages()[1].text(), u"登录连接失败！");
    EXPECT_EQ(CGXApp::GetInstance().QueuedEventCount(), 0u);
  }
}

// The registration connection answers identify demands while the login
// connection receives player records: every identify request carries one
// whole record (the old one or one of the login's), and the last record of
// the login is the one sent after it has ended.
TEST_F(LoginTest, IdentifyOnTheRegistrationConnectionSendsWholeRecordsOfTheLogin) {
  nettest::SetPlayer(11, u"OLD");
  LoopbackServer loginServer, regServer, hall;
  ConnectLogin(loginServer);
  WriteFile("update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=" + std::to_string(regServer.Port()) + "\r\n");
  ConnectRegistration();
  ASSERT_TRUE(regServer.WaitForConnections(1));
  ASSERT_EQ(GetHallNet().Connect("127.0.0.1", hall.Port()), 1);
  ASSERT_TRUE(hall.WaitForConnections(1));

  auto identifyOf = [](const protocol::PlayerRecord& r) {
    return testsupport::Packet(6, protocol::EncodeIdentifyRequest(protocol::IdentifyFromRecord(r)));
  };
  auto recordOf = [](std::uint8_t seed) {
    protocol::PlayerRecord r;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = std::uint8_t(i * 5 + seed);
    r[16] = 1;
    return r;
  };
  protocol::PlayerRecord old;
  std::copy(CGXApp::GetInstance().player.bytes.begin(), CGXApp::GetInstance().player.bytes.end(), old.begin());
  const protocol::PlayerRecord a = recordOf(3), b = recordOf(100);
  const std::vector<Bytes> whole = {identifyOf(old), identifyOf(a), identifyOf(b)};
  const std::size_t size = whole[0].size();

  constexpr int kRounds = 200;
  Bytes demands, replies;
  for (int i = 0; i < kRounds; ++i) {
    const Bytes demand = Packet(5, {1}), reply = Packet(3, Bytes((i % 2 ? b : a).begin(), (i % 2 ? b : a).end()));
    demands.insert(demands.end(), demand.begin(), demand.end());
    replies.insert(replies.end(), reply.begin(), reply.end());
  }
  // Both streams at once, so that records arrive while identify requests go out.
  std::thread logins([&] { loginServer.Send(0, replies); });
  ASSERT_TRUE(regServer.Send(0, demands));
  logins.join();
  ASSERT_TRUE(hall.WaitForBytes(0, kRounds * size));
  ASSERT_TRUE(loginServer.Send(0, Packet(4, protocol::EncodeServerList({}))));
  ASSERT_TRUE(login.WaitFor(UM_LOGIN_DONE));
  ASSERT_TRUE(regServer.Send(0, Packet(5, {1})));
  ASSERT_TRUE(hall.WaitForBytes(0, (kRounds + 1) * size));

  const Bytes received = hall.Received(0);
  ASSERT_EQ(received.size(), (kRounds + 1) * size);
  for (int i = 0; i <= kRounds; ++i) {
    Bytes one(received.begin() + i * size, received.begin() + (i + 1) * size);
    EXPECT_NE(std::find(whole.begin(), whole.end(), one), whole.end()) << "identify " << i << " is not one record";
  }
  EXPECT_EQ(Bytes(received.end() - size, received.end()), whole[2]);  // the login's last record
  GetHallNet().Close();
  nettest::ClearEvents();
}

// A server that floods the login or registration connection with replies
// while the UI thread is busy: the connection stops reading once
// kMaxUiPosts replies wait for the UI thread, and goes on as they are
// handled; every reply arrives, in order, and the close comes last.
TEST_F(LoginTest, RepliesFloodingTheDialogsWaitForTheUiThread) {
  constexpr int kReplies = 3000;
  struct Case {
    const char* name;
    net::CGXConnection& connection;
    std::uint32_t type;
  } cases[] = {{"registration results", GetRegNet(), 513}, {"login records", GetLoginNet(), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow reg;
    CGXApp::GetInstance().registrationDialogWindow = reg.handle();
    LoopbackServer server;
    if (&c.connection == &GetRegNet()) {
      WriteFile("update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=" + std::to_string(server.Port()) + "\r\n");
      ConnectRegistration();
    } else {
      ConnectLogin(server);
    }
    ASSERT_TRUE(server.WaitForConnections(1));
    nettest::PumpPending();
    const std::size_t loginMessages = login.messages().size();

    Bytes flood;
    for (int i = 0; i < kReplies; ++i) {
      protocol::PlayerRecord record{};
      record[16] = 1;
      record[17] = std::uint8_t(i);
      record[18] = std::uint8_t(i >> 8);
      const Bytes reply =
          c.type == 513 ? Packet(513, {std::uint8_t(i)}) : Packet(3, Bytes(record.begin(), record.end()));
      flood.insert(flood.end(), reply.begin(), reply.end());
    }
    // From another thread: the client stops taking them, so the send may wait.
    std::thread sender([&] {
      EXPECT_TRUE(server.Send(0, flood));
      server.Close(0);
    });
    // Without the UI thread handling anything, reading stops at the bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!c.connection.ReadingPaused() && c.connection.IsConnected() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(c.connection.ReadingPaused());
    EXPECT_TRUE(c.connection.IsConnected());

    int mostWaiting = 0;
    ASSERT_TRUE(nettest::PumpUntil([&] {
      mostWaiting = std::max(mostWaiting, c.connection.WaitingUiPosts());
      // The close's notice is the last thing posted.
      const RecordingWindow& dialog = c.type == 513 ? reg : login;
      return !c.connection.IsConnected() && !dialog.Of(UM_SHOW_MESSAGE).empty() && c.connection.WaitingUiPosts() == 0;
    }));
    sender.join();
    EXPECT_LE(mostWaiting, net::CGXConnection::kMaxUiPosts + 1);
    if (c.type == 513) {
      auto results = reg.Of(UM_REG_RESULT);
      ASSERT_EQ(results.size(), std::size_t(kReplies));
      for (int i = 0; i < kReplies; ++i) ASSERT_EQ(results[i].w, std::uint8_t(i)) << i;
      ASSERT_FALSE(reg.Of(UM_SHOW_MESSAGE).empty());  // the close, after every result
      EXPECT_EQ(reg.messages().back().msg, UM_SHOW_MESSAGE);
    } else {
      EXPECT_EQ(CGXApp::GetInstance().player.SYLID(), std::uint32_t(kReplies - 1));
      ASSERT_GT(login.messages().size(), loginMessages);
      EXPECT_EQ(login.messages().back().msg, UM_SHOW_MESSAGE);  // the close
    }
    c.connection.Close();
    CGXApp::GetInstance().registrationDialogWindow = 0;
  }
}
