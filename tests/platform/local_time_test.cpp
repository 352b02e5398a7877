// Local time with the zone read once: every value is the C library's own
// (mktime, localtime) over zones with and without daylight saving, at and
// around their changes; a new TZ is seen at once, a replaced system zone
// soon after, without anyone calling tzset.
#include "platform/local_time.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;

const char* const kZones[] = {"Europe/Berlin", "America/New_York", "Asia/Shanghai", "Australia/Lord_Howe", "UTC"};

platform::LocalDateTime FieldsOf(const std::tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::optional<std::int64_t> ReferenceToTime(const platform::LocalDateTime& l) {
  std::tm t{};
  t.tm_year = l.year - 1900, t.tm_mon = l.month - 1, t.tm_mday = l.day;
  t.tm_hour = l.hour, t.tm_min = l.minute, t.tm_sec = l.second;
  t.tm_isdst = -1;
  const std::time_t r = std::mktime(&t);
  if (r == std::time_t(-1)) return std::nullopt;
  return std::int64_t(r);
}

std::tm ReferenceBreakDown(std::int64_t time) {
  const std::time_t t = std::time_t(time);
  return *std::localtime(&t);
}

void ExpectSameBreakDown(const std::tm& got, const std::tm& want, std::int64_t time, const char* zone) {
  EXPECT_TRUE(got.tm_year == want.tm_year && got.tm_mon == want.tm_mon && got.tm_mday == want.tm_mday &&
              got.tm_hour == want.tm_hour && got.tm_min == want.tm_min && got.tm_sec == want.tm_sec &&
              got.tm_wday == want.tm_wday && got.tm_yday == want.tm_yday && got.tm_isdst == want.tm_isdst &&
              got.tm_gmtoff == want.tm_gmtoff)
      << zone << " at " << time;
}

// Instants over two years a little under half an hour apart (no two of them
// share a local time in a repeated hour), and one second either side of
// every change of offset among them.
std::vector<std::int64_t> Instants() {
  std::vector<std::int64_t> out;
  const std::int64_t from = 1704067200;  // 2024-01-01 UTC
  for (std::int64_t t = from; t < from + 2 * 366 * 86400; t += 1799) out.push_back(t);
  return out;
}

TEST(LocalTimeTest, BreaksDownAndConvertsBackAsTheCLibraryDoes) {
  const std::vector<std::int64_t> instants = Instants();
  for (const char* zone : kZones) {
    testsupport::ScopedEnv tz("TZ", zone);
    std::vector<std::int64_t> edges;
    for (std::size_t i = 1; i < instants.size(); ++i) {
      if (ReferenceBreakDown(instants[i]).tm_gmtoff == ReferenceBreakDown(instants[i - 1]).tm_gmtoff) continue;
      // Binary search for the first second of the new offset.
      std::int64_t lo = instants[i - 1], hi = instants[i];
      const long before = ReferenceBreakDown(lo).tm_gmtoff;
      while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (ReferenceBreakDown(mid).tm_gmtoff == before ? lo : hi) = mid;
      }
      for (std::int64_t d = -2; d <= 1; ++d) edges.push_back(hi + d);
    }
    // Two changes a year where daylight saving is kept, over two years.
    const bool keepsDaylightSaving = std::string(zone) != "UTC" && std::string(zone) != "Asia/Shanghai";
    EXPECT_EQ(edges.size(), keepsDaylightSaving ? 4u * 4 : 0u) << zone;
    std::vector<std::int64_t> all = instants;
    all.insert(all.end(), edges.begin(), edges.end());
    for (std::int64_t t : all) {
      const std::optional<std::tm> got = platform::LocalBreakDown(t);
      ASSERT_TRUE(got) << zone << " at " << t;
      const std::tm want = ReferenceBreakDown(t);
      ExpectSameBreakDown(*got, want, t, zone);
      const platform::LocalDateTime local = FieldsOf(want);
      const std::optional<std::int64_t> back = platform::LocalToTime(local);
      EXPECT_EQ(back, ReferenceToTime(local)) << zone << " from " << t;
    }
  }
}

TEST(LocalTimeTest, DateTimesInGapsAndOutOfRangeAsMktimeHasThem) {
  const std::vector<platform::LocalDateTime> cases = {
      {2024, 3, 31, 2, 30, 0},    // Berlin's skipped hour
      {2024, 3, 10, 2, 30, 0},    // New York's
      {2024, 10, 6, 2, 15, 0},    // Lord Howe's skipped half hour
      {2024, 10, 27, 2, 30, 0},   // Berlin's repeated hour
      {2024, 11, 3, 1, 30, 0},    // New York's
      {2024, 13, 1, 0, 0, 0},     // month 13: January 2025
      {2024, 3, 0, 12, 0, 0},     // day 0: the last of February
      {2024, 2, 28, 23, 59, 60},  // second 60
      {2024, 3, 30, 25, 0, 0},    // hour 25 onto the day of the change
      {2024, 1, 1, 0, 0, 65535},  // the largest value a script can give
      {1900, 1, 1, 0, 0, 0},     {3000, 12, 31, 23, 59, 59}, {65535, 65535, 65535, 65535, 65535, 65535},
  };
  for (const char* zone : kZones) {
    testsupport::ScopedEnv tz("TZ", zone);
    std::vector<std::optional<std::int64_t>> first;
    for (const platform::LocalDateTime& l : cases) {
      first.push_back(platform::LocalToTime(l));
      EXPECT_EQ(first.back(), ReferenceToTime(l)) << zone << " " << l.year << "-" << l.month << "-" << l.day << " "
                                                  << l.hour << ":" << l.minute << ":" << l.second;
    }
    // Asked again (now from what was worked out): the same answers.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(platform::LocalToTime(cases[i]), first[i]) << zone;
  }
}

TEST(LocalTimeTest, SeesANewTimeZoneAtOnce) {
  const std::int64_t noon = 1719835200;  // 2024-07-01 12:00 UTC
  const platform::LocalDateTime local{2024, 7, 1, 12, 0, 0};
  testsupport::ScopedEnv tz("TZ", "Europe/Berlin");
  ASSERT_TRUE(platform::LocalBreakDown(noon));
  EXPECT_EQ(platform::LocalBreakDown(noon)->tm_hour, 14);
  EXPECT_EQ(platform::LocalToTime(local), noon - 2 * 3600);
  ::setenv("TZ", "Asia/Shanghai", 1);  // no tzset: the next call sees it
  EXPECT_EQ(platform::LocalBreakDown(noon)->tm_hour, 20);
  EXPECT_EQ(platform::LocalToTime(local), noon - 8 * 3600);
  ::unsetenv("TZ");  // the system's zone
  const std::tm system = ReferenceBreakDown(noon);
  EXPECT_EQ(platform::LocalBreakDown(noon)->tm_hour, system.tm_hour);
  EXPECT_EQ(platform::LocalToTime(local), ReferenceToTime(local));
}

// The system's zone replaced while TZ is unset. /etc/localtime is the
// machine's, so the test runs itself again in a mount namespace of its own
// where a copy of a zone is bound over it and then another in its place.
constexpr const char* kNamespaceFolder = "GX_LOCAL_TIME_TEST_FOLDER";

void BindOverSystemZone(const fs::path& file) {
  ::umount2("/etc/localtime", MNT_DETACH);  // the copy bound before, if any
  ASSERT_EQ(::mount(file.c_str(), "/etc/localtime", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
}

TEST(LocalTimeTest, SeesAReplacedSystemZoneWithinASecondOrSo) {
  const fs::path berlin = "/usr/share/zoneinfo/Europe/Berlin", newYork = "/usr/share/zoneinfo/America/New_York";
  ASSERT_TRUE(fs::exists(berlin) && fs::exists(newYork));
  if (const char* folder = std::getenv(kNamespaceFolder)) {
    // Inside the namespace.
    ::unsetenv("TZ");
    BindOverSystemZone(fs::path(folder) / "first");
    const std::int64_t noon = 1719835200;  // 2024-07-01 12:00 UTC
    const platform::LocalDateTime local{2024, 7, 1, 12, 0, 0};
    ASSERT_TRUE(platform::LocalBreakDown(noon));
    EXPECT_EQ(platform::LocalBreakDown(noon)->tm_hour, 14);
    EXPECT_EQ(platform::LocalToTime(local), noon - 2 * 3600);
    BindOverSystemZone(fs::path(folder) / "second");
    EXPECT_TRUE(testsupport::WaitFor([&] { return platform::LocalBreakDown(noon)->tm_hour == 8; }));
    EXPECT_EQ(platform::LocalToTime(local), noon + 4 * 3600);
    EXPECT_EQ(platform::LocalBreakDown(noon)->tm_isdst, 1);
    return;
  }
  if (testsupport::RunTool("/usr/bin/unshare", "--user --map-root-user --mount --propagation private true").status != 0)
    GTEST_SKIP() << "no mount namespace to replace the system's zone in";
  testsupport::TempFolder folder;
  fs::copy_file(berlin, folder / "first");
  fs::copy_file(newYork, folder / "second");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const testsupport::ToolResult run = testsupport::RunTool(
      "/usr/bin/env", std::string(kNamespaceFolder) + "='" + folder.Path().string() +
                          "' /usr/bin/unshare --user --map-root-user --mount --propagation private '" + self +
                          "' --gtest_filter=LocalTimeTest.SeesAReplacedSystemZoneWithinASecondOrSo");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

}  // namespace
