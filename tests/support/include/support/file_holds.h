// A file check of the download tests that does not print megabytes of
// random content when it fails.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"

namespace testsupport {

inline ::testing::AssertionResult Holds(const std::filesystem::path& file, const std::string& expected) {
  const std::string actual = ReadFile(file);
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << file << " holds " << actual.size() << " bytes"
                                       << (actual.size() < 64 ? " \"" + actual + "\"" : std::string()) << ", expected "
                                       << expected.size();
}

}  // namespace testsupport
