// What reaches the disk before a file is put in place: the file's mode must
// have been synced by the time its rename is, or a power cut can leave the
// new file without it (a program without its exec bit).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/safe_fs.h"
#include "support/disk_calls.h"
#include "support/files.h"
#include "support/temp_folder.h"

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
  testsupport::DiskCallRecorder recorder;
  if (c.synced) {
    // The caller's own sync of the data, as a download does it.
    const int fd = ::open((root / "staged.new").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fdatasync(fd), 0);
    ::close(fd);
  }
  folder->SetModeLike("staged.new", "target", c.program);
  ASSERT_TRUE(c.synced ? folder->RenameSynced("staged.new", "target", &error)
                       : folder->Rename("staged.new", "target", &error))
      << error;
  EXPECT_EQ(static_cast<mode_t>(fs::status(root / "target").permissions()), c.installed);
  EXPECT_EQ(testsupport::RenamedWithItsModeOnDisk(recorder.Calls()), "");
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
