#include "staging_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

namespace webpull {
namespace {

bool HasProgramSuffix(const std::filesystem::path& target) {
  std::string ext = target.extension().string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".exe";
}

// Permissions for the new file: those of the file it replaces; a new program
// file (".exe", the system's program names) must be executable here.
mode_t CreationMode(const std::filesystem::path& target) {
  return HasProgramSuffix(target) ? 0777 : 0666;  // the umask applies on creation
}

}  // namespace

StagingFile::~StagingFile() { Discard(); }

bool StagingFile::Open() {
  if (fd_ >= 0) return true;
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::string dir = target_.parent_path().string();
  const std::string base = "." + target_.filename().string() + ".";
  for (int tries = 0; tries < 16; ++tries) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%012llx.part",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
    std::filesystem::path candidate =
        (dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir)) / (base + suffix);
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CreationMode(target_));
    if (fd >= 0) {
      fd_ = fd;
      temp_ = std::move(candidate);
      size_ = 0;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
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

bool StagingFile::Truncate() {
  if (fd_ < 0) return false;
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
  size_ = 0;
  return true;
}

bool StagingFile::Commit() {
  if (fd_ < 0) return false;
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return false;  // never replace a folder or a device
    ::fchmod(fd_, old.st_mode & 07777);
  }
  if (::close(fd_) != 0) {
    fd_ = -1;
    return false;
  }
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  temp_.clear();
  return true;
}

void StagingFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  size_ = 0;
}

}  // namespace webpull
