// Date arithmetic over the process's local time.
#include "hall/game_api_time.h"

#include "platform/local_time.h"

namespace gxtime {

// Zero stands for every failure, so callers cannot tell it from the epoch itself.
std::int64_t ToTime(const std::optional<DateTime>& value) {
  if (!value || value->Year() < 1900) return 0;
  const auto& f = value->fields;
  // Skips f[2], the weekday, which the date already determines, and f[7], which is below a second.
  const std::optional<std::int64_t> t = platform::LocalToTime({f[0], f[1], f[3], f[4], f[5], f[6]});
  if (!t || *t < 0 || *t > kLatestTime) return 0;
  return *t;
}

std::optional<DateTime> BreakDown(std::int64_t time) {
  if (time < 0 || time > kLatestTime) return std::nullopt;
  const std::optional<std::tm> local = platform::LocalBreakDown(time);
  if (!local) return std::nullopt;
  DateTime out;
  // tm counts years from 1900 and months from 0, hence the offsets; ToTime relies on this field
  // order.
  out.fields = {std::uint16_t(local->tm_year + 1900), std::uint16_t(local->tm_mon + 1),
                std::uint16_t(local->tm_wday),        std::uint16_t(local->tm_mday),
                std::uint16_t(local->tm_hour),        std::uint16_t(local->tm_min),
                std::uint16_t(local->tm_sec),         0};
  return out;
}

// First element: 1 when a is later, 2 when earlier, 0 when equal. A difference of 93784 gives {1,
// 1, 2, 3, 4, 93784}.
std::array<std::int64_t, 6> TimeValue(std::int64_t a, std::int64_t b) {
  const std::int64_t d = a - b;
  // Whole totals, not remainders; division truncates toward zero, so a difference of -90 yields
  // minutes -1 and seconds -30.
  const std::int64_t days = d / 86400, hours = d / 3600, minutes = d / 60;
  return {d > 0 ? 1 : d < 0 ? 2 : 0, days, hours - 24 * days, minutes - 60 * hours, d - 60 * minutes, d};
}

}  // namespace gxtime
