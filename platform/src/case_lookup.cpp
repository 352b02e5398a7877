#include "case_lookup.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace platform {

std::string FoldCase(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

namespace {

std::optional<std::string> ScanFolder(int folderFd, const std::string& folded) {
  std::optional<std::string> best;
  ForEachName(folderFd, [&](std::string_view candidate) {
    if ((!best || candidate < *best) && FoldCase(candidate) == folded) best = std::string(candidate);
  });
  return best;
}

// Local file systems whose changes, by any process, reach inotify. Network
// file systems (a change made on another machine is never notified) and
// anything unknown are read every time.
bool ChangesAreNotified(int folderFd) {
  struct statfs info;
  if (::fstatfs(folderFd, &info) != 0) return false;
  switch (static_cast<std::uint32_t>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2FC12FC1u:  // zfs
    case 0xCA451A4Eu:  // bcachefs
      return true;
    default:
      return false;
  }
}

// The names of one folder by their folded form, kept current from its
// notifications.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;
  std::uint64_t lastUse = 0;
  std::unordered_map<std::string, std::set<std::string>> byFold;

  void Add(std::string_view name) { byFold[FoldCase(name)].emplace(name); }
  void Remove(std::string_view name) {
    const auto found = byFold.find(FoldCase(name));
    if (found == byFold.end()) return;
    found->second.erase(std::string(name));
    if (found->second.empty()) byFold.erase(found);
  }
  std::optional<std::string> Find(const std::string& folded) const {
    const auto found = byFold.find(folded);
    if (found == byFold.end()) return std::nullopt;
    return *found->second.begin();  // std::set keeps byte order
  }
};

class ListingCache {
 public:
  // The answer for `folded` in the folder, or none (outer) when the folder
  // is not kept and must be read.
  std::optional<std::optional<std::string>> Find(int folderFd, const struct stat& folder, const std::string& folded) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!Ready()) return std::nullopt;
    Drain();
    if (Listing* kept = Kept(folder)) {
      kept->lastUse = ++uses_;
      return kept->Find(folded);
    }
    if (!Keep(folderFd, folder)) return std::nullopt;
    // Changes made while the folder was read: each name ends as its last
    // notification says, whatever the read saw of it.
    Drain();
    if (Listing* kept = Kept(folder)) return kept->Find(folded);
    return std::nullopt;  // dropped at once (notifications were lost): read it
  }

 private:
  static constexpr std::size_t kMaxFolders = 32;
  static constexpr std::uint32_t kChanges =
      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ATTRIB;

  // One notification queue per process: a child forked with our descriptor
  // would share the queue, so it starts a queue of its own.
  bool Ready() {
    if (notify_ >= 0 && owner_ == ::getpid()) return true;
    if (notify_ >= 0) ::close(notify_);
    listings_.clear();
    owner_ = ::getpid();
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return notify_ >= 0;
  }

  Listing* Kept(const struct stat& folder) {
    for (Listing& listing : listings_) {
      if (listing.device == folder.st_dev && listing.inode == folder.st_ino) return &listing;
    }
    return nullptr;
  }

  bool Keep(int folderFd, const struct stat& folder) {
    if (!ChangesAreNotified(folderFd)) return false;
    // Watched through the descriptor, so the watch is on the very folder
    // that is read, whatever its path leads to meanwhile.
    const std::string self = "/proc/self/fd/" + std::to_string(folderFd);
    const int watch = ::inotify_add_watch(notify_, self.c_str(), kChanges | IN_ONLYDIR);
    if (watch < 0) return false;
    Listing listing;
    listing.device = folder.st_dev;
    listing.inode = folder.st_ino;
    listing.watch = watch;
    listing.lastUse = ++uses_;
    if (!ForEachName(folderFd, [&](std::string_view name) { listing.Add(name); })) {
      ::inotify_rm_watch(notify_, watch);
      return false;
    }
    if (listings_.size() >= kMaxFolders) {
      auto oldest = listings_.begin();
      for (auto it = listings_.begin(); it != listings_.end(); ++it) {
        if (it->lastUse < oldest->lastUse) oldest = it;
      }
      ::inotify_rm_watch(notify_, oldest->watch);
      listings_.erase(oldest);
    }
    listings_.push_back(std::move(listing));
    return true;
  }

  void Drain() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(notify_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        struct inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const std::string_view name(buffer + at + sizeof event, ::strnlen(buffer + at + sizeof event, event.len));
        at += static_cast<ssize_t>(sizeof event + event.len);
        Apply(event, name);
      }
    }
  }

  void Apply(const struct inotify_event& event, std::string_view name) {
    if (event.mask & IN_Q_OVERFLOW) {
      // Changes were lost: nothing kept can be trusted.
      for (const Listing& listing : listings_) ::inotify_rm_watch(notify_, listing.watch);
      listings_.clear();
      return;
    }
    auto listing = listings_.begin();
    while (listing != listings_.end() && listing->watch != event.wd) ++listing;
    if (listing == listings_.end()) return;
    if (event.mask & (IN_DELETE_SELF | IN_IGNORED)) {
      listings_.erase(listing);
    } else if ((event.mask & IN_ATTRIB) && name.empty()) {
      // The folder's own permissions changed: whether it can be read is
      // asked of the folder again.
      ::inotify_rm_watch(notify_, listing->watch);
      listings_.erase(listing);
    } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      listing->Add(name);
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      listing->Remove(name);
    }
  }

  std::mutex lock_;
  int notify_ = -1;
  pid_t owner_ = 0;
  std::uint64_t uses_ = 0;
  std::vector<Listing> listings_;
};

ListingCache& Cache() {
  static ListingCache* cache = new ListingCache;  // never destroyed: lookups may run during exit
  return *cache;
}

}  // namespace

std::optional<std::string> FindEntryIgnoringCase(int folderFd, std::string_view name) {
  const std::string folded = FoldCase(name);
  struct stat folder;
  if (::fstat(folderFd, &folder) != 0) return std::nullopt;
  if (auto kept = Cache().Find(folderFd, folder, folded)) return *kept;
  return ScanFolder(folderFd, folded);
}

std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> found = FindEntryIgnoringCase(fd, name);
  ::close(fd);
  return found;
}

}  // namespace platform
