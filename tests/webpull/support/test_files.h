// Small file helpers of the download tests.
#pragma once
#include <filesystem>
#include <string>

namespace gxtest {

// Writes `data` to `path`, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& data);
// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace gxtest
