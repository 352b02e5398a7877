/*
 * Writes data to a new file that only its owner may read or write, syncs it, and removes it again
 * if a step after creation fails.
 */
#include "platform/secret_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool WriteNewSecretFile(const std::filesystem::path& file, std::string_view data, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " " + file.string() + ": " + std::strerror(errno);
    return false;
  };
  // The mode applies from creation on, and O_EXCL refuses a name already taken, even by a link.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create");
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool complete = done == data.size() && ::fsync(fd) == 0;
  // close may change errno, and the message should name the first failure.
  const int savedErrno = errno;
  if (::close(fd) != 0 || !complete) {
    errno = complete ? errno : savedErrno;
    fail("cannot write");
    ::unlink(file.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
