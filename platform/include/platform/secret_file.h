// Files that hold secrets (private keys): created new, never over an
// existing file or through a symbolic link, readable by the owner only from
// the first byte on.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// False with the reason in `error` when the file exists already or cannot
// be written completely (a partial file is removed).
bool WriteNewSecretFile(const std::filesystem::path& file, std::string_view data, std::string* error = nullptr);

}  // namespace platform
