#include "staging_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "tag_text.h"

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
  validator_ = ReadTag();
  // What cannot be resumed is worth nothing.
  if (validator_.empty() && size_ > 0) return StartOver("");
  return ::lseek(fd_, 0, SEEK_END) >= 0;
}

std::string StagingFile::ReadTag() const {
  // Never through a link (whoever planted it chose what it says), nor from
  // anything but a plain file (a pipe would never end the read).
  const int fd = ::open(tag_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kMaxTagBytes)) {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  std::string url;
  std::string validator;
  if (!ParseTag(text, url, validator) || url != url_) return {};
  return validator;
}

bool StagingFile::WriteTag() {
  // A new file in place of whatever stands under the name: a link planted
  // there is removed, never written through.
  if (::unlink(tag_.c_str()) != 0 && errno != ENOENT) return false;
  const int fd = ::open(tag_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const std::string text = FormatTag(url_, validator_);
  bool ok = true;
  for (std::size_t put = 0; ok && put < text.size();) {
    const ssize_t n = ::write(fd, text.data() + put, text.size() - put);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) put += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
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

bool StagingFile::Commit(bool sync) {
  if (fd_ < 0) return false;
  struct stat old {};
  struct stat own {};
  bool modeChanged = false;
  if (::lstat(target_.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return false;  // never replace a folder, a link or a device
    if (::fstat(fd_, &own) == 0 && (own.st_mode & 07777) != (old.st_mode & 07777)) {
      modeChanged = ::fchmod(fd_, old.st_mode & 07777) == 0;
    }
  }
  // A changed mode is synced with the data (a data-only sync leaves it
  // behind), so that the renamed file never reaches the disk without it.
  if (sync && (modeChanged ? ::fsync(fd_) : ::fdatasync(fd_)) != 0) return false;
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
