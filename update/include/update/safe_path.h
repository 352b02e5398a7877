// Relative paths that come from the update server or the command line and
// are joined to the install folder.
#pragma once
#include <string_view>

namespace update {

// False for a path that could leave the folder it is joined to: empty, a
// leading "\" or "/", a drive or stream colon anywhere, or a ".." component.
bool IsSafeRelativePath(std::string_view path);

}  // namespace update
