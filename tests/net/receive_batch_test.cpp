// Packets of the hall and game connections gathered per read and queued
// together: each connection's packets stay whole and in order among the
// other's, its close is reported after its last packet, and a packet handed
// to a connection outside the socket's delivery is queued at once.
#include <gtest/gtest.h>

#include <utility>

#include "core/gx_app.h"
#include "net/connections.h"
#include "net/packet_registry.h"
#include "net_test_env.h"

using nettest::Bytes;
using testsupport::LoopbackServer;
using testsupport::Packet;

namespace {

// The checks tell the two connections' packets apart by type alone, so the values must differ.
constexpr std::uint32_t kHallType = 1001, kGameType = 1002;

// The body starts with n, low byte first, and the rest repeats its low byte: 300 in six bytes is
// 2C 01 00 00 2C 2C.
Bytes Numbered(std::uint32_t type, std::uint32_t n, std::size_t size) {
  Bytes body(size, std::uint8_t(n));
  for (int i = 0; i < 4 && std::size_t(i) < size; ++i) body[std::size_t(i)] = std::uint8_t(n >> (8 * i));
  return Packet(type, body);
}

// Reads back the number that Numbered stored; a body under four bytes gives only the low part.
std::uint32_t NumberOf(const CGXPacket& p) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4 && i < p.data.size(); ++i) n |= std::uint32_t(p.data[i]) << (8 * i);
  return n;
}

TEST(ReceiveBatch, TwoConnectionsPacketsArriveInTheirOrderAndTheirCloseAfterThem) {
  nettest::ClearEvents();
  LoopbackServer hall, game;
  for (auto [connection, server] :
       {std::pair<net::CGXConnection*, LoopbackServer*>{&GetHallNet(), &hall}, {&GetGameNet(), &game}}) {
    ASSERT_EQ(connection->Connect("127.0.0.1", server->Port()), 1);
    // Sending addresses the server's connection 0, which exists only once the connect has been
    // accepted.
    ASSERT_TRUE(server->WaitForConnections(1));
  }
  nettest::ClearEvents();  // the connect reports
  // Many packets per read (small ones), batches cut by size (large ones),
  // and packets split across writes.
  constexpr std::uint32_t kEach = 3000;
  // Six of the 3000 bodies are 70000 bytes, at 0, 500 and so on; the others run from 4 to 43, so
  // each has room for its whole number.
  auto stream = [](std::uint32_t type) {
    Bytes all;
    for (std::uint32_t n = 0; n < kEach; ++n) {
      const Bytes p = Numbered(type, n, n % 500 == 0 ? 70000 : 4 + n % 40);
      all.insert(all.end(), p.begin(), p.end());
    }
    return all;
  };
  const Bytes hallBytes = stream(kHallType), gameBytes = stream(kGameType);
  // Each server sends on its own thread, so the streams can mix while this thread drains the
  // queue.
  std::thread hallSender([&] {
    // With equal headers on all packets the cut falls 193 bytes into packet 1500, a large one, so
    // that packet spans both writes.
    const std::size_t half = hallBytes.size() / 2 + 3;
    EXPECT_TRUE(hall.Send(0, Bytes(hallBytes.begin(), hallBytes.begin() + std::ptrdiff_t(half))));
    EXPECT_TRUE(hall.Send(0, Bytes(hallBytes.begin() + std::ptrdiff_t(half), hallBytes.end())));
    hall.Close(0);
  });
  std::thread gameSender([&] {
    EXPECT_TRUE(game.Send(0, gameBytes));
    game.Close(0);
  });
  std::uint32_t next[2] = {0, 0};
  bool closed[2] = {false, false};
  // The predicate does the checking as it goes and is true only once both closes were seen. It
  // also deletes each packet, as the wait frees none.
  const bool done = nettest::WaitForEvent([&](const AppEvent& e) {
    if (e.source == EVENT_CONTROL && e.code == CODE_CONNECTION && e.param2 == CONN_CLOSED) {
      const int k = e.param1 == net::KIND_HALL ? 0 : 1;
      EXPECT_EQ(next[k], kEach) << "the close of kind " << e.param1 << " came before its last packet";
      closed[k] = true;
    } else if (e.source == EVENT_PACKET) {
      CGXPacket* p = net::FindPacket(e.payload);
      // An assertion would need a void function, so the lambda uses an expectation and then tests
      // the pointer itself.
      EXPECT_NE(p, nullptr);
      if (p) {
        const int k = p->type == kHallType ? 0 : 1;
        EXPECT_FALSE(closed[k]);
        const std::uint32_t n = NumberOf(*p);
        EXPECT_EQ(n, next[k]) << (k ? "game" : "hall");
        EXPECT_EQ(p->data.size(), n % 500 == 0 ? 70000u : 4u + n % 40);
        // Continues from the number received, so one gap is reported once and not again for each
        // later packet.
        next[k] = n + 1;
      }
      net::DeletePacket(e.payload);
    }
    return closed[0] && closed[1];
  });
  // The joins come before any further check, since destroying a thread that is still joinable ends
  // the process.
  hallSender.join();
  gameSender.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(next[0], kEach);
  EXPECT_EQ(next[1], kEach);
  GetHallNet().Close();
  GetGameNet().Close();
  nettest::ClearEvents();
}

TEST(ReceiveBatch, APacketHandedOnOutsideTheSocketsDeliveryIsQueuedAtOnce) {
  nettest::ClearEvents();
  const Bytes wire = Packet(4321, {9, 8, 7});
  Buffer view = Buffer::View(wire.data(), wire.size());
  // Called directly on the test's own thread. The count is checked straight after with no wait, so
  // a packet held back for a later batch would fail here.
  GetGameNet().OnReceive(&view);
  ASSERT_EQ(CGXApp::GetInstance().QueuedEventCount(), 1u);
  AppEvent e{};
  ASSERT_TRUE(CGXApp::GetInstance().TakeEvent(e));
  ASSERT_EQ(e.source, EVENT_PACKET);
  CGXPacket* p = net::FindPacket(e.payload);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->type, 4321u);
  EXPECT_EQ(p->data, (Bytes{9, 8, 7}));
  net::DeletePacket(e.payload);
}

}  // namespace
