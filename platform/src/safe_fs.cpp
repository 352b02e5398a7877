#include "platform/safe_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "case_lookup.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string Why(int error) { return std::strerror(error); }

// The exact name when it exists (one look, no listing), else the entry that
// matches it ignoring case, else the name as given.
std::string MatchEntry(int fd, std::string_view name) {
  struct stat st;
  std::string exact(name);
  if (::fstatat(fd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  return FindEntryIgnoringCase(fd, name).value_or(exact);
}

}  // namespace

std::optional<SafeFolder> SafeFolder::Open(const fs::path& root, std::string_view relative, bool create,
                                           std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<SafeFolder> {
    if (error) *error = why;
    return std::nullopt;
  };
  // The loop below skips empty parts, so without this test "/etc" would quietly mean "etc" under
  // the root.
  if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) return fail("absolute path");
  // The root may itself be reached through a link; only the parts below it are checked.
  int fd = ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(root.string() + ": " + Why(errno));
  // From here `folder` owns the descriptor, so every early return closes it.
  SafeFolder folder(fd, root);
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return fail("\"" + std::string(part) + "\" in a path");
    const std::string name = MatchEntry(folder.fd_, part);
    const fs::path shown = folder.path_ / name;
    struct stat st;
    if (::fstatat(folder.fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !create) return fail(shown.string() + ": " + Why(errno));
      // EEXIST means another process made the entry since the check above; the openat below
      // decides whether it is usable.
      if (::mkdirat(folder.fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return fail(shown.string() + ": " + Why(errno));
      }
    } else if (S_ISLNK(st.st_mode)) {
      return fail(shown.string() + " is a symbolic link");
    } else if (!S_ISDIR(st.st_mode)) {
      return fail(shown.string() + " is not a folder");
    }
    // The entry can change after fstatat looked at it, so O_NOFOLLOW and O_DIRECTORY enforce the
    // same rule at the moment of opening.
    const int next = ::openat(folder.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      return fail(shown.string() + (errno == ELOOP || errno == ENOTDIR ? " is a symbolic link" : ": " + Why(errno)));
    }
    ::close(folder.fd_);
    folder.fd_ = next;
    folder.path_ = shown;
  }
  return folder;
}

SafeFolder::~SafeFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, which the destructor skips, so the descriptor is closed once.
SafeFolder::SafeFolder(SafeFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

SafeFolder& SafeFolder::operator=(SafeFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

std::string SafeFolder::EntryName(std::string_view name) const { return MatchEntry(fd_, name); }

bool SafeFolder::IsRegularFile(std::string_view name) const {
  struct stat st;
  return ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool SafeFolder::Exists(std::string_view name) const {
  struct stat st;
  return ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A regular file over anything but a folder.
bool SafeFolder::CanRename(const std::string& source, const std::string& target, std::string* error) const {
  if (!IsRegularFile(source)) {
    if (error) *error = (path_ / source).string() + " is not a file";
    return false;
  }
  struct stat st;
  if (::fstatat(fd_, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    if (error) *error = (path_ / target).string() + " is a folder";
    return false;
  }
  return true;
}

bool SafeFolder::Rename(std::string_view from, std::string_view to, std::string* error) const {
  const std::string source(from);
  const std::string target(to);
  if (!CanRename(source, target, error)) return false;
  // The file's bytes reach the disk before the name does, and the rename
  // before this returns: after a power cut the target holds the old file or
  // the whole new one.
  const int fileFd = ::openat(fd_, source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const bool synced = fileFd >= 0 && ::fsync(fileFd) == 0;
  const int syncError = errno;
  if (fileFd >= 0) ::close(fileFd);
  if (!synced) {
    if (error) *error = (path_ / source).string() + ": " + Why(syncError);
    return false;
  }
  if (::renameat(fd_, source.c_str(), fd_, target.c_str()) != 0) {
    if (error) *error = (path_ / target).string() + ": " + Why(errno);
    return false;
  }
  ::fsync(fd_);
  return true;
}

bool SafeFolder::RenameSynced(std::string_view from, std::string_view to, std::string* error) const {
  const std::string source(from);
  const std::string target(to);
  if (!CanRename(source, target, error)) return false;
  if (::renameat(fd_, source.c_str(), fd_, target.c_str()) != 0) {
    if (error) *error = (path_ / target).string() + ": " + Why(errno);
    return false;
  }
  return true;
}

bool SafeFolder::Sync(std::string* error) const {
  if (::fsync(fd_) == 0) return true;
  if (error) *error = path_.string() + ": " + Why(errno);
  return false;
}

bool SafeFolder::Remove(std::string_view name) const {
  const std::string entry(name);
  if (::unlinkat(fd_, entry.c_str(), 0) == 0) return true;
  // An entry that is already gone counts as removed. With flags 0 a folder is not removed and
  // gives false.
  return errno == ENOENT;
}

void SafeFolder::SetModeLike(std::string_view file, std::string_view like, bool program) const {
  const std::string target(file);
  const int fileFd = ::openat(fd_, target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fileFd < 0) return;
  struct stat own;
  struct stat st;
  if (::fstat(fileFd, &own) == 0) {
    const mode_t mode = own.st_mode & 07777;
    mode_t wanted = mode;
    if (::fstatat(fd_, std::string(like).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      wanted = st.st_mode & 07777;
    } else if (program) {
      // Executable by whoever may read it (the creation mask is already applied).
      wanted = mode | ((mode & 0444) >> 2);
    }
    // Synced at once: the caller synced the data before, and a rename that
    // reaches the disk must not find the file without its mode (a program
    // that lost its exec bit to a power cut would not start).
    if (wanted != mode && ::fchmod(fileFd, wanted) == 0) ::fsync(fileFd);
  }
  ::close(fileFd);
}

std::FILE* SafeFolder::OpenForAppend(std::string_view name) const {
  const int fd = ::openat(fd_, std::string(name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  // Checked on the descriptor, so the answer concerns the very file that was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "a");
  // fdopen takes over the descriptor only when it succeeds.
  if (!file) ::close(fd);
  return file;
}

std::vector<std::string> SafeFolder::Entries() const {
  std::vector<std::string> names;
  ForEachName(fd_, [&](std::string_view name) { names.emplace_back(name); });
  return names;
}

std::vector<std::string> SafeFolder::SubFolders() const {
  std::vector<std::string> names;
  ForEachName(fd_, [&](std::string_view name) {
    struct stat st;
    if (::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      names.emplace_back(name);
    }
  });
  return names;
}

bool CanWriteFolder(const fs::path& folder, std::string* error) {
  // Creating an entry needs both write and search permission on the folder. This only asks and
  // creates nothing.
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0) return true;
  if (error) *error = Why(errno);
  return false;
}

}  // namespace platform
