// What reaches the disk, and in which order, when a file is put in place:
// this program stands between SafeFolder and the C library's fsync and
// renameat (passing every call on) and records, at each call, the inode
// and the mode it had. A rename is durable with the file's mode only if
// the file's last sync before it saw that mode.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/safe_fs.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

struct DiskCall {
  enum Kind { Sync, Rename } kind;
  ino_t inode;
  mode_t mode;
};

std::mutex gLock;
std::vector<DiskCall> gCalls;
std::atomic<bool> gRecording{false};

void Record(DiskCall::Kind kind, const struct stat& st) {
  if (!gRecording.load() || !S_ISREG(st.st_mode)) return;
  std::lock_guard<std::mutex> guard(gLock);
  gCalls.push_back({kind, st.st_ino, static_cast<mode_t>(st.st_mode & 07777)});
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  struct stat st;
  if (::fstat(fd, &st) == 0) Record(DiskCall::Sync, st);
  return next(fd);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  struct stat st;
  if (::fstatat(fromFolder, from, &st, AT_SYMLINK_NOFOLLOW) == 0) Record(DiskCall::Rename, st);
  return next(fromFolder, from, toFolder, to);
}

namespace {

namespace fs = std::filesystem;

struct ModeCase {
  const char* name;
  mode_t staged;                   // the new file's mode as it came
  std::optional<mode_t> replaced;  // the installed file's, when there is one
  bool program;
  bool synced;  // put in place with RenameSynced (else Rename)
  mode_t installed;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class SafeFolderSyncTest : public testing::TestWithParam<ModeCase> {
 protected:
  void TearDown() override { gRecording = false; }
  testsupport::TempFolder temp_;
};

TEST_P(SafeFolderSyncTest, TheFileIsSyncedWithTheModeItIsRenamedWith) {
  const ModeCase& c = GetParam();
  const fs::path root = temp_.Path();
  testsupport::WriteFile(root / "staged.new", "new");
  fs::permissions(root / "staged.new", fs::perms(c.staged));
  if (c.replaced) {
    testsupport::WriteFile(root / "target", "old");
    fs::permissions(root / "target", fs::perms(*c.replaced));
  }
  std::string error;
  auto folder = platform::SafeFolder::Open(root, "", false, &error);
  ASSERT_TRUE(folder) << error;
  {
    std::lock_guard<std::mutex> guard(gLock);
    gCalls.clear();
  }
  gRecording = true;
  if (c.synced) {
    // The caller's own sync of the data, as a download does it.
    const int fd = ::open((root / "staged.new").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  folder->SetModeLike("staged.new", "target", c.program);
  ASSERT_TRUE(c.synced ? folder->RenameSynced("staged.new", "target", &error)
                       : folder->Rename("staged.new", "target", &error))
      << error;
  gRecording = false;

  EXPECT_EQ(static_cast<mode_t>(fs::status(root / "target").permissions()), c.installed);
  std::lock_guard<std::mutex> guard(gLock);
  std::optional<DiskCall> rename;
  std::optional<DiskCall> lastSync;
  for (const DiskCall& call : gCalls) {
    if (call.kind == DiskCall::Rename) {
      rename = call;
      break;
    }
    lastSync = call;
  }
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->mode, c.installed);
  ASSERT_TRUE(lastSync) << "the file was never synced before its rename";
  EXPECT_EQ(lastSync->inode, rename->inode);
  EXPECT_EQ(lastSync->mode, rename->mode)
      << "synced with mode " << std::oct << lastSync->mode << ", renamed with " << rename->mode;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SafeFolderSyncTest,
    testing::Values(ModeCase{"program_without_a_predecessor", 0644, std::nullopt, true, true, 0755},
                    ModeCase{"mode_of_the_replaced_file", 0644, 0750, false, true, 0750},
                    ModeCase{"program_keeps_the_replaced_mode", 0644, 0700, true, true, 0700},
                    ModeCase{"mode_already_right", 0644, 0644, false, true, 0644},
                    ModeCase{"plain_file_without_a_predecessor", 0640, std::nullopt, false, true, 0640},
                    ModeCase{"durable_rename_program", 0644, std::nullopt, true, false, 0755},
                    ModeCase{"durable_rename_replaced_mode", 0600, 0640, false, false, 0640}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
