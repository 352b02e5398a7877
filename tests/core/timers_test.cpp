// AddTimer, RemoveTimer, RemoveTimersByTag and the heartbeat.
#include <gtest/gtest.h>

#include "core/gx_app.h"
#include "recording_services.h"
#include "support/wait.h"

namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;  // (id, tag)

// The app is one process-wide object, so its timer list outlives each test. SetUp gives it a
// network that counts heartbeats, and the tests read the list back through Listed in the app's own
// order.
class TimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::ClientServices services;
    services.network = &network;
    core::InstallClientServices(std::move(services));
  }
  // Timers go first: a heartbeat still firing would reach for the network service, which the next
  // step takes away and which dies with the fixture.
  void TearDown() override {
    while (!app.Timers().empty()) app.RemoveTimer(app.Timers().front().id, app.Timers().front().tag);
    core::InstallClientServices({});
  }
  Pairs Listed() const {
    Pairs out;
    for (const core::TimerRecord& r : app.Timers()) out.emplace_back(r.id, r.tag);
    return out;
  }

  CGXApp& app = CGXApp::GetInstance();
  // Must stay above network, which is constructed from it.
  coretest::EventLog log;
  coretest::RecordingNetwork network{log};
};

TEST_F(TimersTest, AddOnAUsedIdAndTagReplaces) {
  app.AddTimer(5, 60000, 1);
  app.AddTimer(5, 60000, 2);  // same id, other tag: a second timer
  // The pair (5, 1) was added first, so it is at the front until it is replaced.
  const auto firstHandle = app.Timers().front().handle;
  // The replacement goes to the end with a new handle, so the order turns from (5, 1), (5, 2) into
  // (5, 2), (5, 1).
  app.AddTimer(5, 60000, 1);
  EXPECT_EQ(Listed(), (Pairs{{5, 2}, {5, 1}}));
  EXPECT_NE(app.Timers().back().handle, firstHandle);
  for (const core::TimerRecord& r : app.Timers()) EXPECT_NE(r.handle, 0u);

  app.RemoveTimer(6, 1);  // unknown pair: nothing changes
  app.RemoveTimer(5, 3);
  EXPECT_EQ(Listed(), (Pairs{{5, 2}, {5, 1}}));
  app.RemoveTimer(5, 2);
  EXPECT_EQ(Listed(), (Pairs{{5, 1}}));
}

TEST_F(TimersTest, RemoveByTagRemovesEveryMatchIncludingAdjacentOnes) {
  app.AddTimer(1, 60000, 7);
  app.AddTimer(2, 60000, 7);
  app.AddTimer(3, 60000, 8);
  // Tag 7 now sits at positions 0, 1 and 3. A loop that steps on after erasing position 0 would
  // miss its neighbour.
  app.AddTimer(4, 60000, 7);
  app.AddTimer(5, 60000, 9);
  app.RemoveTimersByTag(7);
  EXPECT_EQ(Listed(), (Pairs{{3, 8}, {5, 9}}));
  app.RemoveTimersByTag(42);
  EXPECT_EQ(Listed(), (Pairs{{3, 8}, {5, 9}}));
}

TEST_F(TimersTest, OnlyTheHeartbeatIdSendsHeartbeats) {
  const std::vector<std::pair<std::int32_t, int>> cases = {
      {HEARTBEAT_TIMER_ID, 1}, {SPARE_TIMER_ID, 0}, {0, 0}, {HEARTBEAT_TIMER_ID - 1, 0}};
  for (auto [id, expected] : cases) {
    network.heartbeats = 0;
    core::TimerRecord record;
    record.id = id;
    // The tag holds the heartbeat id in each case, so a callback that looked at the tag would
    // count for the other ids too.
    record.tag = HEARTBEAT_TIMER_ID;
    app.TimerCallback(&record);
    EXPECT_EQ(network.heartbeats.load(), expected) << id;
  }
}

TEST_F(TimersTest, AHeartbeatTimerFiresOnTheTimerQueue) {
  network.heartbeats = 0;
  app.AddTimer(HEARTBEAT_TIMER_ID, 5, 1);
  ASSERT_TRUE(testsupport::WaitFor([&] { return network.heartbeats.load() >= 3; }));
  app.RemoveTimersByTag(1);  // waits for a running callback
  const int after = network.heartbeats.load();
  app.AddTimer(77, 1, 1);  // another id fires without effect
  app.AddTimer(HEARTBEAT_TIMER_ID, 1, 2);
  ASSERT_TRUE(testsupport::WaitFor([&] { return network.heartbeats.load() > after; }));
  app.RemoveTimer(HEARTBEAT_TIMER_ID, 2);
  // Timer 77 is still running here, so the unchanged count also covers its callbacks.
  const int stopped = network.heartbeats.load();
  app.RemoveTimer(77, 1);
  EXPECT_EQ(network.heartbeats.load(), stopped);
}

}  // namespace
