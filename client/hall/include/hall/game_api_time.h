// Date arithmetic of GXGame on date-time tables: eight values (year, month,
// day of week, day, hour, minute, second, milliseconds), each kept as an
// unsigned 16-bit number. Points in time are seconds since the start of
// 1970 (UTC); conversions go through local time (the TZ of the process),
// letting the system decide about daylight saving.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace gxtime {

struct DateTime {
  std::array<std::uint16_t, 8> fields{};  // year, month, day of week, day, hour, minute, second, ms
  std::uint16_t Year() const { return fields[0]; }
};

// The range the platform's time functions represent: the start of 1970 up
// to the last second of the year 3000 (UTC).
inline constexpr std::int64_t kLatestTime = 32535215999;

// Year, month, day, hour, minute and second as local time. 0 for no table,
// a year below 1900 or a time outside the representable range.
std::int64_t ToTime(const std::optional<DateTime>& value);
// The local breakdown of `time` (milliseconds 0); nothing outside the range.
std::optional<DateTime> BreakDown(std::int64_t time);

// GetTimeValue with d = a - b: {1 when d > 0, 2 when d < 0, else 0;
// d / 86400; d / 3600 - 24 (d / 86400); d / 60 - 60 (d / 3600);
// d - 60 (d / 60); d}, each division truncating toward zero.
std::array<std::int64_t, 6> TimeValue(std::int64_t a, std::int64_t b);

}  // namespace gxtime
