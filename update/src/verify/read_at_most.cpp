/*
 * Reads one byte more than the limit at most, so that a result longer than the limit tells the
 * caller the file is too large.
 */
#include "update/read_at_most.h"

#include <fstream>

namespace update {

std::optional<std::string> ReadAtMost(const std::filesystem::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(limit + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

}  // namespace update
