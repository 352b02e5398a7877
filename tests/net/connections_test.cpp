// The hall and game rows of the notification table against a real server.
#include <gtest/gtest.h>

#include "core/gx_app.h"
#include "core/services.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "net/network_service.h"
#include "net/packet_registry.h"
#include "packets/protocol.h"
#include "net_test_env.h"

using nettest::Bytes;
using testsupport::LoopbackServer;
using testsupport::Packet;

namespace {

// Any kind other than KIND_HALL gives the game connection. The cast brings the hall branch to the
// base class, so that both branches of the conditional have one type to meet in.
net::CGXConnection& Connection(int kind) {
  return kind == net::KIND_HALL ? static_cast<net::CGXConnection&>(GetHallNet()) : GetGameNet();
}

// Waits for `n` packet events and returns their packets' (type, body).
std::vector<testsupport::WirePacket> TakePackets(std::size_t n) {
  std::vector<testsupport::WirePacket> out;
  // The predicate does the collecting as a side effect: it sees the events one after another and
  // passes over those that are not packets. The wait's own result is dropped, so after a timeout
  // the vector is shorter than `n` and the caller has to check its size.
  nettest::WaitForEvent([&](const AppEvent& e) {
    if (e.source == EVENT_PACKET) {
      EXPECT_EQ(e.code, 0);
      EXPECT_EQ(e.param1, 0);
      CGXPacket* p = net::FindPacket(e.payload);
      EXPECT_NE(p, nullptr);
      // Type and body are copied out before DeletePacket, since `p` belongs to the registry and
      // must not be used once its handle is deleted.
      if (p) out.push_back({p->type, p->data});
      net::DeletePacket(e.payload);
    }
    return out.size() >= n;
  });
  return out;
}

class ServerConnection : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { nettest::ClearEvents(); }
  void TearDown() override {
    // The connections outlive a single test, so each test hands its one back closed. Closing comes
    // before clearing, so that reports queued up to the close do not leak into the next test.
    Connection(GetParam()).Close();
    nettest::ClearEvents();
  }
};

}  // namespace

TEST_P(ServerConnection, ConnectPacketsAndCloseReachTheScripts) {
  int kind = GetParam();
  LoopbackServer server;
  ASSERT_EQ(Connection(kind).Connect("127.0.0.1", server.Port()), 1);
  ASSERT_TRUE(nettest::WaitForEvent([&](const AppEvent& e) { return nettest::IsConnectionEvent(e, kind, 1); }));
  ASSERT_TRUE(server.WaitForConnections(1));

  // Packet `a` is 308 bytes: 4 of type, 4 of body length, 300 of body. The cuts at 5 and 100 fall
  // inside the length field and inside the body, so the reader has to keep a partial header and
  // then a partial body.
  Bytes a = Packet(1000, Bytes(300, 0xA5)), b = Packet(0xFFFFFFF0, {}), c = Packet(7, {1, 2, 3});
  ASSERT_TRUE(server.SendSplit(
      0, {Bytes(a.begin(), a.begin() + 5), Bytes(a.begin() + 5, a.begin() + 100), Bytes(a.begin() + 100, a.end())}));
  // The opposite of the split: two packets in one write, the first without a body, so the reader
  // must go on to `c` with the bytes left over.
  ASSERT_TRUE(server.Send(0, testsupport::Concat({b, c})));
  auto got = TakePackets(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].type, 1000u);
  EXPECT_EQ(got[0].body, Bytes(300, 0xA5));
  EXPECT_EQ(got[1].type, 0xFFFFFFF0u);
  EXPECT_TRUE(got[1].body.empty());
  EXPECT_EQ(got[2].body, (Bytes{1, 2, 3}));

  server.Close(0);
  ASSERT_TRUE(nettest::WaitForEvent([&](const AppEvent& e) { return nettest::IsConnectionEvent(e, kind, 3); }));
}

TEST_P(ServerConnection, FailedConnectIsReportedAndAClosedOneStaysQuiet) {
  int kind = GetParam();
  EXPECT_EQ(Connection(kind).Connect("127.0.0.1", testsupport::ClosedPort()), 0);
  ASSERT_TRUE(nettest::WaitForEvent([&](const AppEvent& e) { return nettest::IsConnectionEvent(e, kind, 2); }));
  // A failed connect still counts as having a socket: HasSocket does not mean connected.
  EXPECT_TRUE(Connection(kind).HasSocket());

  // Our own close reports nothing to the scripts.
  LoopbackServer server;
  ASSERT_EQ(Connection(kind).Connect("127.0.0.1", server.Port()), 1);
  // Drops the report of the successful connect, so that the count of 0 below speaks for Close
  // alone.
  nettest::ClearEvents();
  Connection(kind).Close();
  ASSERT_TRUE(server.WaitForPeerClose(0));
  EXPECT_EQ(CGXApp::GetInstance().QueuedEventCount(), 0u);
}

TEST_P(ServerConnection, BadStreamsEndInACloseReport) {
  int kind = GetParam();
  // The length is the second little-endian 32-bit field. The first case announces 0x7FFFFFFF bytes
  // and sends none, the second announces 10 and sends 2, and the third reads as a length of
  // 0xEEEEEEEE.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"huge length", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"truncated body", {1, 0, 0, 0, 10, 0, 0, 0, 1, 2}},
      {"garbage", Bytes(1000, 0xEE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server;
    ASSERT_EQ(Connection(kind).Connect("127.0.0.1", server.Port()), 1);
    ASSERT_TRUE(server.WaitForConnections(1));
    // The result is not asserted, unlike in the other tests: the client may break the connection
    // over the bad length while the server is still sending.
    server.Send(0, c.bytes);
    server.Close(0);
    ASSERT_TRUE(nettest::WaitForEvent([&](const AppEvent& e) { return nettest::IsConnectionEvent(e, kind, 3); }));
    nettest::ClearEvents();
  }
}

INSTANTIATE_TEST_SUITE_P(HallAndGame, ServerConnection, ::testing::Values(net::KIND_HALL, net::KIND_GAME),
                         [](const auto& info) { return info.param == net::KIND_HALL ? "Hall" : "Game"; });

TEST(Identify, ADemandIsAnsweredOnTheConnectionItNamesAndHeartbeatsFollow) {
  nettest::ClearEvents();
  // Set before connecting, because both the identify request and the heartbeat are compared with
  // values from this player.
  nettest::SetPlayer(100, u"ID-CODE-1");
  LoopbackServer hall, game;
  ASSERT_EQ(GetHallNet().Connect("127.0.0.1", hall.Port()), 1);
  ASSERT_EQ(GetGameNet().Connect("127.0.0.1", game.Port()), 1);
  ASSERT_TRUE(hall.WaitForConnections(1));
  ASSERT_TRUE(game.WaitForConnections(1));

  // The expected bytes are built from the app's own player record with the protocol encoders, so
  // this test checks routing and framing rather than the encoding. The 78 bytes are 8 of header
  // and 70 of body.
  Bytes identify = testsupport::Packet(6, protocol::EncodeIdentifyRequest(protocol::IdentifyFromRecord([] {
                                         protocol::PlayerRecord r;
                                         std::copy(CGXApp::GetInstance().player.bytes.begin(),
                                                   CGXApp::GetInstance().player.bytes.end(), r.begin());
                                         return r;
                                       }())));
  ASSERT_EQ(identify.size(), 78u);

  // A demand on the hall naming the game, one naming nobody, then one naming the hall.
  ASSERT_TRUE(hall.Send(0, testsupport::Concat({Packet(5, {4}), Packet(5, {9}), Packet(5, {}), Packet(5, {1, 0, 0})})));
  ASSERT_TRUE(game.WaitForBytes(0, identify.size()));
  ASSERT_TRUE(hall.WaitForBytes(0, identify.size()));
  // Exact equality also covers the demands {9} and {}: an answer to either would leave more than
  // 78 bytes on one of the servers. {1, 0, 0} still names the hall, so only the first byte counts.
  EXPECT_EQ(game.Received(0), identify);
  EXPECT_EQ(hall.Received(0), identify);
  // `identified` is set on the socket thread right after the send returns.
  ASSERT_TRUE(nettest::PumpUntil([] { return GetHallNet().identified == 1 && GetGameNet().identified == 1; }));

  net::NetworkService().SendHeartbeats();
  // Type 0xFFFFFFFE, body length 4, then the player's id 100 (0x64), all little-endian.
  Bytes heartbeat = {0xFE, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0x64, 0, 0, 0};
  ASSERT_TRUE(hall.WaitForBytes(0, identify.size() + 12));
  ASSERT_TRUE(game.WaitForBytes(0, identify.size() + 12));
  Bytes fromHall = hall.Received(0), fromGame = game.Received(0);
  EXPECT_EQ(Bytes(fromHall.begin() + 78, fromHall.end()), heartbeat);
  EXPECT_EQ(Bytes(fromGame.begin() + 78, fromGame.end()), heartbeat);
  // Identify demands never reach the scripts.
  EXPECT_EQ(CGXApp::GetInstance().QueuedEventCount(), 2u);  // the two connect reports
  GetHallNet().Close();
  GetGameNet().Close();
  nettest::ClearEvents();
}

TEST(NetworkServiceTest, FreesPacketsAndClosesEverything) {
  net::PacketHandle h = net::RegisterPacket(std::make_unique<CGXPacket>(1));
  net::NetworkService().FreePacket(h);
  EXPECT_EQ(net::FindPacket(h), nullptr);
  net::NetworkService().FreePacket(h);  // stale: nothing
  net::NetworkService().FreePacket(0);

  LoopbackServer server;
  ASSERT_EQ(GetHallNet().Connect("127.0.0.1", server.Port()), 1);
  net::NetworkService().CloseAll();
  EXPECT_TRUE(server.WaitForPeerClose(0));
  nettest::ClearEvents();
}

// One budget for the packets of all connections: the queued ones and what
// the connections still hold in their read buffers. Reaching it stops the
// feeding connections; taking the events out lets them go on.
TEST(QueueBudget, QueuedPacketsAndReadBuffersTogetherStopTheConnections) {
  constexpr std::size_t kBudget = 2u * 1024 * 1024;
  // In the first case one packet body fills the 2097152 bytes alone. In the second a queued body
  // of 1148576 and 1048576 held bytes make 2197152, over the budget although neither reaches it by
  // itself.
  struct Case {
    const char* name;
    std::size_t hallBody;  // the hall sends two packets of this size
    std::size_t gameHeld;  // bytes of a packet the game connection has begun to receive
    std::size_t queuedAtStop;
  } cases[] = {
      {"a packet as large as the budget", kBudget, 0, 1},
      {"a smaller one and a game packet on its way", kBudget / 2 + 100000, kBudget / 2, 1},
  };
  CGXApp& app = CGXApp::GetInstance();
  // Services and queue settings are shared by the whole process, so both are put back after the
  // loop.
  core::ClientServices saved = core::InstalledServices();
  core::ClientServices services;
  services.network = &net::NetworkService();
  core::InstallClientServices(services);
  app.queueSettings.maxPacketBytes = kBudget;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nettest::ClearEvents();
    LoopbackServer hall, game;
    ASSERT_EQ(GetHallNet().Connect("127.0.0.1", hall.Port()), 1);
    ASSERT_EQ(GetGameNet().Connect("127.0.0.1", game.Port()), 1);
    ASSERT_TRUE(hall.WaitForConnections(1));
    ASSERT_TRUE(game.WaitForConnections(1));
    nettest::ClearEvents();  // the connection reports
    if (c.gameHeld) {
      // The packet announces twice what is sent, so it stays incomplete in the read buffer and
      // never becomes an event.
      const Bytes partial = Packet(8, Bytes(2 * c.gameHeld, 8));
      ASSERT_TRUE(game.Send(0, Bytes(partial.begin(), partial.begin() + std::ptrdiff_t(c.gameHeld))));
      // The held bytes must be counted before the hall sends. Otherwise both hall packets, 2 *
      // 1148576 bytes, could be queued before the stop and `queuedAtStop` would not be 1.
      ASSERT_TRUE(nettest::PumpUntil([&] { return sockwell::PacketFramer::HeldBytes() >= c.gameHeld; }));
    }
    const Bytes packet = Packet(9, Bytes(c.hallBody, 9));
    ASSERT_TRUE(hall.Send(0, testsupport::Concat({packet, packet})));
    ASSERT_TRUE(nettest::PumpUntil([&] { return app.ReceivingPaused(); }));
    EXPECT_TRUE(GetHallNet().ReadingPaused());
    // Only what was queued at the stop: the second packet comes once they are out.
    std::size_t packets = 0;
    AppEvent e;
    // `n` is fixed before the first take. Taking events out lets the hall read again, so a loop
    // until the queue is empty could also count the second packet.
    for (std::size_t n = app.QueuedEventCount(); n > 0 && app.TakeEvent(e); --n) {
      if (e.source != EVENT_PACKET) continue;
      ++packets;
      net::DeletePacket(e.payload);
    }
    EXPECT_EQ(packets, c.queuedAtStop);
    // Taken out, the hall goes on with the second packet.
    ASSERT_TRUE(nettest::WaitForEvent([](const AppEvent& e) {
      if (e.source != EVENT_PACKET) return false;
      net::DeletePacket(e.payload);
      return true;
    }));
    GetHallNet().Close();
    GetGameNet().Close();
    nettest::ClearEvents();
  }
  app.queueSettings = core::EventQueueSettings{};
  core::InstallClientServices(saved);
}
