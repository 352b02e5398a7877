// A download synced before it is put in place reaches the disk with the
// mode it is renamed with: the replaced file's, or the one it was made with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "staging_file.h"
#include "support/disk_calls.h"
#include "support/file_holds.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct CommitCase {
  const char* name;
  const char* target;
  std::optional<mode_t> replaced;  // the installed file's mode, when there is one
  mode_t installed;                // under a creation mask of 022
};
void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.name; }

class StagingSyncTest : public testing::TestWithParam<CommitCase> {
 protected:
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }
  mode_t oldMask_ = 0;
  testsupport::TempFolder temp_;
};

TEST_P(StagingSyncTest, ASyncedCommitIsOnDiskWithTheModeItIsRenamedWith) {
  const CommitCase& c = GetParam();
  const fs::path target = temp_.Path() / c.target;
  if (c.replaced) {
    testsupport::WriteFile(target, "old");
    fs::permissions(target, fs::perms(*c.replaced));
  }
  webpull::StagingFile file(target);
  ASSERT_TRUE(file.Open("http://127.0.0.1/f"));
  ASSERT_TRUE(file.Append("new", 3));
  testsupport::DiskCallRecorder recorder;
  ASSERT_TRUE(file.Commit(true));
  EXPECT_TRUE(testsupport::Holds(target, "new"));
  EXPECT_EQ(static_cast<mode_t>(fs::status(target).permissions()), c.installed);
  EXPECT_EQ(testsupport::RenamedWithItsModeOnDisk(recorder.Calls()), "");
}

INSTANTIATE_TEST_SUITE_P(Commits, StagingSyncTest,
                         testing::Values(CommitCase{"replaced_mode", "f.dat", 0640, 0640},
                                         CommitCase{"replaced_program_mode", "g.exe", 0700, 0700},
                                         CommitCase{"same_mode", "f.dat", 0644, 0644},
                                         CommitCase{"new_file", "f.dat", std::nullopt, 0644},
                                         CommitCase{"new_program", "g.exe", std::nullopt, 0755}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
