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
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
