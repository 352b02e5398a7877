/*
 * Reads and writes RELEASE, a short text of KEY=VALUE lines with a serial and an optional expiry,
 * and decides whether a release may be taken. Times are whole seconds since 1970 in UTC;
 * ParseUtcTime and FormatUtcTime convert them with calendar arithmetic of their own, so neither
 * time zone nor locale plays a part. RefuseRelease weighs a parsed release against the last
 * accepted serial and the clock, and returns a reason to refuse or nothing.
 */
#include "update/release_file.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace update {
namespace {

constexpr std::uint64_t kSerialLimit = 1000000000000000000ull;  // 10^18
constexpr std::size_t kMaxReleaseBytes = 4096;

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> ParseSerial(std::string_view text) {
  // With 18 digits at most, the conversion cannot overflow and the value stays below kSerialLimit.
  // "0" is a serial, "07" is not.
  if (!AllDigits(text) || text.size() > 18 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value >= kSerialLimit) return std::nullopt;
  return value;
}

// Expects digits only, which ParseUtcTime has checked with AllDigits; at most four of them arrive
// here, so an int is enough.
int Number(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before.
  year -= month <= 2;
  const int era = year / 400;
  const int yearOfEra = year - era * 400;
  // Months count from March as 0, and (153 * m + 2) / 5 is the number of days before month m: 31
  // for April (m = 1), 61 for May (m = 2).
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 itself the year is 1969, the era 4 and the day of the era 135080: 584388 +
  // 135080 - 719468 = 0.
  return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// Takes this one form only, with no fraction, offset or leap second. Years before 1970 are
// refused, so a result is never negative.
std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
  // 0123456789012345678 9
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z') {
    return std::nullopt;
  }
  for (std::size_t at : {0, 5, 8, 11, 14, 17}) {
    const std::size_t length = at == 0 ? 4 : 2;
    // Must come before Number, which would turn a sign or a blank into a wrong value without
    // notice.
    if (!AllDigits(text.substr(at, length))) return std::nullopt;
  }
  const int year = Number(text.substr(0, 4)), month = Number(text.substr(5, 2)), day = Number(text.substr(8, 2));
  const int hour = Number(text.substr(11, 2)), minute = Number(text.substr(14, 2)), second = Number(text.substr(17, 2));
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12 || day < 1) return std::nullopt;
  // The month has been checked by now, so the index is in range. February 2024 gets 28 + 1 days.
  if (day > kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return DaysFromCivil(year, month, day) * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
}

std::string FormatUtcTime(std::int64_t seconds) {
  // ParseUtcTime knows no time before 1970, so such a time is written as the first second of that
  // year.
  if (seconds < 0) seconds = 0;
  std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  // The inverse of DaysFromCivil.
  days += 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365: one for each 1460 days, given back once a
  // century, with the era's last day corrected on its own. Day 135080 gives (135080 - 92 + 3 - 0)
  // / 365 = 369, the year 1969 counted from March.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t year = yearOfEra + era * 400;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Turns the month formula of DaysFromCivil round. Day 306 of the year gives month 10 counted
  // from March, which is January, and day 306 - 306 + 1 = 1.
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  year += month <= 2;
  // A fifth digit would break the fixed width, so later times are written as the last one that
  // ParseUtcTime can read.
  if (year > 9999) return "9999-12-31T23:59:59Z";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return text;
}

std::optional<ReleaseInfo> ReleaseInfo::Parse(std::string_view text, std::string* error) {
  if (text.size() > kMaxReleaseBytes) {
    Fail(error, "RELEASE is larger than " + std::to_string(kMaxReleaseBytes) + " bytes");
    return std::nullopt;
  }
  ReleaseInfo info;
  bool haveSerial = false, haveExpires = false;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::string where = "RELEASE line " + std::to_string(number) + ": ";
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      Fail(error, where + "no line feed at its end");
      return std::nullopt;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // The first equals sign divides the line, so a value may hold more of them. An empty line has
    // none and is refused.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      Fail(error, where + "not KEY=VALUE");
      return std::nullopt;
    }
    const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "serial") {
      const std::optional<std::uint64_t> serial = ParseSerial(value);
      // A repeated key is an error, so it never matters which of two lines would win.
      if (haveSerial || !serial) {
        Fail(error, where + (haveSerial ? "a second serial" : "the serial must be a decimal from 0 to 10^18 - 1"));
        return std::nullopt;
      }
      haveSerial = true;
      info.serial = *serial;
    } else if (key == "expires") {
      const std::optional<std::int64_t> expires = ParseUtcTime(value);
      if (haveExpires || !expires) {
        Fail(error, where + (haveExpires ? "a second expiry" : "the expiry must be YYYY-MM-DDTHH:MM:SSZ"));
        return std::nullopt;
      }
      haveExpires = true;
      info.expires = *expires;
    } else {
      // Unknown keys are passed over, so RELEASE may carry further lines, but control characters
      // such as a tab or carriage return are refused even there.
      for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20) {
          Fail(error, where + "a control character");
          return std::nullopt;
        }
      }
    }
  }
  if (!haveSerial) {
    Fail(error, "RELEASE has no serial");
    return std::nullopt;
  }
  return info;
}

std::string ReleaseInfo::Format() const {
  std::string text = "serial=" + std::to_string(serial) + "\n";
  if (expires) text += "expires=" + FormatUtcTime(*expires) + "\n";
  return text;
}

std::optional<std::string> RefuseRelease(const std::optional<ReleaseInfo>& release,
                                         std::optional<std::uint64_t> lastAccepted, std::int64_t now) {
  if (!release) {
    // A release without RELEASE passes only as long as no serial has been accepted.
    if (!lastAccepted) return std::nullopt;
    return "the release has no RELEASE, but release " + std::to_string(*lastAccepted) +
           " was accepted before: an older release replayed";
  }
  // An equal serial passes, so the accepted release can be applied again: after 7, release 6 is
  // refused while 7 and 8 go on.
  if (lastAccepted && release->serial < *lastAccepted) {
    return "release " + std::to_string(release->serial) + " is older than release " + std::to_string(*lastAccepted) +
           " accepted before: an older release replayed";
  }
  // The moment of expiry already counts as expired; a release without an expiry skips this check.
  if (release->expires && now >= *release->expires) {
    return "release " + std::to_string(release->serial) + " expired at " + FormatUtcTime(*release->expires) +
           " (the clock says " + FormatUtcTime(now) + ")";
  }
  return std::nullopt;
}

}  // namespace update
