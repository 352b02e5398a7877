/*
 * Checks that the program folder is given with a closing '/' as wide and as ANSI text, for a name
 * with a blank and Chinese characters.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "test_support.h"

namespace {

TEST(ExeFolder, EndsInASeparatorInBothForms) {
  gx_test::TempFolder dir;
  std::filesystem::path folder = dir / "我的 客户端";
  std::filesystem::create_directories(folder);
  platform::OverrideProgramFolderForTesting(folder);
  EXPECT_EQ(ExeFolderW(), platform::Utf8ToWide(folder.string() + "/"));
  EXPECT_EQ(ExeFolderA(), platform::WideToAnsi(ExeFolderW()).value());
  EXPECT_EQ(ExeFolderA().back(), '/');
  // An empty path lifts the override, so the folder of the running program counts again.
  platform::OverrideProgramFolderForTesting({});
  EXPECT_EQ(ExeFolderW(), platform::Utf8ToWide(platform::ProgramFile().parent_path().string() + "/"));
}

}  // namespace
