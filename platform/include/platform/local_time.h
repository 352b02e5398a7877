// Conversions between points in time and the process's local time (the zone
// TZ names, else the system's), with the zone read once and again only when
// it changes. The C library's mktime and localtime look at the zone again on
// every call; here TZ is compared on each call and, while TZ is unset, the
// identity of the system's zone file (device, inode, size, modification
// time) at most once a second: a new TZ is seen at once, a replaced system
// zone within a second.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

// A local date and time; values out of range carry over as mktime does
// (month 13 is January of the next year, second 60 the next minute).
struct LocalDateTime {
  int year = 1970;  // the full year
  int month = 1;    // 1..12
  int day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const LocalDateTime&) const = default;
};

// The point in time mktime gives for `local`, the system deciding about
// daylight saving; nothing where mktime fails.
std::optional<std::int64_t> LocalToTime(const LocalDateTime& local);

// The local breakdown of `time` as localtime gives it; nothing where it fails.
std::optional<std::tm> LocalBreakDown(std::int64_t time);

}  // namespace platform
