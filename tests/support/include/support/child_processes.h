// The programs another program started, as /proc lists them.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

// The process ids whose parent is `parent` and whose program name begins with `name`.
std::vector<int> ChildrenNamed(long parent, const std::string& name);

}  // namespace testsupport
