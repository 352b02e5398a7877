// Archives for tests, written with the format's own writer.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Writes an archive of (name, bytes) entries at `file`, creating its folders;
// returns `file`. Throws when the writer fails.
std::filesystem::path MakeArchive(const std::filesystem::path& file,
                                  const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace testsupport
