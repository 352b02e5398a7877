/*
 * Makes uniquely named folders for tests and deletes them with their contents. ProgramFolder also
 * makes its folder the platform's program folder; its end sets an empty path, not the former one,
 * so two should not overlap.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <stdexcept>

#include "platform/program_folder.h"
#include "support/files.h"

namespace testsupport {

namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view leaf) {
  std::string pattern = (fs::temp_directory_path() / "gx-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
  root_ = pattern;
  path_ = root_;
  if (!leaf.empty()) {
    // path_ moves to the subfolder, while root_ stays the part to delete.
    path_ /= fs::u8path(leaf);
    fs::create_directories(path_);
  }
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

ProgramFolder::ProgramFolder() { platform::OverrideProgramFolderForTesting(Path()); }

ProgramFolder::~ProgramFolder() { platform::OverrideProgramFolderForTesting({}); }

void ProgramFolder::Write(const std::string& relative, std::string_view bytes) const {
  WriteFile(*this / relative, bytes);
}

std::string ProgramFolder::Read(const std::string& relative) const { return ReadFile(*this / relative); }

std::vector<std::string> ProgramFolder::Lines(const std::string& relative) const { return ReadLines(*this / relative); }

}  // namespace testsupport
