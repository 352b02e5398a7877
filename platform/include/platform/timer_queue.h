// A timer queue on its own thread: timers fire first after `dueMs` and then
// every `periodMs` (0: once). Deleting a timer waits for a callback of that
// timer that is running, unless it is called from that callback itself.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class TimerQueue {
 public:
  using TimerId = std::uint64_t;  // 0 is never a valid id
  TimerQueue();
  ~TimerQueue();  // deletes every timer, waiting for running callbacks
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  TimerId CreateTimer(std::uint32_t dueMs, std::uint32_t periodMs, std::function<void()> callback);
  // False for an unknown id.
  bool DeleteTimer(TimerId id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
