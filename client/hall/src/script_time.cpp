// Date arithmetic over the process's local time.
#include <ctime>

#include "hall/game_api_time.h"

namespace gxtime {

std::int64_t ToTime(const std::optional<DateTime>& value) {
  if (!value || value->Year() < 1900) return 0;
  const auto& f = value->fields;
  std::tm local{};
  local.tm_year = int(f[0]) - 1900;
  local.tm_mon = int(f[1]) - 1;
  local.tm_mday = f[3];
  local.tm_hour = f[4];
  local.tm_min = f[5];
  local.tm_sec = f[6];
  local.tm_isdst = -1;  // the system decides about daylight saving
  const std::time_t t = std::mktime(&local);
  if (t == std::time_t(-1) || t < 0 || std::int64_t(t) > kLatestTime) return 0;
  return std::int64_t(t);
}

std::optional<DateTime> BreakDown(std::int64_t time) {
  if (time < 0 || time > kLatestTime) return std::nullopt;
  const std::time_t t = std::time_t(time);
  // localtime reads the time zone afresh (TZ) on each call; all callers are
  // on the user-interface thread.
  const std::tm* broken = std::localtime(&t);
  if (!broken) return std::nullopt;
  const std::tm local = *broken;
  DateTime out;
  out.fields = {std::uint16_t(local.tm_year + 1900), std::uint16_t(local.tm_mon + 1),
                std::uint16_t(local.tm_wday),        std::uint16_t(local.tm_mday),
                std::uint16_t(local.tm_hour),        std::uint16_t(local.tm_min),
                std::uint16_t(local.tm_sec),         0};
  return out;
}

std::array<std::int64_t, 6> TimeValue(std::int64_t a, std::int64_t b) {
  const std::int64_t d = a - b;
  const std::int64_t days = d / 86400, hours = d / 3600, minutes = d / 60;
  return {d > 0 ? 1 : d < 0 ? 2 : 0, days, hours - 24 * days, minutes - 60 * hours, d - 60 * minutes, d};
}

}  // namespace gxtime
