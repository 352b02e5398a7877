#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/process.h"
#include "support/temp_folder.h"
#include "support/files.h"
#include "support/scoped_env.h"

namespace {

using Result = platform::InstanceLock::Result;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

// Some of these units are not readable text and would be awkward in a file name, which is why the
// name is written as four hex digits for each unit.
const std::u16string kName = {0x2212, 0xAA33, 0xCCBB, 0xEEDD, 0xD1FF, 0x2A1C, 0x013B};

// A child process that takes the lock `name` (as user `uid`, when not -1)
// and holds it until released; it removes a lock file it made as that user.
class LockInChild {
 public:
  explicit LockInChild(const std::u16string& name, int uid = -1) {
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ != 0) {
      char c = 0;
      acquired_ = pid_ > 0 && ::read(ready_[0], &c, 1) == 1 && c == 'y';
      return;
    }
    char c = 'n';
    if (uid < 0 || (::setgid(gid_t(uid)) == 0 && ::setuid(uid_t(uid)) == 0)) {
      Result r;
      auto lock = platform::InstanceLock::Create(name, r);
      c = r == Result::Acquired ? 'y' : 'n';
      (void)!::write(ready_[1], &c, 1);
      (void)!::read(release_[0], &c, 1);
      lock.reset();
      if (uid >= 0) ::unlink(platform::InstanceLock::LockFilePath(name).c_str());
      ::_exit(0);
    }
    (void)!::write(ready_[1], &c, 1);
    ::_exit(1);
  }
  ~LockInChild() {
    Release();
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]})
      if (fd >= 0) ::close(fd);
  }
  bool Acquired() const { return acquired_; }
  // Lets the lock go and waits for the child to end.
  void Release() {
    if (pid_ <= 0) return;
    (void)!::write(release_[1], "x", 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool acquired_ = false;
};

TEST(InstanceLock, FileNameIsMadeFromTheCodeUnits) {
  TempFolder dir;
  ScopedEnv env("XDG_RUNTIME_DIR", dir.Path().c_str());
  EXPECT_EQ(platform::InstanceLock::LockFilePath(kName),
            dir.Path().string() + "/gx-instance-2212aa33ccbbeeddd1ff2a1c013b");
  ScopedEnv none("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(platform::InstanceLock::LockFilePath(u"A"), "/tmp/gx-instance-" + std::to_string(::geteuid()) + "-0041");
}

// Without XDG_RUNTIME_DIR every user's lock lies in the shared /tmp: a second
// user still gets a lock of their own, and nobody else can open ours.
TEST(InstanceLock, UsersWithoutARuntimeFolderEachHaveTheirOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
  ScopedEnv none("XDG_RUNTIME_DIR", nullptr);
  const std::u16string name = u"test-" + platform::Utf8ToWide(std::to_string(::getpid()));
  LockInChild other(name, 65534);
  EXPECT_TRUE(other.Acquired());

  Result r = Result::AlreadyHeld;
  auto lock = platform::InstanceLock::Create(name, r);
  EXPECT_EQ(r, Result::Acquired);
  const std::string path = platform::InstanceLock::LockFilePath(name);
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  lock.reset();
  ::unlink(path.c_str());
}

// A file under our name that another user made is not taken for our lock.
TEST(InstanceLock, AFileOfAnotherUserIsNotOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TempFolder dir;
  ScopedEnv env("XDG_RUNTIME_DIR", dir.Path().c_str());
  const std::string path = platform::InstanceLock::LockFilePath(kName);
  testsupport::WriteFile(path, "");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  Result r = Result::Acquired;
  EXPECT_EQ(platform::InstanceLock::Create(kName, r), nullptr);
  EXPECT_EQ(r, Result::Unavailable);
}

// A second process holds the lock until told to let go.
TEST(InstanceLock, HeldByAnotherProcessUntilItCloses) {
  TempFolder dir;
  ScopedEnv env("XDG_RUNTIME_DIR", dir.Path().c_str());
  LockInChild holder(kName);
  ASSERT_TRUE(holder.Acquired());

  Result r = Result::Acquired;
  EXPECT_EQ(platform::InstanceLock::Create(kName, r), nullptr);
  EXPECT_EQ(r, Result::AlreadyHeld);
  EXPECT_NE(platform::InstanceLock::Create(u"other name", r), nullptr);  // other names are free
  EXPECT_EQ(r, Result::Acquired);

  holder.Release();
  auto lock = platform::InstanceLock::Create(kName, r);
  EXPECT_NE(lock, nullptr);
  EXPECT_EQ(r, Result::Acquired);
}

TEST(InstanceLock, ClosingReleasesAndStartedProgramsDoNotInherit) {
  TempFolder dir;
  ScopedEnv env("XDG_RUNTIME_DIR", dir.Path().c_str());
  Result r;
  auto lock = platform::InstanceLock::Create(kName, r);
  ASSERT_EQ(r, Result::Acquired);
  EXPECT_EQ(platform::InstanceLock::Create(kName, r), nullptr);  // also within one process
  EXPECT_EQ(r, Result::AlreadyHeld);

  // A program started while we hold the lock must not keep it after we let go.
  testsupport::WriteFile(dir / "sleeper.sh", "#!/bin/sh\nexec sleep 30\n");
  ::chmod((dir / "sleeper.sh").c_str(), 0755);
  int pid = 0;
  ASSERT_GT(platform::ShellStart(dir / "sleeper.sh", u"", {}, &pid), 32);
  lock.reset();
  lock = platform::InstanceLock::Create(kName, r);
  EXPECT_EQ(r, Result::Acquired);
  ::kill(pid, SIGKILL);
  platform::WaitForProcess(pid);
}

TEST(InstanceLock, UnavailableWhenTheFileCannotBeCreated) {
  TempFolder dir;
  testsupport::WriteFile(dir / "file", "");
  for (std::string folder : {(dir / "missing").string(), (dir / "file").string()}) {
    ScopedEnv env("XDG_RUNTIME_DIR", folder.c_str());
    Result r = Result::Acquired;
    EXPECT_EQ(platform::InstanceLock::Create(kName, r), nullptr);
    EXPECT_EQ(r, Result::Unavailable) << folder;
  }
}

}  // namespace
