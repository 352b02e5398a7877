// The folder of the running program. Bare file names of the client and the
// updater ("local.ini", "config.db", "Update.exe") are taken in it, never in
// the current directory.
#pragma once
#include <filesystem>
#include <string>

namespace platform {

// Full path of the running program file (from /proc/self/exe).
std::filesystem::path ProgramFile();
// Its folder, native form, UTF-8, ending in '/'. The path mapping of paths.h
// accepts it as the start of a Windows-style path ("<folder>Update\\Update.exe").
std::string ProgramFolderUtf8();
std::u16string ProgramFolderWide();
// Narrow (ANSI code page); empty when the folder's name has no ANSI form.
std::string ProgramFolderAnsi();

// Tests point the program folder elsewhere; empty restores the real one.
void OverrideProgramFolderForTesting(const std::filesystem::path& folder);

}  // namespace platform
