// Small file helpers of the download tests.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace gxtest {

// Writes `data` to `path`, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& data);
// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// `size` bytes of a fixed pseudo-random sequence chosen by `seed`.
std::string RandomBytes(std::size_t size, unsigned seed);

}  // namespace gxtest
