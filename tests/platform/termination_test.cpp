#include "platform/termination.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QThread>

#include <thread>

#include "platform/message_loop.h"
#include "platform/window_messages.h"
#include "support/qt_app.h"

namespace {

TEST(Termination, WithoutAnApplicationNoHandlerIsInstalled) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "an application exists in this process";
  ASSERT_TRUE(platform::CatchTerminationRequests());
  EXPECT_FALSE(platform::OnTerminationRequest([] {}));
}

TEST(Termination, RequestsBecomeCallsOnTheUiThread) {
  QApplication& app = testsupport::App();
  ASSERT_TRUE(platform::CatchTerminationRequests());
  ASSERT_TRUE(platform::CatchTerminationRequests());  // a second call changes nothing
  // A request that arrives before there is a handler is kept for it.
  ASSERT_EQ(::raise(SIGTERM), 0);
  // Code that waits outside the event loop sees it at once.
  EXPECT_TRUE(platform::TerminationRequested());
  int calls = 0;
  bool onUiThread = false;
  ASSERT_TRUE(platform::OnTerminationRequest([&] {
    ++calls;
    onUiThread = QThread::currentThread() == app.thread();
    platform::PostQuitMessage(5);
  }));
  EXPECT_EQ(platform::RunPollingLoop([] {}), 5);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onUiThread);

  // A second call replaces the handler; SIGINT and SIGHUP are requests too,
  // sent from outside to the whole process.
  int replaced = 0;
  ASSERT_TRUE(platform::OnTerminationRequest([&] {
    ++replaced;
    onUiThread = QThread::currentThread() == app.thread();
    platform::PostQuitMessage(6);
  }));
  for (int sig : {SIGINT, SIGHUP}) {
    onUiThread = false;
    std::thread([sig] { ::kill(::getpid(), sig); }).join();
    EXPECT_EQ(platform::RunPollingLoop([] {}), 6) << sig;
    EXPECT_TRUE(onUiThread) << sig;
  }
  EXPECT_EQ(replaced, 2);
  EXPECT_EQ(calls, 1);
}

}  // namespace
