#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

std::string InstanceLock::LockFilePath(std::u16string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path;
  if (runtime && *runtime) {
    path = runtime;
    if (path.back() != '/') path += '/';
    path += "gx-instance-";
  } else {
    // /tmp is shared by every user: each has a name of their own, or the
    // first user's file would keep the others from their lock.
    path = "/tmp/gx-instance-" + std::to_string(::geteuid()) + "-";
  }
  char hex[5];
  for (char16_t unit : name) {
    std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(unit));
    path += hex;
  }
  return path;
}

std::unique_ptr<InstanceLock> InstanceLock::Create(std::u16string_view name, Result& result) {
  const std::string path = LockFilePath(name);
  // O_NOFOLLOW: in a shared /tmp the name must not lead somewhere else.
  // O_CLOEXEC: a program we start must not inherit (and so keep) the lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    result = Result::Unavailable;
    return nullptr;
  }
  // A file of that name that someone else made is not our lock.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    result = Result::Unavailable;
    return nullptr;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    result = errno == EWOULDBLOCK ? Result::AlreadyHeld : Result::Unavailable;
    ::close(fd);
    return nullptr;
  }
  result = Result::Acquired;
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

void InstanceLock::DescribeHolder(std::string_view text) {
  const std::string line = "process " + std::to_string(::getpid()) + ", " + std::string(text) + "\n";
  if (::ftruncate(fd_, 0) != 0) return;
  // Nothing depends on it: a short write only shortens what a second start says.
  [[maybe_unused]] const ssize_t written = ::pwrite(fd_, line.data(), line.size(), 0);
}

std::string InstanceLock::HolderOf(std::u16string_view name) {
  const int fd = ::open(LockFilePath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return {};
  std::string text(buffer, std::size_t(n));
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

// The file stays: removing it would let a third copy lock a new file while a
// second still holds the old one.
InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
