/*
 * Checks a named lock that lets one instance of a program run at a time. The lock is a file in
 * XDG_RUNTIME_DIR, or in /tmp when that is not set, and it lasts as long as the object that Create
 * returns. The tests set the variable to a temporary folder first, so they neither meet locks of
 * real programs nor leave any behind in the shared folder.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"
#include "test_support.h"

namespace {

using Result = platform::InstanceLock::Result;
using gx_test::ScopedEnv;
using gx_test::TempFolder;

// Some of these units are not readable text and would be awkward in a file name, which is why the
// name is written as four hex digits for each unit.
const std::u16string kName = {0x2212, 0xAA33, 0xCCBB, 0xEEDD, 0xD1FF, 0x2A1C, 0x013B};

TEST(InstanceLock, FileNameIsMadeFromTheCodeUnits) {
  TempFolder dir;
  ScopedEnv env("XDG_RUNTIME_DIR", dir.path().c_str());
  EXPECT_EQ(platform::InstanceLock::LockFilePath(kName),
            dir.path().string() + "/gx-instance-2212aa33ccbbeeddd1ff2a1c013b");
  // This second setting hides the first one until the end of the test, when the two are undone in
  // reverse order.
  ScopedEnv none("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(platform::InstanceLock::LockFilePath(u"A"), "/tmp/gx-instance-0041");
}

// A second process holds the lock until told to let go.
TEST(InstanceLock, HeldByAnotherProcessUntilItCloses) {
  TempFolder dir;
  ScopedEnv env("XDG_RUNTIME_DIR", dir.path().c_str());
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Result r;
    auto lock = platform::InstanceLock::Create(kName, r);
    // The child reports its result through the pipe, since a failed expectation in the child would
    // not reach the parent's test run.
    char c = r == Result::Acquired ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    lock.reset();
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has tried to take the lock; without this wait the parent could get
  // there first.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  // Preset to the opposite value, so that AlreadyHeld must come from Create itself.
  Result r = Result::Acquired;
  EXPECT_EQ(platform::InstanceLock::Create(kName, r), nullptr);
  EXPECT_EQ(r, Result::AlreadyHeld);
  EXPECT_NE(platform::InstanceLock::Create(u"other name", r), nullptr);  // other names are free
  EXPECT_EQ(r, Result::Acquired);

  // One byte lets the child go on and release the lock. Waiting for its exit makes sure this has
  // happened before the next try.
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  auto lock = platform::InstanceLock::Create(kName, r);
  EXPECT_NE(lock, nullptr);
  EXPECT_EQ(r, Result::Acquired);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST(InstanceLock, ClosingReleasesAndStartedProgramsDoNotInherit) {
  TempFolder dir;
  ScopedEnv env("XDG_RUNTIME_DIR", dir.path().c_str());
  Result r;
  auto lock = platform::InstanceLock::Create(kName, r);
  ASSERT_EQ(r, Result::Acquired);
  EXPECT_EQ(platform::InstanceLock::Create(kName, r), nullptr);  // also within one process
  EXPECT_EQ(r, Result::AlreadyHeld);

  // A program started while we hold the lock must not keep it after we let go.
  gx_test::WriteFile(dir / "sleeper.sh", "#!/bin/sh\nexec sleep 30\n");
  ::chmod((dir / "sleeper.sh").c_str(), 0755);
  int pid = 0;
  ASSERT_GT(platform::ShellStart(dir / "sleeper.sh", u"", {}, &pid), 32);
  // The sleeper runs for 30 seconds and so is still alive here. If it had inherited the open lock
  // file, the next Create would report AlreadyHeld.
  lock.reset();
  lock = platform::InstanceLock::Create(kName, r);
  EXPECT_EQ(r, Result::Acquired);
  ::kill(pid, SIGKILL);
  platform::WaitForProcess(pid);
}

TEST(InstanceLock, UnavailableWhenTheFileCannotBeCreated) {
  TempFolder dir;
  gx_test::WriteFile(dir / "file", "");
  // Neither a missing folder nor a plain file in place of the folder can hold the lock file. This
  // has to be told apart from a lock held by someone else.
  for (std::string folder : {(dir / "missing").string(), (dir / "file").string()}) {
    ScopedEnv env("XDG_RUNTIME_DIR", folder.c_str());
    Result r = Result::Acquired;
    EXPECT_EQ(platform::InstanceLock::Create(kName, r), nullptr);
    EXPECT_EQ(r, Result::Unavailable) << folder;
  }
}

}  // namespace
