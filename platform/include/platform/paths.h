// Path mapping. The system writes paths Windows-style (backslashes, drive-less,
// case-insensitive). Every file-system access of the client and the updater
// turns such a path into a native one here: '\' becomes '/', and each
// component is matched case-insensitively against the entries that exist,
// so "Update.exe" finds "update.exe". Components that match nothing are kept
// as written (a new file is created under the name the caller gave).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Wide (UTF-16) and narrow (ANSI code page) forms of the same mapping.
std::filesystem::path NativePath(std::u16string_view windowsPath);
std::filesystem::path NativePathAnsi(std::string_view windowsPath);
// Already UTF-8 (tools, tests).
std::filesystem::path NativePathUtf8(std::string_view windowsPath);

// Thin wrappers with the platform's results (false on any failure, never throw).
bool FileExists(const std::filesystem::path& p);  // file or folder
bool IsDirectory(const std::filesystem::path& p);
bool CopyFileOver(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies a regular file (not a link) to a new file beside `to`, with the
// source's permissions, and renames that over `to`: a program that runs
// from `to` can be replaced, a stop half-way leaves the old `to` whole, and
// a link at `to` is replaced itself rather than written through.
bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to);
bool DeleteFileAt(const std::filesystem::path& p);
// Creates one folder; true when it exists afterwards.
bool CreateFolder(const std::filesystem::path& p);
// Creates the folder and all missing parents.
bool CreateFolders(const std::filesystem::path& p);
// Writes the bytes to a new file beside `path` and renames it over `path`
// (keeping the permissions of the file it replaces), so a reader sees the
// old file or the new one, never half of one, and a failed write (a full
// disk) leaves no file behind. False on any failure.
// With kFollow a link at `path` has its target replaced (a user may keep a
// file elsewhere); with kReplaceLink the link itself is replaced by the new
// file, so that a link planted in a folder cannot send the write elsewhere.
enum class LinkPolicy { kFollow, kReplaceLink };
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                         LinkPolicy links = LinkPolicy::kFollow);
// Removes the work files of ReplaceFileContents for `path` that a process
// which has ended left behind (it was killed between writing and renaming);
// those of running processes stay. Links are never followed. The names
// removed, for a log.
std::vector<std::string> RemoveReplaceLeftovers(const std::filesystem::path& path);

}  // namespace platform
