// Reading and replacing the store files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "stores/stores.h"

namespace {

// A store holds a few hundred bytes; a larger file is read only this far
// (the short-file rule covers whatever its counts claim beyond it).
constexpr std::size_t kMaxStoreRead = 1 << 20;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens the file for reading, creating it empty when missing, and reads up
// to `limit` bytes. `length` receives the file's real length.
bool ReadStoreBytes(const std::filesystem::path& file, std::size_t limit, std::vector<std::uint8_t>& bytes,
                    std::uint64_t& length) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  length = std::uint64_t(st.st_size);
  bytes.assign(std::size_t(std::min<std::uint64_t>(length, limit)), 0);
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t r = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += std::size_t(r);
  }
  bytes.resize(got);  // a file that shrank meanwhile is read as far as it goes
  return true;
}

// A store is replaced whole (the old one or the new one, never half).
bool WriteStoreBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  return platform::ReplaceFileContents(file,
                                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

StoreRead ReadConfigStoreFile(const std::filesystem::path& file, ConfigStoreData& out) {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  if (!ReadStoreBytes(file, kMaxStoreRead, bytes, length)) return StoreRead::Unavailable;
  if (length == 0) return StoreRead::Empty;
  if (length % ConfigStoreData::kNameBytes == 6) {
    ::unlink(file.c_str());
    return StoreRead::OldLayoutDeleted;
  }
  ApplyStoresCipher(bytes);
  out = ParseConfigStore(bytes);
  return StoreRead::Read;
}

bool WriteConfigStoreFile(const std::filesystem::path& file, const ConfigStoreData& data) {
  std::vector<std::uint8_t> bytes = BuildConfigStore(data);
  ApplyStoresCipher(bytes);
  return WriteStoreBytes(file, bytes);
}

StoreRead ReadOptionsStoreFile(const std::filesystem::path& file, OptionsData& options) {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  if (!ReadStoreBytes(file, OptionsData::kSize, bytes, length)) return StoreRead::Unavailable;
  if (length == 0) return StoreRead::Empty;
  ApplyStoresCipher(bytes);
  options.bytes.fill(0);
  std::copy(bytes.begin(), bytes.end(), options.bytes.begin());
  if (options.I32(0) < 1) options.SetI32(0, 1024);
  if (options.I32(4) < 1) options.SetI32(4, 724);
  return StoreRead::Read;
}

bool WriteOptionsStoreFile(const std::filesystem::path& file, const OptionsData& options) {
  std::vector<std::uint8_t> bytes(options.bytes.begin(), options.bytes.end());
  ApplyStoresCipher(bytes);
  return WriteStoreBytes(file, bytes);
}

std::filesystem::path ConfigStorePath() { return platform::NativePath(platform::ProgramFolderWide() + u"config.db"); }
std::filesystem::path OptionsStorePath() { return platform::NativePath(platform::ProgramFolderWide() + u"info.db"); }
