// The program's icon. On Windows it is a resource inside the program file;
// here it is PNG files in the installation folder ("res/Icon/<name>-<size>.png",
// drawn by contentgen), with the desktop's icon theme as a fallback.
#pragma once
#include <filesystem>

namespace platform {

// Every window of the process (and the tray icon, which takes the main
// window's) shows the icon from then on. Call after the QApplication exists.
// Returns false when neither the folder nor the icon theme has it.
bool UseProgramIcon();
// The same with the icon files of FOLDER (tests).
bool UseProgramIcon(const std::filesystem::path& folder);

}  // namespace platform
