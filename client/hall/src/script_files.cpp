// Files opened by scripts, as integer handles over file buffers.
#include <algorithm>
#include <mutex>
#include <system_error>

#include "hall/game_api_files.h"

namespace {

namespace fs = std::filesystem;

// Only regular files, as the platform's file functions open them: a folder
// fails, and a pipe would block the user-interface thread on opening.
bool OpenableAsFile(const fs::path& path, bool write) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (write && status.type() == fs::file_type::not_found) return true;
  return status.type() == fs::file_type::regular;
}

// Files open through any file table of the client, by their full path
// with links resolved: a file open for writing is held by its one writer,
// a file open for reading by any number of readers, as files opened "not
// shared" and "shared with readers" are held by the platform.
class OpenFileRegistry {
 public:
  static OpenFileRegistry& Instance() {
    static OpenFileRegistry registry;
    return registry;
  }
  bool Acquire(const std::string& key, bool write) {
    std::lock_guard lock(mutex_);
    auto it = users_.find(key);
    if (it != users_.end() && (write || it->second < 0)) return false;
    if (write)
      users_[key] = -1;
    else
      ++users_[key];
    return true;
  }
  void Release(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = users_.find(key);
    if (it == users_.end()) return;
    if (it->second > 1)
      --it->second;
    else
      users_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> users_;  // readers, or -1 for the writer
};

std::string RegistryKey(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? std::string() : full.string();
}

}  // namespace

CGXScriptFiles::File::~File() {
  buffer.close();
  if (!key.empty()) OpenFileRegistry::Instance().Release(key);
}

CGXScriptFiles::~CGXScriptFiles() = default;

CGXScriptFiles::File* CGXScriptFiles::Find(int handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : it->second.get();
}

int CGXScriptFiles::Open(const fs::path& path, bool write) {
  if (path.empty() || next_ < 1 || !OpenableAsFile(path, write)) return -1;
  // Held before it is opened, so a refused writer truncates nothing.
  std::string key = RegistryKey(path);
  if (key.empty() || !OpenFileRegistry::Instance().Acquire(key, write)) return -1;
  auto file = std::make_unique<File>();
  file->key = std::move(key);
  file->write = write;
  const auto mode = write ? std::ios::out | std::ios::trunc | std::ios::binary : std::ios::in | std::ios::binary;
  if (!file->buffer.open(path, mode)) return -1;
  const int handle = next_++;  // never reused, so a stale handle names no file
  files_[handle] = std::move(file);
  return handle;
}

bool CGXScriptFiles::Close(int handle) { return files_.erase(handle) > 0; }

int CGXScriptFiles::WriteInt(int handle, std::int32_t value) {
  File* file = Find(handle);
  if (!file || !file->write) return 0;
  const std::uint32_t v = std::uint32_t(value);
  const char bytes[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
  std::streamsize n = file->buffer.sputn(bytes, sizeof bytes);
  // Written through at once, as the platform's file writes are.
  return file->buffer.pubsync() == 0 ? int(n) : 0;
}

std::int64_t CGXScriptFiles::WriteText(int handle, std::string_view text) {
  File* file = Find(handle);
  if (!file || !file->write) return 0;
  text = text.substr(0, text.find('\0'));
  std::streamsize n = file->buffer.sputn(text.data(), std::streamsize(text.size()));
  if (n == std::streamsize(text.size())) n += file->buffer.sputn("", 1);
  return file->buffer.pubsync() == 0 ? std::int64_t(n) : 0;
}

std::int32_t CGXScriptFiles::ReadInt(int handle) {
  File* file = Find(handle);
  if (!file || file->write) return 0;
  unsigned char bytes[4] = {0, 0, 0, 0};
  file->buffer.sgetn(reinterpret_cast<char*>(bytes), sizeof bytes);
  return std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                      std::uint32_t(bytes[3]) << 24);
}

std::string CGXScriptFiles::ReadText(int handle, std::int64_t count) {
  File* file = Find(handle);
  if (!file || file->write || count < 1) return {};
  std::string out(std::size_t(std::min(count, kMaxRead)), '\0');
  std::streamsize n = file->buffer.sgetn(out.data(), std::streamsize(out.size()));
  out.resize(std::size_t(std::max<std::streamsize>(n, 0)));
  return out;
}
