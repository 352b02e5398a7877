#include "platform/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <thread>

namespace platform {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StopSignals::Wait(long lifetimeSeconds) const {
  sigset_t set = StopSet();
  if (lifetimeSeconds > 0) {
    timespec limit{lifetimeSeconds, 0};
    sigtimedwait(&set, nullptr, &limit);
  } else {
    int sig = 0;
    sigwait(&set, &sig);
  }
}

void StopSignals::RunUntilStopped(long lifetimeSeconds, const std::function<void()>& run,
                                  const std::function<void()>& stop) const {
  std::thread watcher([&] {
    Wait(lifetimeSeconds);
    stop();
  });
  run();
  watcher.join();
}

}  // namespace platform
