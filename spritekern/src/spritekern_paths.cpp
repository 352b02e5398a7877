/*
 * Builds a native path from a UTF-16 name; a relative one is appended to the program folder with
 * no separator put between.
 */
#include "spritekern_paths.h"

#include <string>

#include "platform/paths.h"
#include "platform/program_folder.h"

namespace spritekern {

std::filesystem::path ResolveProgramPath(std::u16string_view name) {
  if (name.empty()) return {};
  if (name[0] == u'/') return platform::NativePath(name);
  std::u16string full = platform::ProgramFolderWide();
  full.append(name);
  return platform::NativePath(full);
}

}  // namespace spritekern
