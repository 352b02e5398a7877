// Reading a file that a server sent, bounded so that a hostile server
// cannot fill the memory.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace update {

// Up to `limit` + 1 bytes of a file, so that a longer one shows as such;
// nullopt when it cannot be read.
std::optional<std::string> ReadAtMost(const std::filesystem::path& file, std::size_t limit);

}  // namespace update
