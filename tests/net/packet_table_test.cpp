// The table of packet handles: stale handles after slots are reused,
// packets made on some threads and deleted on another, and the bodies that
// free slots keep for the next packets.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

#include "net/packet_registry.h"

namespace {

std::uint32_t SlotOf(net::PacketHandle h) { return h % net::kMaxLivePackets; }

// Each packet made and deleted in turn: the slots come round again, under
// new handles; the old ones find nothing and delete nothing, also while
// their slot holds a live packet.
TEST(PacketTable, AReusedSlotsOldHandleNamesNothing) {
  std::unordered_set<net::PacketHandle> issued;
  std::set<std::uint32_t> slots;
  std::vector<net::PacketHandle> stale;
  const net::PacketHandle keeper = net::RegisterNew(99);  // stays live throughout
  for (int i = 0; i < 20000; ++i) {
    const std::uint8_t body[3] = {std::uint8_t(i), std::uint8_t(i >> 8), 7};
    const net::PacketHandle h = net::RegisterReceived(std::uint32_t(i), body, sizeof body);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(issued.insert(h).second) << "handle " << h << " issued twice";
    slots.insert(SlotOf(h));
    for (net::PacketHandle old : stale) {
      if (SlotOf(old) != SlotOf(h)) continue;
      EXPECT_EQ(net::FindPacket(old), nullptr);
      EXPECT_FALSE(net::DeletePacket(old));
    }
    CGXPacket* p = net::FindPacket(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, std::uint32_t(i));
    ASSERT_TRUE(net::DeletePacket(h));
    EXPECT_FALSE(net::DeletePacket(h));
    if (stale.size() < 64) stale.push_back(h);
  }
  EXPECT_LT(slots.size(), issued.size() / 4) << "slots are used again";
  ASSERT_NE(net::FindPacket(keeper), nullptr);
  EXPECT_EQ(net::FindPacket(keeper)->type, 99u);
  EXPECT_TRUE(net::DeletePacket(keeper));
}

// A slot's next packet has exactly its own body and fields, whatever the
// slot held before (a longer body, a body above what free slots keep,
// positions a script moved).
TEST(PacketTable, ASlotsNextPacketStartsFromNothingOfTheLast) {
  struct Case {
    const char* what;
    std::size_t before, after;
  } cases[] = {{"shorter", 300, 5}, {"longer", 5, 3000}, {"after a large body", 100000, 10}, {"empty", 64, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Enough rounds for the slots to come round.
    for (int round = 0; round < 600; ++round) {
      std::vector<std::uint8_t> first(c.before, 0xEE), second(c.after, 0x11);
      net::PacketHandle a = net::RegisterReceived(1, first.data(), first.size());
      CGXPacket* p = net::FindPacket(a);
      ASSERT_NE(p, nullptr);
      p->readPos = 3;
      p->writePos = 9;
      ASSERT_TRUE(net::DeletePacket(a));
      net::PacketHandle b = net::RegisterReceived(2, second.data(), second.size());
      CGXPacket* q = net::FindPacket(b);
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(q->type, 2u);
      EXPECT_EQ(q->data, second);
      EXPECT_EQ(q->readPos, 0u);
      EXPECT_EQ(q->writePos, 0u);
      ASSERT_TRUE(net::DeletePacket(b));
      net::PacketHandle n = net::RegisterNew(3);
      ASSERT_NE(net::FindPacket(n), nullptr);
      EXPECT_EQ(net::FindPacket(n)->Size(), 0u) << "a new packet is empty";
      ASSERT_TRUE(net::DeletePacket(n));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Four threads make packets (then end) while this one reads and deletes
// them: every packet arrives whole, no live handle is issued twice, and
// packets outlive the thread that made them.
TEST(PacketTable, PacketsMadeOnThreadsThatEndAreDeletedOnAnother) {
  constexpr int kThreads = 4, kEach = 5000;
  std::mutex m;
  std::condition_variable cv;
  std::deque<net::PacketHandle> made;
  std::vector<std::thread> makers;
  for (int t = 0; t < kThreads; ++t) {
    makers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Bodies of changing sizes, some above what a free slot keeps.
        std::vector<std::uint8_t> body(std::size_t((i * 37 + t * 11) % (i % 50 == 0 ? 9000 : 200)),
                                       std::uint8_t(t * 16 + i % 16));
        const std::uint32_t type = std::uint32_t(t) << 24 | std::uint32_t(i);
        const net::PacketHandle h = net::RegisterReceived(type, body.data(), body.size());
        std::lock_guard lock(m);
        made.push_back(h);
        cv.notify_one();
      }
    });
  }
  std::unordered_set<net::PacketHandle> live;
  std::vector<int> next(kThreads, 0);
  for (int taken = 0; taken < kThreads * kEach; ++taken) {
    net::PacketHandle h;
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return !made.empty(); });
      h = made.front();
      made.pop_front();
    }
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(live.insert(h).second) << "a live handle issued twice";
    CGXPacket* p = net::FindPacket(h);
    ASSERT_NE(p, nullptr);
    const int t = int(p->type >> 24), i = int(p->type & 0xFFFFFF);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(i, next[t]++) << "each thread's packets in its order";
    const std::size_t size = std::size_t((i * 37 + t * 11) % (i % 50 == 0 ? 9000 : 200));
    ASSERT_EQ(p->data.size(), size);
    for (std::uint8_t byte : p->data) ASSERT_EQ(byte, std::uint8_t(t * 16 + i % 16));
    // Half are deleted at once, the rest after the makers have ended.
    if (taken % 2 == 0) {
      ASSERT_TRUE(net::DeletePacket(h));
      live.erase(h);
    }
  }
  for (std::thread& t : makers) t.join();
  for (net::PacketHandle h : live) {
    ASSERT_NE(net::FindPacket(h), nullptr);
    ASSERT_TRUE(net::DeletePacket(h));
  }
}

}  // namespace
