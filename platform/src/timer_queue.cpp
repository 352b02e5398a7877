// One worker thread runs every timer of the queue in due order.
#include "platform/timer_queue.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  Clock::time_point due;
  std::chrono::milliseconds period;
  std::function<void()> callback;
  bool scheduled = false;
  bool running = false;
  bool deleted = false;
};

}  // namespace

struct TimerQueue::Impl {
  // Shared with the worker, which may outlive the queue object when the
  // queue is destroyed from one of its own callbacks.
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::map<TimerId, Timer> timers;
    std::set<std::pair<Clock::time_point, TimerId>> schedule;
    TimerId nextId = 1;
    bool stopping = false;
    std::thread::id worker;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  std::thread thread;

  static void Run(const std::shared_ptr<State>& s) {
    std::unique_lock<std::mutex> lock(s->lock);
    s->worker = std::this_thread::get_id();
    while (!s->stopping) {
      if (s->schedule.empty()) {
        s->changed.wait(lock);
        continue;
      }
      auto [due, id] = *s->schedule.begin();
      if (Clock::now() < due) {
        s->changed.wait_until(lock, due);
        continue;
      }
      s->schedule.erase(s->schedule.begin());
      Timer& timer = s->timers.at(id);
      timer.scheduled = false;
      timer.running = true;
      std::function<void()> callback = timer.callback;
      lock.unlock();
      try {
        callback();
      } catch (...) {
        std::fputs("timer callback threw an exception\n", stderr);
      }
      lock.lock();
      Timer& after = s->timers.at(id);  // deletion waits for us, so it is still there
      after.running = false;
      if (after.deleted) {
        s->timers.erase(id);
      } else if (after.period.count() > 0) {
        // Keep the rhythm; a timer that fell behind skips the missed beats.
        Clock::time_point next = after.due + after.period;
        Clock::time_point now = Clock::now();
        if (next <= now) next = now + after.period;
        after.due = next;
        after.scheduled = true;
        s->schedule.insert({next, id});
      }
      s->changed.notify_all();
    }
  }
};

TimerQueue::TimerQueue() : impl_(std::make_unique<Impl>()) { impl_->thread = std::thread(&Impl::Run, impl_->state); }

TimerQueue::~TimerQueue() {
  auto& s = impl_->state;
  {
    std::unique_lock<std::mutex> lock(s->lock);
    s->stopping = true;
    s->schedule.clear();
    s->changed.notify_all();
  }
  if (impl_->thread.get_id() == std::this_thread::get_id()) {
    impl_->thread.detach();  // destroyed by a callback: the worker ends after it returns
  } else {
    impl_->thread.join();
  }
}

TimerQueue::TimerId TimerQueue::CreateTimer(std::uint32_t dueMs, std::uint32_t periodMs,
                                            std::function<void()> callback) {
  auto& s = impl_->state;
  std::lock_guard<std::mutex> guard(s->lock);
  if (s->stopping || !callback) return 0;
  TimerId id = s->nextId++;
  Timer& timer = s->timers[id];
  timer.due = Clock::now() + std::chrono::milliseconds(dueMs);
  timer.period = std::chrono::milliseconds(periodMs);
  timer.callback = std::move(callback);
  timer.scheduled = true;
  s->schedule.insert({timer.due, id});
  s->changed.notify_all();
  return id;
}

bool TimerQueue::DeleteTimer(TimerId id) {
  auto& s = impl_->state;
  std::unique_lock<std::mutex> lock(s->lock);
  auto it = s->timers.find(id);
  if (it == s->timers.end() || it->second.deleted) return false;
  Timer& timer = it->second;
  if (timer.scheduled) s->schedule.erase({timer.due, id});
  timer.scheduled = false;
  timer.deleted = true;
  if (!timer.running) {
    s->timers.erase(it);
    return true;
  }
  // Its callback runs now. From inside that callback we must not wait for
  // ourselves; the worker removes the timer when the callback returns.
  if (std::this_thread::get_id() == s->worker) return true;
  s->changed.wait(lock, [&] { return s->timers.find(id) == s->timers.end(); });
  return true;
}

}  // namespace platform
