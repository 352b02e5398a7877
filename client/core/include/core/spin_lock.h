// A lock for critical sections of a few dozen instructions that threads
// take often (the event queue's). A waiting thread spins briefly, then
// yields its core, instead of sleeping in the kernel: a mutex whose holder
// is about to release it costs its waiters a system call each to sleep and
// its holder one to wake them.
#pragma once
#include <atomic>
#include <thread>

namespace core {

// Tells the core that this thread waits in a loop (the other hyperthread runs on).
inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits as SpinLock does: briefly on the core, then yielding it.
class Backoff {
 public:
  void Wait() noexcept {
    if (++spins_ < kSpinsBeforeYield) {
      CpuRelax();
    } else {
      std::this_thread::yield();  // the thread waited for may have lost its core
    }
  }

 private:
  static constexpr int kSpinsBeforeYield = 100;
  int spins_ = 0;
};

class SpinLock {
 public:
  void lock() noexcept {
    Backoff backoff;
    while (locked_.exchange(true, std::memory_order_acquire)) {
      while (locked_.load(std::memory_order_relaxed)) backoff.Wait();
    }
  }
  bool try_lock() noexcept { return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true); }
  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace core
