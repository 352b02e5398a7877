/*
 * Checks window messages posted and sent through platform handles, with the test's thread acting
 * as the UI thread. A handler is registered for a handle, other threads or the test itself address
 * messages to it, and RunPollingLoop delivers them until a quit message arrives. Each test that
 * runs the loop must therefore arrange for a quit, or it would hang. Unregistering a window drops
 * what is still queued for it, and its handle stays dead.
 */
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <QThread>

#include <thread>
#include <vector>

#include "platform/message_loop.h"
#include "support/qt_app.h"

namespace {

struct Received {
  std::uint32_t msg;
  platform::WParam w;
  platform::LParam l;
  bool onUiThread;
};

TEST(WindowMessages, PostsFromFourThreadsArriveInOrderOnTheUiThread) {
  QApplication& app = testsupport::App();
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<Received> received;
  platform::WindowHandle window =
      platform::RegisterWindow([&](std::uint32_t msg, platform::WParam w, platform::LParam l) {
        received.push_back({msg, w, l, QThread::currentThread() == app.thread()});
        // The 8000th message (4 * 2000) ends the loop. A lost message would leave it running.
        if (received.size() == kThreads * kEach) platform::PostQuitMessage(0);
        return std::intptr_t{0};
      });
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([=] {
      for (int i = 0; i < kEach; ++i)
        EXPECT_TRUE(
            platform::PostWindowMessage(window, platform::WM_USER_BASE + 1, static_cast<platform::WParam>(t), i));
    });
  platform::RunPollingLoop([] {});
  for (auto& p : producers) p.join();

  ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads * kEach));
  // Order is promised per producer, not between them. Each thread numbers its messages from 0, so
  // next[w] holds the number due from thread w.
  std::vector<platform::LParam> next(kThreads, 0);
  for (const Received& r : received) {
    ASSERT_TRUE(r.onUiThread);
    ASSERT_EQ(r.msg, platform::WM_USER_BASE + 1);
    // Checked before w is used as an index into next.
    ASSERT_LT(r.w, static_cast<platform::WParam>(kThreads));
    ASSERT_EQ(r.l, next[r.w]++) << "thread " << r.w;
  }
  platform::UnregisterWindow(window);
}

TEST(WindowMessages, DroppedForNullUnknownAndDestroyedHandles) {
  testsupport::App();
  int calls = 0;
  platform::WindowHandle window = platform::RegisterWindow([&](std::uint32_t, platform::WParam, platform::LParam) {
    ++calls;
    return std::intptr_t{0};
  });
  EXPECT_FALSE(platform::PostWindowMessage(0, 1, 0, 0));
  EXPECT_FALSE(platform::PostWindowMessage(window + 1000, 1, 0, 0));
  EXPECT_TRUE(platform::PostWindowMessage(window, 1, 0, 0));
  platform::UnregisterWindow(window);  // destroyed before the message arrives
  EXPECT_FALSE(platform::IsWindowAlive(window));
  EXPECT_FALSE(platform::PostWindowMessage(window, 1, 0, 0));
  // The message accepted before the window was unregistered is still pending; these passes give it
  // the chance to reach the handler wrongly.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);

  // A new window never gets an old handle.
  platform::WindowHandle second =
      platform::RegisterWindow([](std::uint32_t, platform::WParam, platform::LParam) { return std::intptr_t{0}; });
  EXPECT_NE(second, window);
  EXPECT_NE(second, 0u);
  platform::UnregisterWindow(second);
}

TEST(WindowMessages, SendCallsTheHandlerAndReturnsItsResult) {
  QApplication& app = testsupport::App();
  platform::WindowHandle window =
      platform::RegisterWindow([&](std::uint32_t msg, platform::WParam w, platform::LParam l) {
        EXPECT_EQ(QThread::currentThread(), app.thread());
        // The pointer travels as an integer in w, which works because the sender's variable
        // outlives the blocking send. The result is 1126 + 4 = 1130.
        if (msg == 1126) *reinterpret_cast<std::int32_t*>(w) = 1;  // a query through a pointer
        return static_cast<std::intptr_t>(msg + l);
      });
  std::int32_t busy = 0;
  EXPECT_EQ(platform::SendWindowMessage(window, 1126, reinterpret_cast<platform::WParam>(&busy), 4), 1130);
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(platform::SendWindowMessage(0, 1126, 0, 0), 0);

  // From another thread the send waits for the UI thread to handle it.
  std::intptr_t fromThread = 0;
  // The send can finish only while the loop below runs, so the quit is posted after it returns.
  // The handler gives 10 + 5 = 15.
  std::thread sender([&] {
    fromThread = platform::SendWindowMessage(window, 10, 0, 5);
    platform::PostQuitMessage(0);
  });
  platform::RunPollingLoop([] {});
  sender.join();
  EXPECT_EQ(fromThread, 15);
  platform::UnregisterWindow(window);
  EXPECT_EQ(platform::SendWindowMessage(window, 10, 0, 5), 0);
}

TEST(WindowMessages, AQuitPostedToAWindowEndsTheLoop) {
  testsupport::App();
  platform::WindowHandle window =
      platform::RegisterWindow([](std::uint32_t, platform::WParam, platform::LParam) { return std::intptr_t{0}; });
  // The quit message's w becomes the loop's return value, here 4.
  platform::PostWindowMessage(window, platform::WM_QUIT_MESSAGE, 4, 0);
  EXPECT_EQ(platform::RunPollingLoop([] {}), 4);
  platform::UnregisterWindow(window);
}

}  // namespace
