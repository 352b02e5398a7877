// The GXGame time functions as an idle hall calls them: the clock's
// GetTimeValue(now, login) every frame (two conversions of local date-times,
// `now` a second later every 25 frames) and GetNewSystemTime once a second
// (a conversion and a breakdown). `baseline` runs the same calls through
// plain mktime and localtime, which look at the zone again each time;
// `zone`: 0 TZ unset (the system's zone file), 1 TZ=Europe/Berlin.
//
//   hall_time_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "hall/game_api_time.h"

namespace {

std::int64_t BaselineToTime(const gxtime::DateTime& value) {
  const auto& f = value.fields;
  std::tm local{};
  local.tm_year = int(f[0]) - 1900;
  local.tm_mon = int(f[1]) - 1;
  local.tm_mday = f[3];
  local.tm_hour = f[4];
  local.tm_min = f[5];
  local.tm_sec = f[6];
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  return t == std::time_t(-1) ? 0 : std::int64_t(t);
}

gxtime::DateTime BaselineBreakDown(std::int64_t time) {
  const std::time_t t = std::time_t(time);
  const std::tm local = *std::localtime(&t);
  gxtime::DateTime out;
  out.fields = {std::uint16_t(local.tm_year + 1900), std::uint16_t(local.tm_mon + 1),
                std::uint16_t(local.tm_wday),        std::uint16_t(local.tm_mday),
                std::uint16_t(local.tm_hour),        std::uint16_t(local.tm_min),
                std::uint16_t(local.tm_sec),         0};
  return out;
}

void SetZone(benchmark::State& state) {
  if (state.range(1) == 0)
    ::unsetenv("TZ");
  else
    ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
}

// (baseline, zone): one frame of the clock per iteration.
void BM_ClockFrame(benchmark::State& state) {
  SetZone(state);
  const bool baseline = state.range(0) != 0;
  const gxtime::DateTime login{{2024, 10, 0, 27, 1, 59, 30, 0}};
  gxtime::DateTime now = login;
  std::int64_t sum = 0, frame = 0;
  for (auto _ : state) {
    if (++frame % 25 == 0) {
      const std::int64_t next = (baseline ? BaselineToTime(now) : gxtime::ToTime(now)) + 1;
      now = baseline ? BaselineBreakDown(next) : gxtime::BreakDown(next).value_or(login);
    }
    const std::int64_t a = baseline ? BaselineToTime(now) : gxtime::ToTime(now);
    const std::int64_t b = baseline ? BaselineToTime(login) : gxtime::ToTime(login);
    sum += gxtime::TimeValue(a, b)[5];
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ClockFrame)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"baseline", "zone"})
    ->Unit(benchmark::kNanosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// (baseline, zone): a breakdown of a new instant each time.
void BM_BreakDown(benchmark::State& state) {
  SetZone(state);
  const bool baseline = state.range(0) != 0;
  std::int64_t t = 1729990000, sum = 0;
  for (auto _ : state) {
    ++t;
    sum += baseline ? BaselineBreakDown(t).fields[6] : gxtime::BreakDown(t)->fields[6];
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BreakDown)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"baseline", "zone"})
    ->Unit(benchmark::kNanosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
