/*
 * Drives platform::TimerQueue against the real clock. Callbacks run on a thread of the queue's own
 * and report through atomics or a locked vector, while the test body polls with WaitFor and then
 * deletes the timer or lets the queue go out of scope. The checks rest on that handover: once
 * DeleteTimer or the destructor returns, no callback of the timer may still be running.
 */
#include "platform/timer_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using testsupport::WaitFor;

TEST(TimerQueue, PeriodicTimersFireUntilDeleted) {
  platform::TimerQueue queue;
  std::atomic<int> fired{0};
  auto id = queue.CreateTimer(1, 5, [&] { ++fired; });
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitFor([&] { return fired >= 5; }));
  EXPECT_TRUE(queue.DeleteTimer(id));
  int after = fired;
  // Six periods of 5 ms: a timer that outlived its deletion would raise the count here.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(fired, after);
  EXPECT_FALSE(queue.DeleteTimer(id));
  EXPECT_FALSE(queue.DeleteTimer(0));
}

TEST(TimerQueue, OneShotTimersFireOnceAndStayUntilDeleted) {
  platform::TimerQueue queue;
  std::atomic<int> fired{0};
  // A period of 0 makes a one-shot. Its id stays valid after it fires, so the first delete
  // succeeds and the second fails.
  auto id = queue.CreateTimer(1, 0, [&] { ++fired; });
  ASSERT_TRUE(WaitFor([&] { return fired == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(queue.DeleteTimer(id));
  EXPECT_FALSE(queue.DeleteTimer(id));
}

TEST(TimerQueue, DeleteWaitsForARunningCallback) {
  platform::TimerQueue queue;
  std::atomic<bool> started{false}, finished{false};
  // The second firing is a full second away, so finished can be set in time by the first run
  // alone.
  auto id = queue.CreateTimer(0, 1000, [&] {
    started = true;
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  EXPECT_TRUE(queue.DeleteTimer(id));
  EXPECT_TRUE(finished);
}

TEST(TimerQueue, ACallbackMayDeleteItsOwnTimer) {
  platform::TimerQueue queue;
  std::atomic<int> fired{0};
  std::atomic<bool> deleted{false};
  platform::TimerQueue::TimerId id = 0;
  std::atomic<bool> ready{false};
  // The callback may start before CreateTimer has returned and id is assigned, so it spins on
  // ready, whose atomic store publishes id.
  id = queue.CreateTimer(5, 1, [&] {
    while (!ready) std::this_thread::yield();
    ++fired;
    deleted = queue.DeleteTimer(id);
  });
  ready = true;
  ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(queue.DeleteTimer(id));
}

TEST(TimerQueue, TimersFireInDueOrderAndTheDestructorWaits) {
  std::vector<int> order;
  std::mutex lock;
  std::atomic<bool> finished{false};
  {
    platform::TimerQueue queue;
    // Created out of due order, so creation order cannot pass for due order.
    for (int due : {30, 10, 20})
      queue.CreateTimer(static_cast<std::uint32_t>(due), 0, [&, due] {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(due);
      });
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(lock);
      return order.size() == 3;
    }));
    std::atomic<bool> started{false};
    queue.CreateTimer(0, 0, [&] {
      started = true;
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
    // The destructor must find the callback running, however late it starts.
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(order, (std::vector<int>{10, 20, 30}));
}

}  // namespace
