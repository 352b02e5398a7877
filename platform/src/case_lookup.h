// Case-insensitive lookup of a name in a folder, shared by the path mapping
// and SafeFolder. Finding a name that differs only in case means reading the
// folder; a pass that creates many new files in one folder would read it
// once per file. So the names of a folder, once read, are kept and brought
// up to date from the kernel's change notifications (inotify), which cover
// changes by every process, ours included, as they happen: an answer never
// lags a change that has completed. Where notifications cannot be relied on
// (network and other file systems not known to deliver them) the folder is
// read every time.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Visits the names of an open folder (read through a descriptor of its own,
// so the caller's stays where it is); false when it cannot be read.
template <typename F>
bool ForEachName(int folderFd, F&& visit) {
  const int copy = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return false;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return false;
  }
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    visit(name);
  }
  ::closedir(dir);
  return true;
}

// `name` case-folded (full Unicode folding of UTF-8 text).
std::string FoldCase(std::string_view name);

// The entry of the open folder `folderFd` whose name equals `name` ignoring
// case; when several do (a case-sensitive file system may hold "a" and "A"),
// the first in byte order, so the choice does not depend on the folder's
// order. None when no entry matches or the folder cannot be read.
std::optional<std::string> FindEntryIgnoringCase(int folderFd, std::string_view name);
// The same for a folder given by path ("" is the current folder).
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name);

}  // namespace platform
