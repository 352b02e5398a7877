// Case-insensitive lookups in a folder that changes between them: whatever
// the lookups keep of a folder, an answer must follow every change that has
// completed, made by another process or by this one, at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/paths.h"
#include "platform/safe_fs.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Runs shell commands in `folder` as another process.
void InOtherProcess(const fs::path& folder, const std::string& commands) {
  const auto result = testsupport::RunTool("/bin/sh", "-c 'cd \"" + folder.string() + "\" && " + commands + "'");
  ASSERT_EQ(result.status, 0) << commands << ": " << result.out;
}

// The folder "Dir" with some other files, looked up as "dir\Name.DAT".
class CaseLookup : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 50; ++i) WriteFile(root_ / ("Dir/file" + std::to_string(i) + ".dat"), "x");
  }
  // The native path of dir\Name.DAT, relative to the root.
  std::string Mapped() const {
    return platform::NativePathUtf8(root_.Path().string() + "\\dir\\Name.DAT")
        .lexically_relative(root_.Path())
        .string();
  }
  // The same name as a SafeFolder opened now finds it.
  std::string FoundInFolder() const {
    std::string error;
    const auto folder = platform::SafeFolder::Open(root_.Path(), "dir", false, &error);
    if (!folder) return "(" + error + ")";
    return (folder->Path() / folder->EntryName("Name.DAT")).lexically_relative(root_.Path()).string();
  }
  void ExpectBoth(const std::string& expected, const char* when) const {
    EXPECT_EQ(Mapped(), expected) << when;
    EXPECT_EQ(FoundInFolder(), expected) << when;
  }
  TempFolder root_;
};

struct Change {
  const char* what;
  std::vector<const char*> present;  // files made before the first lookup
  const char* commands;              // run by another process in the root
  const char* before;
  const char* after;
  bool linked = false;  // "Dir" becomes a link, which a SafeFolder refuses
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.what; }

class CaseLookupChange : public CaseLookup, public testing::WithParamInterface<Change> {};

TEST_P(CaseLookupChange, FollowsAChangeMadeBetweenTwoLookups) {
  const Change& c = GetParam();
  for (const char* file : c.present) WriteFile(root_ / file, "x");
  ExpectBoth(c.before, "before");
  InOtherProcess(root_.Path(), c.commands);
  if (c.linked) {
    EXPECT_EQ(Mapped(), c.after);
    EXPECT_NE(FoundInFolder().find("is a symbolic link"), std::string::npos);
  } else {
    ExpectBoth(c.after, "after");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CaseLookupChange,
    testing::Values(
        Change{"CreatedByAnotherProcess", {}, ": > Dir/name.dat", "Dir/Name.DAT", "Dir/name.dat"},
        Change{
            "CaseVariantFirstInByteOrderCreated", {"Dir/name.dat"}, ": > Dir/NAME.dat", "Dir/name.dat", "Dir/NAME.dat"},
        Change{
            "CaseVariantLaterInByteOrderCreated", {"Dir/NAME.dat"}, ": > Dir/name.dat", "Dir/NAME.dat", "Dir/NAME.dat"},
        Change{"OneOfTwoVariantsRemoved",
               {"Dir/NAME.dat", "Dir/name.dat"},
               "rm Dir/NAME.dat",
               "Dir/NAME.dat",
               "Dir/name.dat"},
        Change{"RemovedByAnotherProcess", {"Dir/name.dat"}, "rm Dir/name.dat", "Dir/name.dat", "Dir/Name.DAT"},
        Change{"RenamedAway", {"Dir/name.dat"}, "mv Dir/name.dat Dir/other.dat", "Dir/name.dat", "Dir/Name.DAT"},
        Change{"MovedInFromElsewhere",
               {"Elsewhere/NAME.DAT"},
               "mv Elsewhere/NAME.DAT Dir/",
               "Dir/Name.DAT",
               "Dir/NAME.DAT"},
        Change{"FolderOfThatNameCreated", {}, "mkdir Dir/name.dat", "Dir/Name.DAT", "Dir/name.dat"},
        Change{"FolderReplaced",
               {"Dir/name.dat"},
               "mv Dir Old && mkdir DIR && : > DIR/NAME.dat",
               "Dir/name.dat",
               "DIR/NAME.dat"},
        Change{"FolderRemovedAndMadeAgain", {"Dir/name.dat"}, "rm -r Dir && mkdir dir", "Dir/name.dat", "dir/Name.DAT"},
        Change{"FolderReplacedByALink",
               {"Dir/name.dat", "Target/NAME.DAT"},
               "mv Dir Old && ln -s Target Dir",
               "Dir/name.dat",
               "Dir/NAME.DAT",
               true}));

// Many changes in quick succession, each checked at once: an answer kept
// by time stamps would miss changes made within one tick of the clock.
TEST_F(CaseLookup, FollowsEveryChangeInQuickSuccession) {
  const fs::path dir = root_ / "Dir";
  for (int round = 0; round < 20; ++round) {
    const bool ours = round % 2 == 0;
    if (ours) {
      std::ofstream(dir / "nAme.dat").put('x');
    } else {
      InOtherProcess(root_.Path(), ": > Dir/nAme.dat");
    }
    ExpectBoth("Dir/nAme.dat", "created");
    if (ours) {
      InOtherProcess(root_.Path(), "rm Dir/nAme.dat");
    } else {
      fs::remove(dir / "nAme.dat");
    }
    ExpectBoth("Dir/Name.DAT", "removed");
  }
}

// A folder opened before a change answers for that folder, also when its
// name has since been given to another one.
TEST_F(CaseLookup, AnOpenFolderFollowsItsOwnEntries) {
  std::string error;
  const auto folder = platform::SafeFolder::Open(root_.Path(), "dir", false, &error);
  ASSERT_TRUE(folder) << error;
  EXPECT_EQ(folder->EntryName("Name.DAT"), "Name.DAT");
  InOtherProcess(root_.Path(), ": > Dir/NAME.dat && mv Dir Old && mkdir Dir && : > Dir/name.dat");
  EXPECT_EQ(folder->EntryName("Name.DAT"), "NAME.dat");
  EXPECT_EQ(FoundInFolder(), "Dir/name.dat");
}

// A child process made by fork looks up on its own, and the parent's
// answers still follow every change.
TEST_F(CaseLookup, AForkedChildLeavesTheParentsAnswersCurrent) {
  ExpectBoth("Dir/Name.DAT", "before");
  std::ofstream(root_ / "Dir/name.dat").put('x');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(Mapped() == "Dir/name.dat" ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectBoth("Dir/name.dat", "after the child");
}

}  // namespace
