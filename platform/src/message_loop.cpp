// The client's two loops on Qt's event loop, and the thread's quit message.
//
// Both loops are QEventLoops; a stack of the running ones (UI thread only)
// lets PostQuitMessage end the innermost and keeps a modal loop started by
// a window (QDialog::exec) from running our passes or frames inside it.
#include "platform/message_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/window_messages.h"

namespace platform {
namespace {

struct LoopFrame {
  QEventLoop* loop = nullptr;
  int level = 0;         // QThread::loopLevel() while this loop is the innermost
  bool polling = false;  // RunPollingLoop (WakeLoop runs its pass)
  std::function<void()> pass;
  bool inPass = false;
  bool quit = false;
  int quitCode = 0;
};

std::vector<LoopFrame*>& Loops() {
  static auto* loops = new std::vector<LoopFrame*>;
  return *loops;
}

// A quit that arrived while no loop ran ends the next loop at once.
std::mutex quitLock;
bool quitPending = false;
int pendingQuitCode = 0;

std::atomic<bool> wakePosted{false};

bool OnUiThread(QCoreApplication* app) { return app && QThread::currentThread() == app->thread(); }

// The running waits, innermost last (UI thread only).
struct Wait {
  QEventLoop* loop;
  const std::function<bool()>* finished;
};
std::vector<Wait>& Waits() {
  static auto* waits = new std::vector<Wait>;
  return *waits;
}

void CheckWaits() {
  for (Wait& w : Waits()) {
    if ((*w.finished)()) w.loop->exit(0);
  }
}

bool TakePendingQuit(int& code) {
  std::lock_guard<std::mutex> guard(quitLock);
  if (!quitPending) return false;
  quitPending = false;
  code = pendingQuitCode;
  return true;
}

void QuitOnUiThread(int code) {
  if (Loops().empty()) {
    std::lock_guard<std::mutex> guard(quitLock);
    quitPending = true;
    pendingQuitCode = code;
    return;
  }
  LoopFrame* frame = Loops().back();
  if (frame->quit) return;  // the platform keeps one quit flag, not a count
  frame->quit = true;
  frame->quitCode = code;
  frame->loop->exit(code);
}

// Runs the loop's pass unless it is already running or a nested loop that
// is not ours is the innermost.
void RunPass(LoopFrame& frame) {
  if (frame.inPass || frame.quit || QThread::currentThread()->loopLevel() != frame.level) return;
  frame.inPass = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{frame.inPass};
  frame.pass();
}

// Runs the loop with `frame` on the stack; returns the quit code, or the
// loop's own code when Qt ended it (QCoreApplication::exit).
int RunLoop(LoopFrame& frame, QEventLoop& loop) {
  frame.loop = &loop;
  frame.level = QThread::currentThread()->loopLevel() + 1;
  Loops().push_back(&frame);
  int code = loop.exec();
  Loops().pop_back();
  return frame.quit ? frame.quitCode : code;
}

}  // namespace

void PostQuitMessage(int exitCode) {
  QCoreApplication* app = QCoreApplication::instance();
  if (OnUiThread(app)) {
    QuitOnUiThread(exitCode);
  } else if (app) {
    QMetaObject::invokeMethod(
        app, [exitCode] { QuitOnUiThread(exitCode); }, Qt::QueuedConnection);
  } else {
    std::lock_guard<std::mutex> guard(quitLock);
    quitPending = true;
    pendingQuitCode = exitCode;
  }
}

void WakeLoop() {
  QCoreApplication* app = QCoreApplication::instance();
  // One wake in flight is enough; while one is, posters only read the flag
  // (an exchange by every poster would pass its line between their cores).
  if (!app || wakePosted.load(std::memory_order_relaxed) || wakePosted.exchange(true)) return;
  QMetaObject::invokeMethod(
      app,
      [] {
        wakePosted = false;
        if (!Loops().empty() && Loops().back()->polling) RunPass(*Loops().back());
      },
      Qt::QueuedConnection);
}

int RunPollingLoop(const std::function<void()>& afterPass) {
  int code = 0;
  if (TakePendingQuit(code)) return code;
  if (!QCoreApplication::instance()) return -1;  // nothing to run events on

  QEventLoop loop;
  LoopFrame frame;
  frame.polling = true;
  frame.pass = afterPass;
  // The dispatcher announces every wait for events; that is the end of a pass.
  QMetaObject::Connection hook = QObject::connect(
      QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
      [&frame] { RunPass(frame); }, Qt::DirectConnection);
  QMetaObject::invokeMethod(
      &loop, [&frame] { RunPass(frame); }, Qt::QueuedConnection);
  code = RunLoop(frame, loop);
  QObject::disconnect(hook);
  return code;
}

bool OnUiThread() { return OnUiThread(QCoreApplication::instance()); }

bool WaitKeepingWindowsAlive(const std::function<bool()>& finished, std::chrono::milliseconds period,
                             const std::function<void()>& everyPeriod) {
  if (!OnUiThread()) return false;
  if (finished()) return true;
  HoldPostedMessages();
  QEventLoop loop;
  Waits().push_back({&loop, &finished});
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(period);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (finished()) {
      loop.exit(0);
      return;
    }
    if (everyPeriod) everyPeriod();
    if (finished()) loop.exit(0);
  });
  timer.start();
  // The loop level it raises keeps the loops' passes from running inside it.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  Waits().pop_back();
  ReleasePostedMessages();
  return true;
}

void WakeWaits() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app, [] { CheckWaits(); }, Qt::QueuedConnection);
}

int RunFrameLoop(std::chrono::milliseconds period, const std::function<bool()>& onFrame) {
  int code = 0;
  if (TakePendingQuit(code)) return code;
  if (!QCoreApplication::instance()) return -1;

  QEventLoop loop;
  LoopFrame frame;
  bool stopped = false;
  frame.pass = [&] {
    if (!onFrame()) {
      stopped = true;
      loop.exit(0);
    }
  };
  auto tick = [&frame, &stopped] {
    if (!stopped) RunPass(frame);
  };
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(period);
  QObject::connect(&timer, &QTimer::timeout, &loop, tick);
  timer.start();
  QMetaObject::invokeMethod(&loop, tick, Qt::QueuedConnection);  // the first frame at once
  code = RunLoop(frame, loop);
  return stopped && !frame.quit ? 0 : code;
}

}  // namespace platform
