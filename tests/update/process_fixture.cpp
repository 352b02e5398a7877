#include "process_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "update/install_dir.h"

extern char** environ;

namespace updatetest {

using namespace std::chrono_literals;

void ProcessFixture::SetUp() {
  InstallFixture::SetUp();
  // Programs the updater starts outlive it; as their subreaper this test
  // can wait for each of them and, should one hang, end it.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // Copies, so that a test can remove or replace them without touching the build's own files.
  fs::copy_file(UPDATE_PROGRAM, Install("Update.exe"));
  fs::copy_file(WEBPULL_LIBRARY, Install("Webpull.dll"));
}

void ProcessFixture::TearDown() {
  if (group_ > 0 && !WaitForGroup(1s)) ::kill(-group_, SIGKILL);
  // Reaps what the SIGKILL ended; returns at once if the group is already gone.
  WaitForGroup(10s);
  InstallFixture::TearDown();
}

pid_t ProcessFixture::StartUpdater(const std::string& argument, const std::string& program, const std::string& errFile,
                                   int asUser, long fileSizeLimit) {
  const std::string path = Install(program).string();
  const std::string errPath = (base_ / errFile).string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  // An empty argument is left out altogether, so the program sees argc 1 rather than an empty
  // string.
  if (!argument.empty()) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (asUser >= 0 || fileSizeLimit >= 0) {
    // Another user or a limit: posix_spawn cannot set them, a child of our own can.
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // The error file was opened before the fork, thus with this process's rights, whatever user
    // the child becomes.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::dup2(errFd, 2);
      if (fileSizeLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      }
      // Groups change before the user: after setuid to an ordinary user, setgroups and setgid
      // would be refused.
      const gid_t group = static_cast<gid_t>(asUser);
      if (asUser >= 0 &&
          (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(static_cast<uid_t>(asUser)) != 0)) {
        ::_exit(126);
      }
      if (::chdir(install_.c_str()) != 0) ::_exit(126);
      ::execve(path.c_str(), argv.data(), environ);
      ::_exit(127);
    }
    ::close(errFd);
    if (pid < 0) ADD_FAILURE() << "cannot start " << path;
    // Parent and child both call setpgid, so the group exists whichever of them runs first.
    group_ = pid;
    ::setpgid(pid, pid);
    return pid;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, install_.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 means the child's own pid, so pid also serves as the group id.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << path << ": " << rc;
    return -1;
  }
  group_ = pid;
  return pid;
}

int ProcessFixture::WaitForUpdater(pid_t pid, const std::string& what) {
  if (pid <= 0) return -1;
  int status = 0;
  const bool ended = PumpUntil(
      [&] {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        return done == pid || (done < 0 && errno != EINTR);
      },
      120s);
  if (!ended) {
    ADD_FAILURE() << what << " did not end";
    ::kill(-group_, SIGKILL);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ProcessFixture::KillUpdater() {
  if (group_ <= 0) return;
  ::kill(-group_, SIGKILL);
  EXPECT_TRUE(WaitForGroup(30s));
}

bool ProcessFixture::WaitForGroup(std::chrono::milliseconds limit) {
  if (group_ <= 0) return true;
  return PumpUntil(
      [&] {
        int status = 0;
        while (::waitpid(-group_, &status, WNOHANG) > 0) {
        }
        return ::kill(-group_, 0) != 0 && errno == ESRCH;
      },
      limit);
}

std::vector<std::string> ProcessFixture::EntriesNamed(const std::string& name) const {
  std::vector<std::string> found;
  // Listing the folder yields the spelling on disk: asking for "update.exe" can return
  // "Update.exe".
  for (const auto& entry : fs::directory_iterator(install_)) {
    const std::string n = entry.path().filename().string();
    if (update::EqualsNoCase(n, name)) found.push_back(n);
  }
  return found;
}

}  // namespace updatetest
