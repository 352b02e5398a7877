// Hostile input on the login, registration and hall connections: every
// packet type the client knows with bodies around the player record's size,
// each connection reset right after; the body-size cap; and script sends
// to a server that never reads.
#include <gtest/gtest.h>

#include "core/gx_app.h"
#include "core/window_message_ids.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "net/packet_registry.h"
#include "net/socket_api.h"
#include "net_test_env.h"
#include "packets/protocol.h"

using nettest::Bytes;
using testsupport::LoopbackServer;
using testsupport::Packet;

namespace {

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    nettest::ClearEvents();
    CGXApp& app = CGXApp::GetInstance();
    app.loginDialogWindow = login.handle();
    app.registrationDialogWindow = reg.handle();
  }
  void TearDown() override {
    for (net::CGXConnection* c :
         {static_cast<net::CGXConnection*>(&GetHallNet()), static_cast<net::CGXConnection*>(&GetLoginNet()),
          static_cast<net::CGXConnection*>(&GetRegNet())})
      c->Close();
    nettest::PumpPending();
    CGXApp& app = CGXApp::GetInstance();
    app.loginDialogWindow = 0;
    app.registrationDialogWindow = 0;
    nettest::ClearEvents();
  }
  nettest::RecordingWindow login, reg;
};

net::CGXConnection& ConnectionOfTest(int kind) {
  switch (kind) {
    case net::KIND_LOGIN:
      return GetLoginNet();
    case net::KIND_REG:
      return GetRegNet();
    default:
      return GetHallNet();
  }
}

}  // namespace

TEST_F(HostileInput, EveryTypeAndLengthThenAResetLeavesTheClientStanding) {
  const std::uint32_t types[] = {2, 3, 4, 5, 6, 0xFFFFFFFE, 512, 513, 1004};
  const std::size_t lengths[] = {0, 1, 270, 271, 272};
  for (int kind : {net::KIND_LOGIN, net::KIND_REG, net::KIND_HALL}) {
    for (std::uint32_t type : types) {
      for (std::size_t length : lengths) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " type " + std::to_string(type) + " length " +
                     std::to_string(length));
        net::CGXConnection& connection = ConnectionOfTest(kind);
        LoopbackServer server;
        ASSERT_EQ(connection.Connect("127.0.0.1", server.Port()), 1);
        ASSERT_TRUE(server.WaitForConnections(1));
        // Bytes of 2: a refusal's result, an identify demand for an unknown kind.
        ASSERT_TRUE(server.Send(0, Packet(type, Bytes(length, 2))));
        if (kind == net::KIND_HALL && type != 5) {
          // Every other type reaches the scripts whole.
          std::vector<AppEvent> seen;
          ASSERT_TRUE(nettest::WaitForEvent([](const AppEvent& e) { return e.source == EVENT_PACKET; }, &seen));
          CGXPacket* p = net::FindPacket(seen.back().payload);
          ASSERT_NE(p, nullptr);
          EXPECT_EQ(p->type, type);
          EXPECT_EQ(p->data.size(), length);
          net::DeletePacket(seen.back().payload);
        }
        if (kind == net::KIND_LOGIN && type == protocol::kLoginReply && length > 16) {
          // A reset discards what the client has not read yet: let the
          // refusal arrive before the connection is torn down.
          const std::size_t before = login.Of(UM_SHOW_MESSAGE).size();
          ASSERT_TRUE(nettest::PumpUntil([&] { return login.Of(UM_SHOW_MESSAGE).size() > before; }));
        }
        server.Reset(0);
        ASSERT_TRUE(nettest::PumpUntil([&] { return !connection.IsConnected(); }));
        nettest::PumpPending();
        nettest::ClearEvents();
      }
    }
  }
  // A login refusal of 2 ("用户密码错误！") was shown for the bodies that hold
  // its result byte at offset 16 (270, 271 and 272 here), never for shorter ones.
  int refusals = 0;
  for (const nettest::Message& m : login.Of(UM_SHOW_MESSAGE))
    if (m.text() == u"用户密码错误！") ++refusals;
  EXPECT_EQ(refusals, 3);
}

TEST_F(HostileInput, ABodyAtTheCapIsDeliveredAndOneByteMoreBreaksTheConnection) {
  const std::size_t cap = 16u * 1024 * 1024;
  LoopbackServer server;
  ASSERT_EQ(GetHallNet().Connect("127.0.0.1", server.Port()), 1);
  ASSERT_TRUE(server.WaitForConnections(1));
  ASSERT_TRUE(server.Send(0, Packet(1004, Bytes(cap, 0x33))));
  std::vector<AppEvent> seen;
  ASSERT_TRUE(nettest::WaitForEvent([](const AppEvent& e) { return e.source == EVENT_PACKET; }, &seen));
  CGXPacket* p = net::FindPacket(seen.back().payload);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->data.size(), cap);
  net::DeletePacket(seen.back().payload);

  Bytes over = Packet(1004, {});
  over[4] = 1, over[5] = 0, over[6] = 0, over[7] = 1;  // 16 MiB + 1, announced only
  ASSERT_TRUE(server.Send(0, over));
  ASSERT_TRUE(
      nettest::WaitForEvent([](const AppEvent& e) { return nettest::IsConnectionEvent(e, net::KIND_HALL, 3); }));
  EXPECT_FALSE(GetHallNet().IsConnected());
}

TEST_F(HostileInput, ScriptSendsToAServerThatNeverReadsReturnAndEndTheConnectionAsBroken) {
  LoopbackServer server;
  ASSERT_EQ(GetHallNet().Connect("127.0.0.1", server.Port()), 1);
  ASSERT_TRUE(server.WaitForConnections(1));
  server.PauseReading(true);
  CGXPacket packet(1003, 0);
  packet.data.assign(64 * 1024, 0x44);
  // Each send only queues: the queue's bound ends the run of sends, not a wait.
  int sent = 0;
  while (net::SendPacketOn(net::KIND_HALL, &packet) && sent < 100000) ++sent;
  EXPECT_LT(sent, 100000);
  ASSERT_TRUE(
      nettest::WaitForEvent([](const AppEvent& e) { return nettest::IsConnectionEvent(e, net::KIND_HALL, 3); }));
  EXPECT_FALSE(net::SendPacketOn(net::KIND_HALL, &packet));
  server.PauseReading(false);
}
