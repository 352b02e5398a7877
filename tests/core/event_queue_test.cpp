// The event queue's storage: its ring, batches of received packets, records
// with text among those without, and the bound crossed by a batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/event_ring.h"
#include "core/gx_app.h"
#include "recording_services.h"

namespace {

using coretest::ControlEvent;
using Lines = std::vector<std::string>;

TEST(EventRing, KeepsOrderAcrossWrapAroundAndGrowthAgainstADeque) {
  struct Case {
    std::size_t capacity;
    int pushBias;  // out of 10: how often an operation pushes
    int operations;
  } cases[] = {{2, 5, 2000}, {4, 6, 4000}, {16, 5, 20000}, {3, 7, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity));
    core::EventRing<std::uint64_t> ring(c.capacity);
    std::deque<std::uint64_t> expected;
    std::mt19937 random(static_cast<unsigned>(c.capacity));
    std::uint64_t next = 1;
    bool grew = false;
    for (int i = 0; i < c.operations; ++i) {
      if (int(random() % 10) < c.pushBias) {
        const std::size_t before = ring.Capacity();
        ring.Push(next);
        expected.push_back(next++);
        grew = grew || ring.Capacity() > before;
      } else if (!expected.empty()) {
        ASSERT_EQ(ring.Front(), expected.front());
        ring.Pop();
        expected.pop_front();
      }
      ASSERT_EQ(ring.Size(), expected.size());
      ASSERT_GE(ring.Capacity(), ring.Size());
    }
    EXPECT_TRUE(grew);
    while (!expected.empty()) {
      ASSERT_EQ(ring.Front(), expected.front());
      ring.Pop();
      expected.pop_front();
    }
    EXPECT_TRUE(ring.Empty());
  }
}

TEST(EventRing, GrowingWhileWrappedKeepsTheOldestFirst) {
  core::EventRing<int> ring(4);
  for (int i = 0; i < 3; ++i) ring.Push(i);
  ring.Pop();
  ring.Pop();                                // the head is now in the middle
  for (int i = 3; i < 6; ++i) ring.Push(i);  // wraps to the front: 2 3 4 5, full
  ASSERT_EQ(ring.Capacity(), 4u);
  ring.Push(6);  // grows
  EXPECT_EQ(ring.Capacity(), 8u);
  for (int i = 2; i <= 6; ++i) {
    ASSERT_EQ(ring.Front(), i);
    ring.Pop();
  }
  EXPECT_TRUE(ring.Empty());
  ring.Push(7);
  ring.PopBack();
  EXPECT_TRUE(ring.Empty());
}

AppEvent TextEvent(std::int32_t code, const std::string& text) {
  AppEvent e = ControlEvent(code, 1, 2, 3);
  std::memcpy(e.text, text.data(), text.size());
  return e;
}

bool IsBarePacket(const AppEvent& e, std::uint32_t handle) {
  static const AppEvent zero{};
  return e.source == EVENT_PACKET && e.payload == handle && e.code == 0 && e.param1 == 0 && e.param2 == 0 &&
         std::memcmp(e.text, zero.text, sizeof e.text) == 0;
}

class EventQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::ClientServices services;
    services.network = &network;
    core::InstallClientServices(std::move(services));
    Drain();
  }
  void TearDown() override {
    Drain();
    app.queueSettings = core::EventQueueSettings{};
    core::InstallClientServices({});
  }
  void Drain() {
    AppEvent e{};
    while (app.TakeEvent(e)) {
    }
  }
  void PostPackets(std::uint32_t first, std::uint32_t count, std::uint32_t bytes) {
    std::vector<CGXApp::ReceivedPacket> batch;
    for (std::uint32_t h = first; h < first + count; ++h) batch.push_back({h, bytes});
    app.PostPacketEvents(batch.data(), batch.size());
  }
  int Count(const std::string& line) {
    Lines lines = log.Lines();
    return int(std::count(lines.begin(), lines.end(), line));
  }

  CGXApp& app = CGXApp::GetInstance();
  coretest::EventLog log;
  coretest::RecordingNetwork network{log};
};

// Records with text keep their place among the packets of the batches around
// them, also when posted while the consumer holds a batch it took earlier;
// a packet taken into the record that held a text has a clear one.
TEST_F(EventQueueTest, TextRecordsAndPacketBatchesComeOutWholeAndInOrder) {
  app.queueSettings.maxEvents = 8;
  PostPackets(1, 1, 10);
  app.PostAppEvent(TextEvent(100, "first"));
  PostPackets(2, 4, 10);
  app.PostAppEvent(TextEvent(101, std::string(1024, 'b')));  // a full text, no terminator
  AppEvent e{};
  ASSERT_TRUE(app.TakeEvent(e));
  EXPECT_TRUE(IsBarePacket(e, 1));
  ASSERT_TRUE(app.TakeEvent(e));
  EXPECT_EQ(std::string(e.text), "first");
  ASSERT_TRUE(app.TakeEvent(e));  // into the record that held the text
  EXPECT_TRUE(IsBarePacket(e, 2));
  EXPECT_FALSE(app.ReceivingPaused());
  // The consumer holds 3..5 and the long text; these wait behind them.
  PostPackets(6, 5, 10);
  EXPECT_TRUE(app.ReceivingPaused()) << "9 queued: above the bound of 8";
  app.PostAppEvent(TextEvent(102, "last"));
  EXPECT_EQ(app.QueuedEventCount(), 10u);
  for (std::uint32_t h = 3; h <= 5; ++h) {
    ASSERT_TRUE(app.TakeEvent(e));
    EXPECT_TRUE(IsBarePacket(e, h));
  }
  ASSERT_TRUE(app.TakeEvent(e));
  EXPECT_EQ(e.code, 101);
  EXPECT_EQ(std::string(e.text, sizeof e.text), std::string(1024, 'b'));
  AppEvent other{};
  std::memset(other.text, 'x', sizeof other.text);  // a record the queue has not filled before
  for (std::uint32_t h = 6; h <= 10; ++h) {
    ASSERT_TRUE(app.TakeEvent(h % 2 ? e : other));
    EXPECT_TRUE(IsBarePacket(h % 2 ? e : other, h)) << h;
  }
  ASSERT_TRUE(app.TakeEvent(e));
  EXPECT_EQ(e.code, 102);
  EXPECT_EQ(std::string(e.text), "last");
  EXPECT_EQ(std::string(e.text + 4, 5), std::string(5, '\0'));
  EXPECT_FALSE(app.TakeEvent(e));
  EXPECT_EQ(Count("pause receiving"), 1);
  EXPECT_EQ(Count("resume receiving"), 1);
  EXPECT_FALSE(app.ReceivingPaused());
}

// A batch is posted whole and the bound is checked once for it: one pause,
// whichever packet of the batch crossed it; taking resumes at half.
TEST_F(EventQueueTest, ABatchAcrossTheBoundPausesOnceAndResumesAtHalf) {
  struct Case {
    const char* name;
    std::size_t maxEvents, maxBytes;
    std::uint32_t packets, bytes;
    std::uint32_t takenAtResume;  // events taken when reading resumes
  } cases[] = {
      {"events", 10, 1000000, 30, 1, 25},  // 30 > 10: resumes at 5 left
      {"bytes", 1000, 1000, 3, 400, 2},    // 1200 >= 1000: resumes at 400 bytes left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int pauses = Count("pause receiving"), resumes = Count("resume receiving");
    app.queueSettings.maxEvents = c.maxEvents;
    app.queueSettings.maxPacketBytes = c.maxBytes;
    PostPackets(1, c.packets, c.bytes);
    EXPECT_TRUE(app.ReceivingPaused());
    EXPECT_EQ(Count("pause receiving"), pauses + 1);
    AppEvent e{};
    for (std::uint32_t taken = 1; taken <= c.packets; ++taken) {
      ASSERT_TRUE(app.TakeEvent(e));
      EXPECT_TRUE(IsBarePacket(e, taken));
      EXPECT_EQ(app.ReceivingPaused(), taken < c.takenAtResume) << taken;
    }
    EXPECT_EQ(Count("resume receiving"), resumes + 1);
  }
}

// Threads posting at once each append to their own ring; the consumer, taking
// while they post, gets every thread's events in its order, and events whose
// posts followed one another (here: one thread at a time under a mutex) in
// that order, whichever threads posted them.
TEST_F(EventQueueTest, EventsOfFourThreadsComeOutInTheOrderTheyWerePosted) {
  app.queueSettings.maxEvents = 1u << 20;  // no pause: the test posts without a reader of the pauses
  constexpr int kThreads = 4, kRounds = 3000;
  std::mutex turn;
  std::int32_t ordered = 0;  // under turn
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        // Free-running: ordered only within the thread. Every third has a text.
        AppEvent own = i % 3 ? ControlEvent(200 + t, i, 0, 0) : TextEvent(200 + t, "own " + std::to_string(i));
        own.param1 = i;
        app.PostAppEvent(own);
        std::lock_guard<std::mutex> lock(turn);
        if (i % 2) {
          app.PostAppEvent(TextEvent(300, "turn " + std::to_string(ordered)));
          ++ordered;
        } else {
          // A batch of two packets whose handles carry the next two places.
          const std::uint32_t first = std::uint32_t(1 + ordered);
          PostPackets(first, 2, 1);
          ordered += 2;
        }
      }
    });
  }
  go = true;
  const int expected = kThreads * kRounds + kThreads * (kRounds / 2) * 3;
  std::vector<std::int32_t> nextOwn(kThreads, 0);
  std::int32_t nextOrdered = 0;
  AppEvent e{};
  for (int taken = 0; taken < expected;) {
    if (!app.TakeEvent(e)) continue;
    ++taken;
    if (e.source == EVENT_PACKET) {
      ASSERT_EQ(e.payload, std::uint32_t(1 + nextOrdered)) << "packet out of posting order";
      ++nextOrdered;
    } else if (e.code == 300) {
      ASSERT_EQ(std::string(e.text), "turn " + std::to_string(nextOrdered)) << "text out of posting order";
      ++nextOrdered;
    } else {
      const int t = e.code - 200;
      ASSERT_TRUE(t >= 0 && t < kThreads) << e.code;
      ASSERT_EQ(e.param1, nextOwn[t]) << "thread " << t;
      if (e.param1 % 3 == 0) {
        ASSERT_EQ(std::string(e.text), "own " + std::to_string(e.param1));
      }
      ++nextOwn[t];
    }
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(nextOrdered, kThreads * (kRounds / 2) * 3);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nextOwn[t], kRounds);
  EXPECT_FALSE(app.TakeEvent(e));
}

// A thread that ends leaves its events queued: they come out whole and in
// order among those of threads that post after it, also while the consumer
// holds a part of them.
TEST_F(EventQueueTest, EventsOfAThreadThatEndedAreAllTaken) {
  AppEvent e{};
  std::int32_t posted = 0, taken = 0;
  for (int round = 0; round < 20; ++round) {
    std::thread poster([&] {
      for (int i = 0; i < 5; ++i) {
        app.PostAppEvent(i == 2 ? TextEvent(400, std::to_string(posted)) : ControlEvent(400, 0, posted));
        ++posted;
      }
    });
    poster.join();
    for (int i = 0; i < 3; ++i) {  // two stay behind for the next round
      ASSERT_TRUE(app.TakeEvent(e));
      EXPECT_EQ(e.code, 400);
      EXPECT_EQ(e.text[0] ? std::stoi(e.text) : e.param1, taken++);
    }
  }
  while (app.TakeEvent(e)) EXPECT_EQ(e.text[0] ? std::stoi(e.text) : e.param1, taken++);
  EXPECT_EQ(taken, posted);
}

// The bound counts the events and bytes of all threads: posted from four at
// once, it pauses once and resumes once, when the events left are down to half.
TEST_F(EventQueueTest, TheBoundCountsTheEventsOfAllThreads) {
  struct Case {
    const char* name;
    std::size_t maxEvents, maxBytes;
    std::uint32_t packetsPerThread, bytes;
    int leftAtResume;
  } cases[] = {
      {"events", 40, 1000000, 20, 1, 20},  // 80 > 40: resumes at 20 left
      {"bytes", 1000, 4000, 4, 300, 6},    // 4800 >= 4000: resumes at 1800 bytes left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int pauses = Count("pause receiving"), resumes = Count("resume receiving");
    app.queueSettings.maxEvents = c.maxEvents;
    app.queueSettings.maxPacketBytes = c.maxBytes;
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (std::uint32_t i = 0; i < c.packetsPerThread; i += 2) PostPackets(1 + t * 100 + i, 2, c.bytes);
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(app.ReceivingPaused());
    EXPECT_EQ(Count("pause receiving"), pauses + 1);
    const int total = int(4 * c.packetsPerThread);
    EXPECT_EQ(app.QueuedEventCount(), std::size_t(total));
    AppEvent e{};
    for (int left = total - 1; left >= 0; --left) {
      ASSERT_TRUE(app.TakeEvent(e));
      EXPECT_EQ(app.ReceivingPaused(), left > c.leftAtResume) << left << " left";
    }
    EXPECT_FALSE(app.TakeEvent(e));
    EXPECT_EQ(Count("resume receiving"), resumes + 1);
  }
}

}  // namespace
