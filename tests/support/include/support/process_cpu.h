// CPU time of the benchmarks' own process, all of its threads together, and
// the wall and CPU time a run of calls costs.
#pragma once
#include <time.h>

#include <chrono>

namespace testsupport {

inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Wall and process CPU seconds of one call.
struct CallCost {
  double wallSeconds = 0;
  double cpuSeconds = 0;
};

// Measures from its construction: what ran since, per call.
class CostMeter {
 public:
  CostMeter() : cpu0_(ProcessCpuSeconds()), start_(std::chrono::steady_clock::now()) {}
  CallCost PerCall(double calls) const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return {wall / calls, (ProcessCpuSeconds() - cpu0_) / calls};
  }

 private:
  double cpu0_;
  std::chrono::steady_clock::time_point start_;
};

// The cost of one call of `call`, over `times` calls.
template <typename Call>
CallCost CostOfCalls(int times, Call&& call) {
  const CostMeter meter;
  for (int i = 0; i < times; ++i) call();
  return meter.PerCall(times);
}

}  // namespace testsupport
