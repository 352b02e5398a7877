// Whole-file reads and writes of the tests, and bytes from text.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Writes `bytes` as the whole file, creating its folders.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// The file's lines without their "\n" or "\r\n"; none when it cannot be read.
std::vector<std::string> ReadLines(const std::filesystem::path& file);

// `size` bytes of a fixed pseudo-random sequence chosen by `seed`.
std::string RandomBytes(std::size_t size, unsigned seed);

// The bytes of `text`, and of hexadecimal digits ("00ff..."; a trailing odd
// digit is ignored).
std::vector<std::uint8_t> BytesOf(std::string_view text);
std::vector<std::uint8_t> FromHex(std::string_view hex);

}  // namespace testsupport
