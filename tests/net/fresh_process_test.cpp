// Behaviour that needs connections no test has used yet in the process:
// each connection here is touched by one test only.
#include <gtest/gtest.h>

#include "core/gx_app.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "net/packet_registry.h"
#include "net/socket_api.h"
#include "net_test_env.h"

using nettest::Bytes;
using testsupport::LoopbackServer;
using testsupport::Packet;

TEST(FreshHall, ReConnectBeforeAnyConnectionTriesAnEmptyHostAndReportsFailure) {
  nettest::ClearEvents();
  nettest::Lua lua;
  ASSERT_TRUE(lua.Run(R"(
    assert(GXSocket.IsHaveSocket(GXSocket.SOCKET_HALL) == false)
    GXSocket.ReConnectHall()
    assert(GXSocket.IsHaveSocket(GXSocket.SOCKET_HALL) == true))"));
  std::vector<AppEvent> seen;
  // `seen` gathers the events the wait went through, the matching one last, hence seen.back()
  // below.
  ASSERT_TRUE(nettest::WaitForEvent([](const AppEvent& e) { return e.source == EVENT_CONTROL; }, &seen));
  EXPECT_TRUE(nettest::IsConnectionEvent(seen.back(), net::KIND_HALL, CONN_FAILED));
  EXPECT_EQ(GetHallNet().savedHost, "");
}

// The second Connect replaces the open connection without a Close in between, yet host and port
// stay those of the first call. ReConnectGame therefore goes back to `first`, whose connection
// count reaches 2, and `second` sees its peer leave.
TEST(FreshGame, SavedHostKeepsTheFirstHostForReconnects) {
  nettest::ClearEvents();
  LoopbackServer first, second;
  ASSERT_EQ(GetGameNet().Connect("127.0.0.1", first.Port()), 1);
  ASSERT_EQ(GetGameNet().Connect("localhost", second.Port()), 1);
  EXPECT_EQ(GetGameNet().savedHost, "127.0.0.1");
  EXPECT_EQ(GetGameNet().savedPort, first.Port());
  ASSERT_TRUE(second.WaitForConnections(1));
  ReConnectGame();
  ASSERT_TRUE(first.WaitForConnections(2));
  EXPECT_TRUE(second.WaitForPeerClose(0));
  GetGameNet().Close();
  nettest::ClearEvents();
}

TEST(FreshPicture, DropsSendsUntilConnectedAndReportsNothing) {
  nettest::ClearEvents();
  nettest::SetPlayer(5, u"P");
  // The query itself creates the object, so the same call gives false and then true. An earlier
  // use of GetPicNet() in this process would already make the first one true.
  EXPECT_FALSE(net::HasSocketOfKind(net::KIND_PIC));  // the object did not exist yet
  EXPECT_TRUE(net::HasSocketOfKind(net::KIND_PIC));
  Bytes body = {1, 2, 3};
  EXPECT_EQ(GetPicNet().SendPacket(9, body.data(), body.size()), 1);  // no socket: dropped, reported done

  EXPECT_EQ(GetPicNet().Connect("127.0.0.1", testsupport::ClosedPort()), 0);
  EXPECT_EQ(GetPicNet().connected, 0);
  // A connection that failed to open drops sends just as one never opened does, and again returns
  // 1, so that result does not prove delivery.
  EXPECT_EQ(GetPicNet().SendPacket(9, body.data(), body.size()), 1);

  LoopbackServer server;
  ASSERT_EQ(GetPicNet().Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(GetPicNet().connected, 1);
  ASSERT_TRUE(server.WaitForConnections(1));
  // The demand {7} names the picture connection itself and is answered with the 78-byte identify
  // request; type 40 is an ordinary packet for the scripts.
  ASSERT_TRUE(server.Send(0, testsupport::Concat({Packet(5, {7}), Packet(40, {4, 4})})));
  ASSERT_TRUE(server.WaitForBytes(0, 78));
  auto sent = server.ReceivedPackets(0);
  // A single packet also shows that the two type 9 sends from before the connection were not kept
  // and sent later.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 6u);

  std::vector<AppEvent> seen;
  ASSERT_TRUE(nettest::WaitForEvent([](const AppEvent& e) { return e.source == EVENT_PACKET; }, &seen));
  EXPECT_EQ(seen.size(), 1u);  // no connection report came before it
  EXPECT_EQ(net::FindPacket(seen.back().payload)->type, 40u);
  net::DeletePacket(seen.back().payload);

  // The server's close reaches no script; connected once, `connected` stays set.
  server.Close(0);
  // With no event to wait for, the test watches the connection itself; checking the queue before
  // the close was noticed would prove nothing.
  nettest::WaitUntilClosedByPeer(GetPicNet());
  EXPECT_EQ(GetPicNet().connected, 1);
  EXPECT_EQ(CGXApp::GetInstance().QueuedEventCount(), 0u);
}
