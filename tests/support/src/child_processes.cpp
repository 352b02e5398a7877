/*
 * Lists the processes with a given parent whose command name begins with a given text, by reading
 * the stat file of the entries in /proc.
 */
#include "support/child_processes.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/files.h"

namespace testsupport {

std::vector<int> ChildrenNamed(long parent, const std::string& name) {
  std::vector<int> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string stat = ReadFile(entry.path() / "stat");
    // The name may itself contain parentheses, so it ends at the last one. In "42 (sh) S 7" the
    // parent's id starts four characters after that.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    const std::string comm = stat.substr(open + 1, close - open - 1);
    const long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (ppid == parent && comm.rfind(name, 0) == 0) found.push_back(std::atoi(stat.c_str()));
  }
  return found;
}

}  // namespace testsupport
