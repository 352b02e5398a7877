// Changes inside one folder tree that never follow a symbolic link: each
// folder below the root is opened component by component without following
// links (names matched ignoring case, as paths.h does), and files are
// renamed, removed and listed relative to the opened folder, so a link
// planted anywhere below the root cannot send a write elsewhere.
#pragma once
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SafeFolder {
 public:
  // Opens the folder `relative` ('\' or '/' separated, UTF-8) under `root`;
  // with `create`, missing folders are made. Fails (with `error` saying why)
  // for a component that is a symbolic link or not a folder, for "." and
  // ".." components, and for an absolute `relative`. The root itself is
  // opened as it is (it may be reached through a link).
  static std::optional<SafeFolder> Open(const std::filesystem::path& root, std::string_view relative, bool create,
                                        std::string* error);
  ~SafeFolder();
  SafeFolder(SafeFolder&& other) noexcept;
  SafeFolder& operator=(SafeFolder&& other) noexcept;
  SafeFolder(const SafeFolder&) = delete;
  SafeFolder& operator=(const SafeFolder&) = delete;

  // The folder's path as opened (root plus the names found on disk).
  const std::filesystem::path& Path() const { return path_; }
  // The entry named `name` ignoring case, or `name` itself when none is.
  std::string EntryName(std::string_view name) const;
  bool IsRegularFile(std::string_view name) const;  // not a link
  bool Exists(std::string_view name) const;         // any entry, links too
  // Renames a regular file of this folder over `to` (an existing folder at
  // `to` is never replaced), durably: the file's data is on disk before the
  // rename, and the rename before this returns. False with `error` on failure.
  bool Rename(std::string_view from, std::string_view to, std::string* error) const;
  // The same rename of a file whose data the caller has already synced,
  // without waiting for the disk: the new name is durable only after Sync.
  // Several renames of a folder then cost one wait.
  bool RenameSynced(std::string_view from, std::string_view to, std::string* error) const;
  // Waits until the folder's entries (renames, removals) are on disk.
  bool Sync(std::string* error) const;
  // Removes a file or link of this folder (never what a link points to).
  // True when nothing of that name is left.
  bool Remove(std::string_view name) const;
  // Gives `file` the permissions of `like` when that exists; otherwise, when
  // `program`, makes it executable by whoever may read it. A changed mode is
  // on disk when this returns, so that a rename that follows (Rename or
  // RenameSynced) never puts the file in place without it.
  void SetModeLike(std::string_view file, std::string_view like, bool program) const;
  // Opens a regular file of this folder for appending, creating it (never
  // through a link); null on failure.
  std::FILE* OpenForAppend(std::string_view name) const;
  // The names of the folder's entries, and of those that are folders (not links).
  std::vector<std::string> Entries() const;
  std::vector<std::string> SubFolders() const;

 private:
  SafeFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  bool CanRename(const std::string& source, const std::string& target, std::string* error) const;
  int fd_ = -1;
  std::filesystem::path path_;
};

// Whether this process may create files in `folder`; `error` says why not.
bool CanWriteFolder(const std::filesystem::path& folder, std::string* error);

}  // namespace platform
