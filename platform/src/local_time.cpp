#include "platform/local_time.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFileCheckEvery = std::chrono::seconds(1);

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The system's zone, which the C library reads when TZ is unset. A zone TZ
// names is read again only when TZ changes: the C library takes an
// unchanged TZ as an unchanged zone.
constexpr const char* kSystemZoneFile = "/etc/localtime";

FileIdentity IdentityOf(const char* path) {
  FileIdentity id;
  struct stat st {};
  if (::stat(path, &st) != 0) return id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modifiedSeconds = st.st_mtim.tv_sec;
  id.modifiedNanoseconds = st.st_mtim.tv_nsec;
  return id;
}

// The zone the C library holds, and the conversions worked out under it:
// a script asks for the same few date-times again and again.
class LocalZone {
 public:
  std::optional<std::int64_t> ToTime(const LocalDateTime& local) {
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh();
    Entry& entry = memo_[Slot(local)];
    if (entry.used && entry.local == local) return entry.time;
    std::tm broken{};
    broken.tm_year = local.year - 1900;
    broken.tm_mon = local.month - 1;
    broken.tm_mday = local.day;
    broken.tm_hour = local.hour;
    broken.tm_min = local.minute;
    broken.tm_sec = local.second;
    broken.tm_isdst = -1;
    const std::time_t t = std::mktime(&broken);
    entry = {true, local, t == std::time_t(-1) ? std::nullopt : std::optional<std::int64_t>(t)};
    return entry.time;
  }

  std::optional<std::tm> BreakDown(std::int64_t time) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Refresh();
    }
    const std::time_t t = std::time_t(time);
    std::tm out{};
    if (std::int64_t(t) != time || !::localtime_r(&t, &out)) return std::nullopt;
    return out;
  }

 private:
  struct Entry {
    bool used = false;
    LocalDateTime local;
    std::optional<std::int64_t> time;
  };
  static constexpr std::size_t kMemoSlots = 64;

  static std::size_t Slot(const LocalDateTime& l) {
    std::uint32_t h = std::uint32_t(l.year);
    for (int v : {l.month, l.day, l.hour, l.minute, l.second}) h = h * 0x9E3779B1u ^ std::uint32_t(v);
    return (h ^ (h >> 16)) % kMemoSlots;
  }

  // Has the C library read the zone again if TZ or the system's zone file
  // changed (localtime_r itself never does), forgetting what the old zone
  // gave.
  void Refresh() {
    const char* tz = std::getenv("TZ");
    const bool tzChanged = !started_ || (tz != nullptr) != tzSet_ || (tz && tz_ != tz);
    if (!tzChanged && tz) return;
    FileIdentity identity;
    if (!tz) {
      const Clock::time_point now = Clock::now();
      if (!tzChanged && now - checked_ < kFileCheckEvery) return;
      checked_ = now;
      identity = IdentityOf(kSystemZoneFile);
      if (!tzChanged && identity == identity_) return;
    }
    ::tzset();
    started_ = true;
    tzSet_ = tz != nullptr;
    tz_ = tz ? tz : "";
    identity_ = identity;
    memo_.fill({});
  }

  std::mutex mutex_;
  bool started_ = false;
  bool tzSet_ = false;
  std::string tz_;
  FileIdentity identity_;
  Clock::time_point checked_;
  std::array<Entry, kMemoSlots> memo_{};
};

LocalZone& Zone() {
  static LocalZone zone;
  return zone;
}

}  // namespace

std::optional<std::int64_t> LocalToTime(const LocalDateTime& local) { return Zone().ToTime(local); }

std::optional<std::tm> LocalBreakDown(std::int64_t time) { return Zone().BreakDown(time); }

}  // namespace platform
