// Libraries opened at run time by path (the updater's download library is a
// file it replaces, so it is opened by name rather than linked).
#pragma once
#include <filesystem>
#include <string>

namespace platform {

// The library's handle, or null with a reason in `error`. The path is mapped
// as paths.h does; a bare file name means the current folder, never the
// system's library search path.
void* OpenLibrary(const std::filesystem::path& library, std::string* error);
// The address of an exported function, or null.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

}  // namespace platform
