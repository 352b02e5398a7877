// Ini reads and file names of the program folder.
#include "core/program_ini.h"

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

// Resolves names against the program folder for the ini readers below and other callers. The name
// is appended with no separator added, so the folder text must already end in one for the result
// to lie inside it.
std::filesystem::path core::ProgramPath(std::u16string_view name) {
  std::u16string path = platform::ProgramFolderWide();
  path.append(name);
  return platform::NativePath(path);
}

std::u16string ReadProgramIniText(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                                  std::size_t room) {
  return platform::ReadIniString(core::ProgramPath(file), section, key, u"", room);
}

int ReadProgramIniInt(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                      int defaultValue) {
  return platform::ReadIniInt(core::ProgramPath(file), section, key, defaultValue);
}
