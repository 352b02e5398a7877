// A run leaves nothing in the temporary folder: parameterised tests too,
// whose names hold slashes.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace e2e {
namespace {

class E2ELeftovers : public ::testing::TestWithParam<int> {};

TEST_P(E2ELeftovers, ADemoFolderAndItsPlatformGoWithTheTest) {
  fs::path folder;
  {
    DemoFolder demo;
    folder = demo.Path();
    EXPECT_EQ(folder.parent_path(), fs::temp_directory_path());
    Platform platform(demo.Path());
    ASSERT_TRUE(platform.Ready());
  }
  EXPECT_FALSE(fs::exists(folder)) << folder;
}

INSTANTIATE_TEST_SUITE_P(Params, E2ELeftovers, ::testing::Values(1));

}  // namespace
}  // namespace e2e
