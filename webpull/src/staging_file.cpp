#include "staging_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>

namespace webpull {
namespace {

constexpr std::size_t kNameRoom = 255;  // bytes in one file name
constexpr std::size_t kDigestDigits = 16;

bool HasProgramSuffix(const std::filesystem::path& target) {
  std::string ext = target.extension().string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".exe";
}

// Permissions for a new file: a program file (".exe", the system's program
// names) must be executable here; the creation mask applies.
mode_t CreationMode(const std::filesystem::path& target) { return HasProgramSuffix(target) ? 0777 : 0666; }

std::string WorkName(const std::string& name) {
  if (1 + name.size() + 5 <= kNameRoom) return name;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(name.data(), name.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < kDigestDigits / 2 && i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace

StagingFile::StagingFile(std::filesystem::path target) : target_(std::move(target)) {
  const std::string work = WorkName(target_.filename().string());
  part_ = target_.parent_path() / ("." + work + ".part");
  tag_ = target_.parent_path() / ("." + work + ".tag");
}

StagingFile::~StagingFile() { Close(); }

void StagingFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // releases the lock
    fd_ = -1;
  }
}

bool StagingFile::Open(const std::string& url) {
  if (fd_ >= 0) return true;
  const int fd = ::open(part_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, CreationMode(target_));
  if (fd < 0) return false;
  struct stat st {};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  url_ = url;
  size_ = st.st_size;
  validator_.clear();
  std::ifstream tag(tag_, std::ios::binary);
  std::string taggedUrl;
  std::string taggedValidator;
  if (std::getline(tag, taggedUrl) && std::getline(tag, taggedValidator) && taggedUrl == url_) {
    validator_ = taggedValidator;
  }
  // What cannot be resumed is worth nothing.
  if (validator_.empty() && size_ > 0) return StartOver("");
  return ::lseek(fd_, 0, SEEK_END) >= 0;
}

bool StagingFile::WriteTag() {
  std::ofstream tag(tag_, std::ios::binary | std::ios::trunc);
  tag << url_ << '\n' << validator_ << '\n';
  return static_cast<bool>(tag.flush());
}

bool StagingFile::Append(const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd_, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
    size_ += n;
  }
  return true;
}

bool StagingFile::StartOver(const std::string& validator) {
  if (fd_ < 0) return false;
  // Emptied before the new validator is written, so that a part never
  // stands under a validator it was not sent with. An empty file is left
  // alone: truncating one makes ext4 write back all that follows as soon as
  // the file is closed (its guard for files rewritten in place), which costs
  // a whole download's write-back on the worker.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd_, 0) != 0)) return false;
  if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
  size_ = 0;
  validator_ = validator;
  if (validator_.empty()) {
    ::unlink(tag_.c_str());
    return true;
  }
  return WriteTag();
}

bool StagingFile::Commit() {
  if (fd_ < 0) return false;
  struct stat old {};
  if (::lstat(target_.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return false;  // never replace a folder, a link or a device
    ::fchmod(fd_, old.st_mode & 07777);
  }
  if (::rename(part_.c_str(), target_.c_str()) != 0) return false;
  Close();
  ::unlink(tag_.c_str());
  return true;
}

void StagingFile::Discard() {
  if (fd_ >= 0) {
    ::unlink(part_.c_str());
    ::unlink(tag_.c_str());
    Close();
  }
  size_ = 0;
}

}  // namespace webpull
