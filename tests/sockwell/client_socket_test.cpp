#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "support/loopback_server.h"
#include "sockwell/sockwell.h"

using testsupport::Bytes;
using testsupport::LoopbackServer;
using testsupport::Packet;
using namespace std::chrono_literals;

namespace {

// Polls `done` until it holds or `limit` has passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look, so that a condition that came true during the final sleep still counts.
  return done();
}

// Records what the socket reports, and on which thread.
class Recorder : public ITcpSocketClientObserver {
 public:
  int Connect(const char*, unsigned) override { return 0; }
  int Close() override { return 1; }
  int Send(Buffer*) override { return 0; }
  void OnConnected(std::uint32_t, std::uint32_t) override {
    std::lock_guard lock(m_);
    ++connects;
    threads.push_back(std::this_thread::get_id());
    cv_.notify_all();
  }
  void OnReceive(Buffer* b) override {
    std::lock_guard lock(m_);
    packets.emplace_back(b->GetReadBufferPtr(0), b->GetReadBufferPtr(0) + b->GetUsed());
    threads.push_back(std::this_thread::get_id());
    if (onReceive) onReceive(b);
    cv_.notify_all();
  }
  void OnClose(int reason) override {
    std::lock_guard lock(m_);
    closes.push_back(reason);
    threads.push_back(std::this_thread::get_id());
    cv_.notify_all();
  }
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, done);
  }
  bool WaitPackets(std::size_t n) {
    return WaitFor([&] { return packets.size() >= n; });
  }
  bool WaitCloses(std::size_t n) {
    return WaitFor([&] { return closes.size() >= n; });
  }
  std::vector<Bytes> Packets() {
    std::lock_guard lock(m_);
    return packets;
  }
  std::vector<int> Closes() {
    std::lock_guard lock(m_);
    return closes;
  }

  std::function<void(Buffer*)> onReceive;  // runs under the recorder's lock
  int connects = 0;
  std::vector<Bytes> packets;
  std::vector<int> closes;
  std::vector<std::thread::id> threads;

 private:
  std::mutex m_;
  std::condition_variable cv_;
};

struct Fixture : ::testing::Test {
  LoopbackServer server;
  Recorder rec;
  ClientSocket socket;
  void SetUp() override { socket.RegSocketEventObserver(&rec); }
  void TearDown() override { socket.RegSocketEventObserver(nullptr); }
  void ConnectOrFail() { ASSERT_NE(socket.ConnectServer("127.0.0.1", server.Port()), 0); }
};

}  // namespace

using ClientSocketTest = Fixture;

TEST_F(ClientSocketTest, SplitAndPackedWritesArriveAsWholePacketsOnTheSocketThread) {
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  Bytes a = Packet(3, Bytes(271, 0x11)), b = Packet(4, {1, 2}), c = Packet(5, {}), d = Packet(9, Bytes(5000, 0x77));
  // a split across four writes (inside the header too), then b, c, d in one write.
  ASSERT_TRUE(server.SendSplit(0, {Bytes(a.begin(), a.begin() + 3), Bytes(a.begin() + 3, a.begin() + 10),
                                   Bytes(a.begin() + 10, a.end() - 1), Bytes(a.end() - 1, a.end())}));
  ASSERT_TRUE(server.Send(0, testsupport::Concat({b, c, d})));
  ASSERT_TRUE(rec.WaitPackets(4));
  EXPECT_EQ(rec.Packets(), (std::vector<Bytes>{a, b, c, d}));
  for (std::thread::id id : rec.threads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(rec.connects, 1);
}

TEST_F(ClientSocketTest, PeerCloseIsReportedNonzeroOnceAndAPartialPacketIsDropped) {
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  Bytes whole = Packet(1, {1}), cut = Packet(2, {1, 2, 3, 4});
  cut.resize(9);
  ASSERT_TRUE(server.Send(0, testsupport::Concat({whole, cut})));
  server.Close(0);
  ASSERT_TRUE(rec.WaitCloses(1));
  EXPECT_EQ(rec.Packets(), std::vector<Bytes>{whole});
  EXPECT_EQ(rec.Closes(), std::vector<int>{CLOSE_PEER});
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_EQ(socket.SendIOData(whole.data(), int(whole.size())), 0);
}

TEST_F(ClientSocketTest, ReconnectsAfterUnIniteAndAfterPeerClose) {
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  socket.UnInite(CLIENT_CLOSE_NORMAL);
  EXPECT_EQ(rec.Closes(), std::vector<int>{0});  // reported before UnInite returns
  ASSERT_TRUE(server.WaitForPeerClose(0));

  ASSERT_NE(socket.ConnectServer("127.0.0.1", server.Port()), 0);
  ASSERT_TRUE(server.WaitForConnections(2));
  server.Close(1);
  ASSERT_TRUE(rec.WaitCloses(2));
  // Entry 0 is the close by UnInite above, so the peer's close is the second one.
  EXPECT_EQ(rec.Closes()[1], CLOSE_PEER);

  ASSERT_NE(socket.ConnectServer("localhost", server.Port()), 0);  // by name this time
  ASSERT_TRUE(server.WaitForConnections(3));
  Bytes p = Packet(6, {4, 2});
  ASSERT_TRUE(server.Send(2, p));
  ASSERT_TRUE(rec.WaitPackets(1));
  EXPECT_EQ(rec.Packets()[0], p);
  EXPECT_EQ(rec.connects, 3);
}

TEST_F(ClientSocketTest, ConnectingAgainWhileConnectedReplacesTheConnection) {
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  ASSERT_NE(socket.ConnectServer("127.0.0.1", server.Port()), 0);
  ASSERT_TRUE(server.WaitForConnections(2));
  // The second ConnectServer has to drop the first connection by itself, as no UnInite comes in
  // between.
  EXPECT_TRUE(server.WaitForPeerClose(0));
  Bytes p = Packet(1, {1});
  ASSERT_NE(socket.SendIOData(p.data(), int(p.size())), 0);
  ASSERT_TRUE(server.WaitForBytes(1, p.size()));
  // The packet must go out on connection 1, the new one.
  EXPECT_EQ(server.Received(1), p);
}

TEST_F(ClientSocketTest, SendsGoOutWholeAndInOrder) {
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  Bytes expected;
  for (int i = 0; i < 50; ++i) {
    // Body sizes run from 0 to 49 * 37 = 1813 bytes, so the first packet is a bare header.
    Bytes p = Packet(i, Bytes(i * 37, std::uint8_t(i)));
    ASSERT_NE(socket.SendIOData(p.data(), int(p.size())), 0);
    expected.insert(expected.end(), p.begin(), p.end());
  }
  ASSERT_TRUE(server.WaitForBytes(0, expected.size()));
  EXPECT_EQ(server.Received(0), expected);
  EXPECT_EQ(socket.SendIOData(nullptr, 4), 0);
  EXPECT_EQ(socket.SendIOData(expected.data(), -1), 0);
}

TEST_F(ClientSocketTest, ASendThatCannotCompleteFailsAndBreaksTheConnection) {
  SocketSettings s;
  s.sendTimeoutMs = 200;
  // Settings are put in place before connecting, as in the other tests that change them.
  socket.SetSettings(s);
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  server.PauseReading(true);
  Bytes huge(64 * 1024 * 1024, 0xEE);  // more than the loopback buffers hold
  EXPECT_EQ(socket.SendIOData(huge.data(), int(huge.size())), 0);
  // The close is waited for separately, because it need not have been recorded by the time
  // SendIOData returns 0.
  ASSERT_TRUE(rec.WaitCloses(1));
  EXPECT_EQ(rec.Closes()[0], CLOSE_BROKEN);
  server.PauseReading(false);
}

TEST_F(ClientSocketTest, PausedReadingHoldsThePeerBackAndResumingLosesNothing) {
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  // Paused from the first packet's callback: only the packets of the read in
  // progress follow it.
  std::atomic<bool> paused{false};
  rec.onReceive = [&](Buffer*) {
    if (!paused.exchange(true)) socket.PauseReading();
  };
  constexpr int kPackets = 32768;  // 32 MiB: far more than the socket buffers hold
  Bytes stream;
  for (int i = 0; i < kPackets; ++i) {
    Bytes p = Packet(std::uint32_t(i), Bytes(1016, std::uint8_t(i)));
    stream.insert(stream.end(), p.begin(), p.end());
  }
  std::atomic<bool> allSent{false};
  std::thread pour([&] {
    server.Send(0, stream);
    allSent = true;
  });
  ASSERT_TRUE(rec.WaitPackets(1));
  // The server cannot get rid of its stream while the client does not read.
  EXPECT_FALSE(WaitFor([&] { return allSent.load(); }, 2s));
  std::size_t whilePaused = rec.Packets().size();
  EXPECT_LE(whilePaused, std::size_t(1 + 1024 * 1024 / 1024)) << "at most one read's packets after the pause";
  socket.ResumeReading();
  ASSERT_TRUE(rec.WaitFor([&] { return rec.packets.size() >= std::size_t(kPackets); }, 60s));
  pour.join();
  std::vector<Bytes> got = rec.Packets();
  ASSERT_EQ(got.size(), std::size_t(kPackets));
  for (int i = 0; i < kPackets; i += 997)
    EXPECT_EQ(got[std::size_t(i)], Packet(std::uint32_t(i), Bytes(1016, std::uint8_t(i))));
  EXPECT_TRUE(rec.Closes().empty());
}

TEST_F(ClientSocketTest, APauseStopsDeliveryAfterThePacketBeingDeliveredAndTheRestComesFirstOnResuming) {
  std::atomic<bool> paused{false};
  rec.onReceive = [&](Buffer*) {
    if (!paused.exchange(true)) socket.PauseReading();
  };
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  std::vector<Bytes> sent;
  Bytes stream;
  for (int i = 0; i < 200; ++i) {
    // Bodies of 0 to 6 bytes keep the whole stream at 2194 bytes, small enough to arrive together.
    sent.push_back(Packet(std::uint32_t(i), Bytes(std::size_t(i % 7), std::uint8_t(i))));
    stream.insert(stream.end(), sent.back().begin(), sent.back().end());
  }
  ASSERT_TRUE(server.Send(0, stream));  // one write: many packets in one read
  ASSERT_TRUE(rec.WaitPackets(1));
  // The socket's thread writes a send out after the delivery it was in, so
  // once the server has it no delivery is under way any more.
  Bytes ping = Packet(77, {7});
  ASSERT_NE(socket.SendIOData(ping.data(), int(ping.size())), 0);
  ASSERT_TRUE(server.WaitForBytes(0, ping.size()));
  // Exactly one packet, although the others may already have been read: the pause has to hold back
  // packets in hand, not just further reads.
  EXPECT_EQ(rec.Packets().size(), 1u);
  socket.ResumeReading();
  ASSERT_TRUE(rec.WaitPackets(sent.size()));
  // Comparing the whole list shows that the held packets come once each and in their old order.
  EXPECT_EQ(rec.Packets(), sent);
  EXPECT_TRUE(rec.Closes().empty());
}

TEST_F(ClientSocketTest, AnAnswerThatCameBeforeAResetIsDeliveredWhenTheNextSendFails) {
  // Reading stops after the first packet, so the answer stays unread while
  // the server resets; the client's next write then meets the reset.
  std::atomic<bool> paused{false};
  rec.onReceive = [&](Buffer*) {
    if (!paused.exchange(true)) socket.PauseReading();
  };
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  const Bytes first = Packet(1, {1}), answer = Packet(3, Bytes(300, 2)), more = Packet(4, Bytes(5000, 4));
  ASSERT_TRUE(server.Send(0, first));
  ASSERT_TRUE(rec.WaitPackets(1));
  ASSERT_TRUE(server.Send(0, testsupport::Concat({answer, more})));
  server.Reset(0);
  // The reset may take a moment to reach the client: send until it breaks.
  const Bytes ping = Packet(77, {7});
  ASSERT_TRUE(WaitFor(
      [&] {
        socket.SendIOData(ping.data(), int(ping.size()));
        return !rec.Closes().empty();
      },
      10s));
  EXPECT_EQ(rec.Closes(), std::vector<int>{CLOSE_BROKEN});
  EXPECT_EQ(rec.Packets(), (std::vector<Bytes>{first, answer, more}));
}

TEST_F(ClientSocketTest, SendsQueueWithoutBlockingAndAFullQueueBreaksTheConnection) {
  SocketSettings s;
  s.sendQueueBytes = 1024 * 1024;
  s.sendTimeoutMs = 120000;  // the queue bound, not the stall timer, must end it
  socket.SetSettings(s);
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  server.PauseReading(true);  // accepts and never reads
  // With its header a packet takes 65544 bytes, so 15 whole ones fit into the 1 MiB queue;
  // whatever else is accepted sits in the system's buffers.
  Bytes p = Packet(7, Bytes(64 * 1024, 0x5A));
  // Counts accepted sends. The loop ends at the first refusal, and the cap of 100000 just keeps
  // the test finite if none comes.
  int queued = 0;
  while (socket.SendIOData(p.data(), int(p.size())) != 0 && queued < 100000) ++queued;
  // Bounded by the queue and what the system buffers took meanwhile.
  EXPECT_LT(queued, 100000);
  ASSERT_TRUE(rec.WaitCloses(1));
  EXPECT_EQ(rec.Closes()[0], CLOSE_BROKEN);
  EXPECT_FALSE(socket.IsConnected());
  // Once broken, the socket refuses sends at once, even though the queue settings haven't changed.
  EXPECT_EQ(socket.SendIOData(p.data(), int(p.size())), 0);
  server.PauseReading(false);
}

TEST_F(ClientSocketTest, QueuedSendsGoOutBeforeACloseByTheUser) {
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  Bytes expected;
  for (int i = 0; i < 20; ++i) {
    Bytes p = Packet(std::uint32_t(i), Bytes(100, std::uint8_t(i)));
    ASSERT_NE(socket.SendIOData(p.data(), int(p.size())), 0);
    expected.insert(expected.end(), p.begin(), p.end());
  }
  // No wait comes before this call, so packets may still be queued. UnInite must get them out
  // before it closes the connection.
  socket.UnInite(CLIENT_CLOSE_NORMAL);
  ASSERT_TRUE(server.WaitForPeerClose(0));
  EXPECT_EQ(server.Received(0), expected);
}

TEST_F(ClientSocketTest, OversizedBodyClosesAsBrokenWithoutDelivering) {
  SocketSettings s;
  s.maxBodyBytes = 1000;
  socket.SetSettings(s);
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  Bytes ok = Packet(1, Bytes(1000, 1));
  Bytes header = {2, 0, 0, 0, 0xE9, 0x03, 0, 0};  // announces 1001 bytes
  ASSERT_TRUE(server.Send(0, testsupport::Concat({ok, header})));
  ASSERT_TRUE(rec.WaitCloses(1));
  EXPECT_EQ(rec.Packets(), std::vector<Bytes>{ok});
  EXPECT_EQ(rec.Closes()[0], CLOSE_PROTOCOL);
  EXPECT_TRUE(server.WaitForPeerClose(0));
}

TEST_F(ClientSocketTest, DefaultLimitRefusesAHugeLength) {
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  // The length field holds 4294967295. Taken as a signed 32-bit number it would be -1 and slip
  // under an upper limit, so the check must treat it as unsigned.
  ASSERT_TRUE(server.Send(0, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(rec.WaitCloses(1));
  EXPECT_EQ(rec.Closes()[0], CLOSE_PROTOCOL);
}

TEST_F(ClientSocketTest, GarbageNeverCrashesAndEndsInAClose) {
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  // The fixed seed gives the same junk on every run, so a failure can be repeated.
  std::mt19937 rng(42);
  Bytes junk(200000);
  for (auto& b : junk) b = std::uint8_t(rng());
  // The result isn't checked, because the client may close on a bad length while the server is
  // still sending.
  server.Send(0, junk);
  server.Close(0);
  ASSERT_TRUE(rec.WaitCloses(1));
  // Either a refused length or the server's close may come first, so just the normal reason 0 is
  // ruled out.
  EXPECT_NE(rec.Closes()[0], 0);
}

TEST(ClientSocketConnect, ClosedPortIsRefused) {
  Recorder rec;
  ClientSocket socket;
  socket.RegSocketEventObserver(&rec);
  EXPECT_EQ(socket.ConnectServer("127.0.0.1", testsupport::ClosedPort()), 0);
  EXPECT_EQ(socket.LastConnectFailure(), "connection refused");
  EXPECT_EQ(socket.ConnectServer("", 80), 0);
  EXPECT_EQ(socket.LastConnectFailure(), "no address");
  EXPECT_EQ(socket.ConnectServer(nullptr, 80), 0);
  EXPECT_EQ(socket.ConnectServer("127.0.0.1", 70000), 0);
  EXPECT_EQ(socket.LastConnectFailure(), "no address");
  EXPECT_EQ(rec.connects, 0);
  EXPECT_TRUE(rec.closes.empty());
  socket.RegSocketEventObserver(nullptr);
}

TEST(ClientSocketConnect, GivesUpAfterTheTimeoutOnAServerThatNeverAnswers) {
  testsupport::FullBacklogListener silent;
  Recorder rec;
  ClientSocket socket;
  socket.RegSocketEventObserver(&rec);
  SocketSettings s;
  s.connectTimeoutMs = 200;
  socket.SetSettings(s);
  EXPECT_EQ(socket.ConnectServer("127.0.0.1", silent.Port()), 0);
  EXPECT_EQ(socket.LastConnectFailure(), "timed out");
  EXPECT_EQ(rec.connects, 0);
  // The socket is still usable afterwards.
  LoopbackServer server;
  EXPECT_NE(socket.ConnectServer("127.0.0.1", server.Port()), 0);
  EXPECT_EQ(socket.LastConnectFailure(), "");
  socket.RegSocketEventObserver(nullptr);
}

// The connect completes only once the test opens the gate, so every send
// below is made while it is under way.
TEST(ClientSocketConnect, SendsMadeWhileConnectingGoOutInOrderOnceConnected) {
  testsupport::FullBacklogListener gate;
  Recorder rec;
  ClientSocket socket;
  socket.RegSocketEventObserver(&rec);
  std::atomic<int> result{-1};
  socket.ConnectServerAsync("127.0.0.1", gate.Port(), [&](int r) { result = r; });
  Bytes expected;
  for (int i = 0; i < 6; ++i) {
    Bytes p = Packet(i, Bytes(i * 300, std::uint8_t(i)));
    EXPECT_NE(socket.SendIOData(p.data(), int(p.size())), 0) << i;
    expected.insert(expected.end(), p.begin(), p.end());
  }
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_EQ(result, -1);

  const int peer = gate.AdmitNext();
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(WaitFor([&] { return result >= 0; }, 10s));
  EXPECT_EQ(result, 1);
  Bytes later = Packet(40, {4, 0});
  EXPECT_NE(socket.SendIOData(later.data(), int(later.size())), 0);
  expected.insert(expected.end(), later.begin(), later.end());
  EXPECT_EQ(testsupport::FullBacklogListener::Read(peer, expected.size()), expected);
  ::close(peer);
  socket.RegSocketEventObserver(nullptr);
}

TEST(ClientSocketConnect, AConnectThatFailsDropsTheSendsMadeWhileItWasUnderWay) {
  testsupport::FullBacklogListener silent;
  ClientSocket socket;
  SocketSettings s;
  s.connectTimeoutMs = 200;
  socket.SetSettings(s);
  std::atomic<int> result{-1};
  socket.ConnectServerAsync("127.0.0.1", silent.Port(), [&](int r) { result = r; });
  Bytes dropped = Packet(1, {1, 1});
  EXPECT_NE(socket.SendIOData(dropped.data(), int(dropped.size())), 0);
  ASSERT_TRUE(WaitFor([&] { return result >= 0; }, 10s));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(socket.SendIOData(dropped.data(), int(dropped.size())), 0);  // no connection now

  // The next connection starts with its own sends only.
  LoopbackServer server;
  ASSERT_NE(socket.ConnectServer("127.0.0.1", server.Port()), 0);
  ASSERT_TRUE(server.WaitForConnections(1));
  Bytes fresh = Packet(2, {2});
  ASSERT_NE(socket.SendIOData(fresh.data(), int(fresh.size())), 0);
  ASSERT_TRUE(server.WaitForBytes(0, fresh.size()));
  EXPECT_EQ(server.Received(0), fresh);
}

TEST(ClientSocketConnect, UnIniteFromAnotherThreadEndsAPendingConnect) {
  testsupport::FullBacklogListener silent;
  ClientSocket socket;
  SocketSettings s;
  s.connectTimeoutMs = 3600 * 1000;  // only UnInite can end this connect
  socket.SetSettings(s);
  std::atomic<bool> returned{false};
  // An UnInite that runs before the attempt has started ends nothing, so the
  // closer keeps trying until ConnectServer has returned.
  std::thread closer([&] {
    while (!returned) {
      socket.UnInite(CLIENT_CLOSE_NORMAL);
      std::this_thread::sleep_for(10ms);
    }
  });
  EXPECT_EQ(socket.ConnectServer("127.0.0.1", silent.Port()), 0);
  returned = true;
  closer.join();
}

TEST_F(ClientSocketTest, UnIniteInsideOnReceiveStopsDeliveryWithoutDeadlock) {
  rec.onReceive = [&](Buffer*) { socket.UnInite(CLIENT_CLOSE_NORMAL); };
  ConnectOrFail();
  ASSERT_TRUE(server.WaitForConnections(1));
  ASSERT_TRUE(server.Send(0, testsupport::Concat({Packet(1, {1}), Packet(2, {2}), Packet(3, {3})})));
  ASSERT_TRUE(rec.WaitCloses(1));
  EXPECT_EQ(rec.Packets().size(), 1u);
  EXPECT_EQ(rec.Closes()[0], 0);
  EXPECT_TRUE(server.WaitForPeerClose(0));
  // And it reconnects.
  rec.onReceive = nullptr;
  ASSERT_NE(socket.ConnectServer("127.0.0.1", server.Port()), 0);
  ASSERT_TRUE(server.WaitForConnections(2));
}

TEST(ClientSocketStress, CloseAndDestroyWhilePacketsPour) {
  // One server serves all five rounds, so the round number is also the index of its connection.
  LoopbackServer server;
  for (int round = 0; round < 5; ++round) {
    Recorder rec;
    auto socket = std::make_unique<ClientSocket>();
    socket->RegSocketEventObserver(&rec);
    ASSERT_NE(socket->ConnectServer("127.0.0.1", server.Port()), 0);
    ASSERT_TRUE(server.WaitForConnections(std::size_t(round) + 1));
    std::atomic<bool> stop{false};
    std::thread pour([&] {
      Bytes burst;
      for (int i = 0; i < 200; ++i) {
        Bytes p = Packet(i, Bytes(64, 1));
        burst.insert(burst.end(), p.begin(), p.end());
      }
      // Ends on the flag or when Send fails, which happens once the connection is gone.
      while (!stop && server.Send(std::size_t(round), burst)) {
      }
    });
    // This thread keeps sending while the main thread calls UnInite, so the two calls must
    // tolerate each other.
    std::thread sender([&] {
      Bytes p = Packet(-2, {1, 0, 0, 0});
      while (!stop) socket->SendIOData(p.data(), int(p.size()));
    });
    // The result isn't checked: the wait just lets traffic build up before the close.
    rec.WaitPackets(100);
    socket->UnInite(CLIENT_CLOSE_NORMAL);
    std::size_t after = rec.Packets().size();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(rec.Packets().size(), after);  // nothing after UnInite returned
    stop = true;
    // The sender uses the socket, so it has to finish before the socket is destroyed.
    sender.join();
    socket.reset();
    // Closing the server's side before the join frees the pouring thread if it is blocked in Send.
    server.Close(std::size_t(round));
    pour.join();
  }
}
