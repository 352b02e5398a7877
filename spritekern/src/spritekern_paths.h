// Windows-form names of the engine's files to native paths.
#pragma once
#include <filesystem>
#include <string_view>

namespace spritekern {

// An absolute native name ("/x") as it stands; any other is taken in the
// program folder. Empty for an empty name.
std::filesystem::path ResolveProgramPath(std::u16string_view name);

}  // namespace spritekern
