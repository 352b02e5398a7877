#include "support/wait.h"

#include <QCoreApplication>
#include <thread>

namespace testsupport {

namespace {

bool Poll(const std::function<bool()>& done, std::chrono::milliseconds limit, const std::function<void()>& between) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    between();
  }
  return true;
}

}  // namespace

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return Poll(done, limit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return Poll(done, limit, [] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
}

}  // namespace testsupport
