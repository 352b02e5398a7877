// Names of a test's scratch folder under the temporary folder. Parameterised
// tests are named "Prefix/Suite.Test/3": taken as they are, the slashes make
// nested folders, and removing the innermost one leaves the others behind.
#pragma once
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace testsupport {

// TEMP/PREFIX-PID-SUITE-TEST: one folder right under the temporary folder,
// of this process and of the test that runs now.
inline std::filesystem::path ScratchFolder(const std::string& prefix) {
  std::string name = prefix + "-" + std::to_string(::getpid());
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += std::string("-") + info->test_suite_name() + "-" + info->name();
  }
  std::replace(name.begin(), name.end(), '/', '_');
  return std::filesystem::temp_directory_path() / name;
}

}  // namespace testsupport
