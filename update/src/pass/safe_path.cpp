#include "update/safe_path.h"

namespace update {

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '\\' || path.front() == '/') return false;
  if (path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    // Trailing blanks and dots vanish from names on the original platform,
    // so ".. " and "..." are parent references there too.
    std::size_t keep = part.find_last_not_of(". ");
    if (keep == std::string_view::npos && part.find("..") != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace update
