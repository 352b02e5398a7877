// CPU time of the benchmarks' own process, all of its threads together.
#pragma once
#include <time.h>

namespace testsupport {

inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace testsupport
