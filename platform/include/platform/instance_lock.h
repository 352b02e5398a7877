// The named single-instance mutex: an flock()ed, owner-only file in
// $XDG_RUNTIME_DIR (else /tmp, with the user id in the name) whose name is
// made from the mutex name's code units.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class InstanceLock {
 public:
  enum class Result { Acquired, AlreadyHeld, Unavailable };
  // Unavailable: the lock file could not be created or locked for another
  // reason; the caller runs without the lock (and says so on standard error).
  static std::unique_ptr<InstanceLock> Create(std::u16string_view name, Result& result);
  ~InstanceLock();  // releases the lock
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  static std::string LockFilePath(std::u16string_view name);

  // Who holds the lock, for a second start to name: the holder writes
  // "process PID, TEXT" into the lock file; the others read it (empty
  // when the file cannot be read).
  void DescribeHolder(std::string_view text);
  static std::string HolderOf(std::u16string_view name);

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
