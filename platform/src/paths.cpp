/*
 * Turns path text with backslashes and loosely matched letter case into paths that fit a
 * case-sensitive file system, and wraps the basic file operations. NativePath and NativePathAnsi
 * convert their text to UTF-8 and pass it to NativePathUtf8, which normalises it and then matches
 * each component against the disk. The operations below take paths as they are and do no such
 * matching, so text from outside has to be converted first. File system errors come back as false.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/codepage.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Unicode case folding, so "É" matches "é" as "A" matches "a". The result is a key for comparing,
// not a name to open.
std::string Fold(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

// lstat does not follow links, so a dangling link still counts as an entry with this name.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case; when several
// do (a case-sensitive file system may hold "a" and "A"), the first in byte
// order, so the choice does not depend on the directory's order.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  const std::string wanted = Fold(name);
  std::optional<std::string> best;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (Fold(candidate) != wanted) continue;
    // With "README" and "Readme" on disk, "readme" yields "README", because "E" sorts before "e".
    if (!best || candidate < *best) best = std::string(candidate);
  }
  ::closedir(dir);
  return best;
}

}  // namespace

// With "data/Maps" on disk, "Data\MAPS\new.txt" becomes "data/Maps/new.txt": the last part has no
// match and keeps its spelling. Empty input gives an empty path, not ".".
fs::path NativePathUtf8(std::string_view windowsPath) {
  if (windowsPath.empty()) return {};
  std::string text(windowsPath);
  std::replace(text.begin(), text.end(), '\\', '/');

  const bool absolute = text.front() == '/';
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t next = text.find('/', pos);
    if (next == std::string::npos) next = text.size();
    std::string part = text.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    // "a/../../b" becomes "../b", while "/../b" becomes "/b" since nothing lies above the root.
    if (part == "..") {
      // Lexical, as the original platform normalises paths.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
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
      // `resolved` is empty or ends in a slash, so plain joining works. The exact spelling wins;
      // the folder is listed only when that is missing.
      std::string candidate = resolved + part;
      if (!Exists(candidate)) {
        if (auto found = FindEntry(resolved, part)) {
          name = *found;
        } else {
          searching = false;
        }
      }
    }
    resolved += name;
    resolved += '/';
  }
  if (!resolved.empty() && resolved != "/") resolved.pop_back();
  // Input such as "a\.." cancels out to nothing and means the current folder.
  if (resolved.empty()) resolved = ".";
  return fs::path(resolved);
}

fs::path NativePath(std::u16string_view windowsPath) { return NativePathUtf8(WideToUtf8(windowsPath)); }

fs::path NativePathAnsi(std::string_view windowsPath) { return NativePathUtf8(AnsiToUtf8(windowsPath)); }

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
  // rename replaces an existing target in one step. Only EXDEV falls through to the copy; if the
  // unlink after it fails, the result is false although both files exist.
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: copy, then remove the source.
  return CopyFileOver(from, to) && ::unlink(from.c_str()) == 0;
}

// IsDirectory follows links, so a link to a folder is refused too; a link to a file is removed
// itself, not its target.
bool DeleteFileAt(const fs::path& p) {
  // Files only, as the platform's delete does; folders are left alone.
  return !p.empty() && !IsDirectory(p) && ::unlink(p.c_str()) == 0;
}

bool CreateFolder(const fs::path& p) {
  if (p.empty()) return false;
  if (::mkdir(p.c_str(), 0777) == 0) return true;
  return IsDirectory(p);
}

bool CreateFolders(const fs::path& p) {
  if (p.empty()) return false;
  std::error_code ec;
  fs::create_directories(p, ec);
  // create_directories returns false for a folder that was already there, so the outcome is judged
  // by what exists now.
  return IsDirectory(p);
}

// The new bytes go to a temporary file beside the target, which then takes its name, so a reader
// finds the old contents or the new, not a mixture. Being in the same folder keeps the rename
// within one file system.
bool ReplaceFileContents(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  fs::path target = path;
  std::error_code ec;
  // Renaming over a link would replace the link itself, so the file it points to becomes the
  // target. A dangling link fails here.
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::canonical(target, ec);
    if (ec) return false;
    target = resolved;
  }
  struct stat st;
  const bool existed = ::stat(target.c_str(), &st) == 0;
  fs::path temp = target;
  // The process id separates processes and the counter separates calls within one; O_EXCL fails
  // rather than reuse a leftover file.
  temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The old mode is set before the rename, so the target does not appear with other permissions in
  // between.
  if (ok && existed) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace platform
