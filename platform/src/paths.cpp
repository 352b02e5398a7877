/*
 * Turns backslash paths into native ones and does the file work on them, reporting failure through
 * return values. Path conversion goes through NativePathUtf8, which tidies the text first and then
 * matches each component against the disk regardless of case. Whole-file replacement goes through
 * WriteBesideAndRename, so a reader of the target sees the old bytes or the new, not a mixture.
 * Work files that a dead process left behind are found by their name pattern and removed by
 * RemoveReplaceLeftovers.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "case_lookup.h"
#include "file_bytes.h"
#include "platform/codepage.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Uses lstat so that a link counts as present even when its target is missing; its name is then
// kept as written.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Empty input gives an empty path, while a path that cancels itself out gives ".". For example,
// `Data\..\Maps\.\a.txt` becomes the parts Maps and a.txt before the disk is looked at.
fs::path NativePathUtf8(std::string_view windowsPath) {
  if (windowsPath.empty()) return {};
  std::string text(windowsPath);
  std::replace(text.begin(), text.end(), '\\', '/');

  const bool absolute = text.front() == '/';
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // `<=` lets the text after a final slash be seen as an empty part, which is skipped; pos then
  // becomes size + 1 and ends the loop.
  while (pos <= text.size()) {
    std::size_t next = text.find('/', pos);
    if (next == std::string::npos) next = text.size();
    std::string part = text.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Lexical, as the original platform normalises paths.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        // A relative path keeps leading ".." parts, so `..\..\b` stays whole. In an absolute path
        // they are dropped at the root: `\a\..\..\b` gives /b.
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(std::move(part));
  }

  // Resolve component by component while the folders exist; once one does
  // not, the rest is kept as written.
  std::string resolved = absolute ? "/" : "";
  bool searching = true;
  for (const std::string& part : parts) {
    std::string name = part;
    if (searching && part != "..") {
      // `resolved` is either empty or ends in '/', so plain joining is enough. The exact spelling
      // is tried first and wins over another entry that differs only in case.
      std::string candidate = resolved + part;
      if (!Exists(candidate)) {
        if (auto found = FindEntryIgnoringCase(resolved, part)) {
          name = *found;
        } else {
          searching = false;
        }
      }
    }
    resolved += name;
    resolved += '/';
  }
  // Drops the slash added after the last component, but leaves the root "/" alone.
  if (!resolved.empty() && resolved != "/") resolved.pop_back();
  if (resolved.empty()) resolved = ".";
  return fs::path(resolved);
}

fs::path NativePath(std::u16string_view windowsPath) { return NativePathUtf8(WideToUtf8(windowsPath)); }

fs::path NativePathAnsi(std::string_view windowsPath) { return NativePathUtf8(AnsiToUtf8(windowsPath)); }

// Follows links, so one whose target is missing counts as absent. The error code overload keeps
// file system errors from throwing.
bool FileExists(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec);
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

bool CopyFileOver(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (from.empty() || to.empty() || !fs::is_regular_file(from, ec)) return false;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool MoveFileOver(const fs::path& from, const fs::path& to) {
  if (from.empty() || to.empty()) return false;
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: copy, then remove the source.
  return CopyFileOver(from, to) && ::unlink(from.c_str()) == 0;
}

bool DeleteFileAt(const fs::path& p) {
  // Files only, as the platform's delete does; folders are left alone.
  return !p.empty() && !IsDirectory(p) && ::unlink(p.c_str()) == 0;
}

bool CreateFolder(const fs::path& p) {
  if (p.empty()) return false;
  if (::mkdir(p.c_str(), 0777) == 0) return true;
  // A folder that is already there counts as success; a file of that name does not.
  return IsDirectory(p);
}

bool CreateFolders(const fs::path& p) {
  if (p.empty()) return false;
  std::error_code ec;
  // The return value is false when the folders already existed, so the state on disk decides
  // instead.
  fs::create_directories(p, ec);
  return IsDirectory(p);
}

namespace {

constexpr std::string_view kWorkInfix = ".tmp";  // NAME.tmp<pid>-<counter>

// Writes `bytes` to a new file beside `target` (with `mode` when given) and
// renames it over `target`; the new file is on disk before its name is.
bool WriteBesideAndRename(const fs::path& target, std::string_view bytes, std::optional<mode_t> mode) {
  static std::atomic<unsigned> counter{0};
  fs::path temp = target;
  // The pid keeps processes apart and the counter keeps calls within one process apart. Staying in
  // the target's folder lets rename work, as it cannot cross file systems.
  temp += std::string(kWorkInfix) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, so `done` moves on by n. Zero counts as failure, or
    // the loop could spin forever.
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // fchmod is not subject to the umask, unlike the mode given to open. The mask strips the file
  // type: 0100644 becomes 0644.
  if (ok && mode) ok = ::fchmod(fd, *mode & 07777) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool ReplaceFileContents(const fs::path& path, std::string_view bytes, LinkPolicy links) {
  fs::path target = path;
  std::error_code ec;
  // rename would replace the link itself, so following means resolving it to its final file first.
  // A link that cannot be resolved fails the call. Without kFollow, the link is replaced by a
  // regular file.
  if (links == LinkPolicy::kFollow && fs::is_symlink(target, ec)) {
    fs::path resolved = fs::canonical(target, ec);
    if (ec) return false;
    target = resolved;
  }
  struct stat st;
  const bool existed = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  return WriteBesideAndRename(target, bytes, existed ? std::optional<mode_t>(st.st_mode) : std::nullopt);
}

// Appends to `bytes` without clearing it, and may leave a partial read there on failure; `mode` is
// set only on success. The type is checked on the open descriptor, so the file checked is the file
// read.
bool ReadRegularFile(const fs::path& path, std::string& bytes, bool followLinks, mode_t* mode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (ok && mode) *mode = st.st_mode;
  return ok;
}

// Unlike CopyFileOver, this refuses a source that is a link, replaces a target link rather than
// writing through it, and gives the target the source's mode.
bool CopyFileReplacing(const fs::path& from, const fs::path& to) {
  if (from.empty() || to.empty()) return false;
  std::string bytes;
  mode_t mode = 0;
  const bool ok = ReadRegularFile(from, bytes, false, &mode);
  struct stat target;
  if (!ok || (::lstat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode))) return false;
  return WriteBesideAndRename(to, bytes, mode);
}

}  // namespace platform

namespace platform {

std::vector<std::string> RemoveReplaceLeftovers(const fs::path& path) {
  std::vector<std::string> removed;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string prefix = path.filename().string() + std::string(kWorkInfix);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return removed;
  const int fd = ::dirfd(dir);
  std::vector<std::string> candidates;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    // <pid>-<counter>, nothing else: a name of any other form is not ours.
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    const auto digits = [](std::string_view t) {
      // At most ten digits, so std::stol cannot overflow a 64-bit long; the pid_t range is checked
      // below.
      return !t.empty() && t.size() <= 10 && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) continue;
    const long pid = std::stol(std::string(rest.substr(0, dash)));
    // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does, under
    // another user. Files of a live process, this one included, may still be in use and are kept.
    if (pid == ::getpid() ||
        (pid > 0 && pid <= INT32_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)))
      continue;
    candidates.emplace_back(name);
  }
  // Removal waits until the scan is over, so the folder does not change under readdir.
  for (const std::string& name : candidates) {
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
        ::unlinkat(fd, name.c_str(), 0) == 0) {
      removed.push_back(name);
    }
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
