// Stop requests for programs without a user interface (the development
// platforms): SIGINT and SIGTERM are blocked in every thread and taken by
// one that waits for them, so stopping never runs inside a signal handler.
#pragma once
#include <functional>

namespace platform {

class StopSignals {
 public:
  // Blocks the signals. Construct it first in main, before any thread
  // starts, so a signal sent at once is kept for Wait.
  StopSignals();
  // Returns on a stop signal, or after `lifetimeSeconds` when that is above 0.
  void Wait(long lifetimeSeconds) const;
  // Runs `run` on this thread while another waits as Wait does, then calls
  // `stop` there, which must make `run` return.
  void RunUntilStopped(long lifetimeSeconds, const std::function<void()>& run, const std::function<void()>& stop) const;
};

}  // namespace platform
