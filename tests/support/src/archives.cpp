/*
 * Writes an archive file from pairs of entry name and content for a test. The contents are copied
 * into byte vectors, the parent folders are made first, and a failed write is thrown with the
 * writer's own error text.
 */
#include "support/archives.h"

#include <stdexcept>

#include "resources/gxp_format.h"

namespace testsupport {

std::filesystem::path MakeArchive(const std::filesystem::path& file,
                                  const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<gxp::NamedEntry> named;
  for (const auto& [name, bytes] : entries)
    named.push_back({name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  std::filesystem::create_directories(file.parent_path());
  std::string error;
  if (!gxp::WriteArchive(file, named, &error)) throw std::runtime_error(error);
  return file;
}

}  // namespace testsupport
