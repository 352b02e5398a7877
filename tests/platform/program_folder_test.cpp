/*
 * Checks where the program folder is taken to be, first from the running executable and then from
 * an override. The UTF-8, wide and ANSI forms must name the same folder, each ending in a slash.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/codepage.h"
#include "support/temp_folder.h"

namespace {

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  std::filesystem::path file = platform::ProgramFile();
  EXPECT_EQ(file.filename(), "platform_tests");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(platform::ProgramFolderUtf8(), file.parent_path().string() + "/");
}

TEST(ProgramFolder, CanBeMovedForTests) {
  testsupport::TempFolder dir;
  std::filesystem::path folder = dir / "中文 客户端";
  std::filesystem::create_directories(folder);
  platform::OverrideProgramFolderForTesting(folder);
  EXPECT_EQ(platform::ProgramFolderUtf8(), folder.string() + "/");
  EXPECT_EQ(platform::ProgramFolderWide(), platform::Utf8ToWide(folder.string() + "/"));
  EXPECT_EQ(platform::ProgramFolderAnsi(), platform::Utf8ToAnsi(folder.string() + "/"));
  // A character outside the ANSI code page makes the whole ANSI form empty rather than a path with
  // a substitute in it.
  platform::OverrideProgramFolderForTesting(dir / "\U0001F600");  // no ANSI form
  EXPECT_EQ(platform::ProgramFolderAnsi(), "");
  // An empty path removes the override, and the folder is again derived from the program file.
  platform::OverrideProgramFolderForTesting({});
  EXPECT_EQ(platform::ProgramFolderUtf8(), platform::ProgramFile().parent_path().string() + "/");
  EXPECT_EQ(platform::ProgramFolderWide(), platform::Utf8ToWide(platform::ProgramFile().parent_path().string() + "/"));
}

}  // namespace
