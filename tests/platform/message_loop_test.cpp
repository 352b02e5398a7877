/*
 * Runs the polling and frame loops with counting callbacks and checks how often these are called
 * and which code the loop returns. A code given to PostQuitMessage, whether from the callback, a
 * timer or another thread, comes back as the result of the loop it ends. Each test calls App()
 * first, since the loops and timers work on Qt's event handling.
 */
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

#include "platform/window_messages.h"
#include "support/qt_app.h"

namespace {

using namespace std::chrono_literals;

TEST(PollingLoop, RunsThePassAfterEveryWakeFromAnotherThread) {
  testsupport::App();
  std::atomic<int> posted{0};
  int seen = 0;
  std::thread producer([&] {
    for (int i = 0; i < 50; ++i) {
      ++posted;
      platform::WakeLoop();
      std::this_thread::sleep_for(1ms);
    }
  });
  int code = platform::RunPollingLoop([&] {
    // Several wakes may end in one pass, so the pass reads the shared counter instead of counting
    // its own runs. The counter is raised before each wake, so a pass that follows the last wake
    // sees 50; without such a pass the loop would not end.
    seen = posted;
    if (seen == 50) platform::PostQuitMessage(7);
  });
  // The pass can see 50 before the producer has made its last wake, so the thread may still be
  // running here while it uses this function's locals.
  producer.join();
  EXPECT_EQ(code, 7);
  EXPECT_EQ(seen, 50);
}

TEST(PollingLoop, WaitsWhenIdle) {
  testsupport::App();
  int passes = 0;
  QTimer::singleShot(300, [] { platform::PostQuitMessage(1); });
  EXPECT_EQ(platform::RunPollingLoop([&] { ++passes; }), 1);
  // A loop that polled would have run its pass many thousands of times.
  EXPECT_LT(passes, 20);
  EXPECT_GE(passes, 1);
}

TEST(PollingLoop, AQuitPostedBeforeEndsTheNextLoopAtOnce) {
  testsupport::App();
  platform::PostQuitMessage(3);
  int passes = 0;
  EXPECT_EQ(platform::RunPollingLoop([&] { ++passes; }), 3);
  // A quit already waiting is honoured before the first pass.
  EXPECT_EQ(passes, 0);
  // Consumed: the next loop runs normally.
  QTimer::singleShot(10, [] { platform::PostQuitMessage(4); });
  EXPECT_EQ(platform::RunPollingLoop([&] { ++passes; }), 4);
  EXPECT_GE(passes, 1);
}

TEST(PollingLoop, AQuitFromAnotherThreadEndsIt) {
  testsupport::App();
  std::thread quitter([] {
    std::this_thread::sleep_for(20ms);
    platform::PostQuitMessage(11);
  });
  EXPECT_EQ(platform::RunPollingLoop([] {}), 11);
  quitter.join();
}

TEST(PollingLoop, NoPassRunsInsideAModalLoopOfAWindow) {
  testsupport::App();
  int passes = 0;
  // -1 tells a modal loop that never ran from one that ran with no passes.
  int passesInModal = -1;
  bool modalDone = false;
  int code = platform::RunPollingLoop([&] {
    ++passes;
    // The quit comes from a later pass, so the polling loop must also go on after the modal loop
    // has ended.
    if (modalDone) {
      platform::PostQuitMessage(2);
      return;
    }
    // What QDialog::exec does: a nested QEventLoop, here woken a few times.
    QEventLoop modal;
    int before = passes;
    // The wakes fall at 5, 10, 15, 20 and 25 ms, well before the quit at 60 ms, so the nested loop
    // is the one running when they arrive.
    for (int i = 1; i <= 5; ++i) QTimer::singleShot(i * 5, [] { platform::WakeLoop(); });
    QTimer::singleShot(60, &modal, &QEventLoop::quit);
    modal.exec();
    passesInModal = passes - before;
    modalDone = true;
  });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(passesInModal, 0);
}

TEST(FrameLoop, RunsFramesUntilTheCallbackSaysStop) {
  testsupport::App();
  int frames = 0;
  EXPECT_EQ(platform::RunFrameLoop(5ms, [&] { return ++frames < 5; }), 0);
  EXPECT_EQ(frames, 5);
}

TEST(FrameLoop, NestedLoopsEndOneQuitAtATime) {
  testsupport::App();
  int frames = 0;
  int inner = -1;
  int outer = platform::RunPollingLoop([&] {
    // Keeps any further pass from starting a second inner loop.
    if (inner != -1) return;
    inner = platform::RunFrameLoop(5ms, [&] {
      // The frame callback keeps returning true, so only the quit can end the inner loop. Had that
      // loop not consumed the 5, the outer one could not return 9.
      if (++frames == 3) platform::PostQuitMessage(5);
      return true;
    });
    platform::PostQuitMessage(9);
  });
  EXPECT_EQ(inner, 5);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(outer, 9);
}

TEST(FrameLoop, FramesDoNotReenterWhenAFrameRunsALoop) {
  testsupport::App();
  int depth = 0, maxDepth = 0, frames = 0;
  platform::RunFrameLoop(2ms, [&] {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // The nested loop lasts 20 ms against a frame interval of 2 ms, so several frames fall due
    // while one is still running; starting one of them would raise maxDepth to 2.
    QEventLoop nested;  // a message box inside a frame
    QTimer::singleShot(20, &nested, &QEventLoop::quit);
    nested.exec();
    --depth;
    return ++frames < 3;
  });
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(frames, 3);
}

}  // namespace
