// The files scripts open through GXGame: integer handles (-1 is no file)
// for regular files opened for writing (created or truncated) or for
// reading (existing). Writes go through to the file at once. Every file
// still open is closed with the table. Within the client a file open for
// writing cannot be opened again, and a file open for reading cannot be
// opened for writing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct lua_State;

class CGXScriptFiles {
 public:
  static constexpr std::int64_t kMaxRead = 65535;

  CGXScriptFiles() = default;
  ~CGXScriptFiles();
  CGXScriptFiles(const CGXScriptFiles&) = delete;
  CGXScriptFiles& operator=(const CGXScriptFiles&) = delete;

  // A new handle, or -1 when the file cannot be opened as asked (also when
  // it is open for writing, or open at all and asked for writing).
  int Open(const std::filesystem::path& path, bool write);
  // False for -1 and unknown handles.
  bool Close(int handle);
  // Four bytes, little-endian; the bytes written (0 on failure).
  int WriteInt(int handle, std::int32_t value);
  // The text up to its first zero byte and one zero byte; the bytes written.
  std::int64_t WriteText(int handle, std::string_view text);
  // Four bytes little-endian; a short read gives the bytes read, the rest
  // zero; 0 when nothing could be read.
  std::int32_t ReadInt(int handle);
  // Up to `count` bytes (at most kMaxRead), exactly as read, zero bytes
  // included; empty for a count below 1 or an unknown handle.
  std::string ReadText(int handle, std::int64_t count);

  std::size_t OpenCount() const { return files_.size(); }

 private:
  struct File {
    ~File();
    std::filebuf buffer;
    std::string key;  // the file's place in the client's table of open files
    bool write = false;
  };
  File* Find(int handle);

  std::map<int, std::unique_ptr<File>> files_;
  int next_ = 1;
};

// The file table of a Lua state, made on first use and kept in its
// registry; closing the state closes every file still open.
CGXScriptFiles& ScriptFilesOf(lua_State* L);
