// Reading a whole file, shared by the files of this folder.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace platform {

// Appends the file's bytes to `bytes`; false when it is not a regular file
// that can be read (a link counts as none without `followLinks`). `mode`,
// when given, gets the file's permissions.
bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, bool followLinks, mode_t* mode = nullptr);

}  // namespace platform
