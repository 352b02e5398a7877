#include "update/replacement.h"

#include <chrono>
#include <thread>

#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "update/install_dir.h"

namespace update {
namespace {

constexpr int kAttempts = 20;
constexpr auto kPause = std::chrono::seconds(1);

// A rename that, like the platform's plain move, fails when the target exists.
bool MoveIfFree(std::string_view from, std::string_view to) {
  if (platform::FileExists(InstallFile(to))) return false;
  return platform::MoveFileOver(InstallFile(from), InstallFile(to));
}

}  // namespace

void ReplaceLibraryAndStart() {
  // Only with a new library at hand is the one in use moved aside: otherwise
  // the folder would be left without a library at all.
  if (platform::FileExists(InstallFile("Webpull1.dll"))) {
    const bool movedAside = MoveIfFree("Webpull.dll", "~Webpull.dll");
    const bool placed = MoveIfFree("Webpull1.dll", "Webpull.dll");
    if (movedAside && !placed) MoveIfFree("~Webpull.dll", "Webpull.dll");
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::this_thread::sleep_for(kPause);
    if (platform::FileExists(InstallFile("update1.exe")) && platform::FileExists(InstallFile("Webpull.dll"))) {
      const int result = platform::ShellStart(InstallFile("update1.exe"), u"-a",
                                              platform::NativePathAnsi(GetInstallDir()));
      if (result <= 32) platform::WriteDebugLineUtf8("update: cannot start update1.exe (" + std::to_string(result) + ")");
      return;
    }
  }
}

void MoveSelfIntoPlace() {
  if (!platform::FileExists(InstallFile("update.exe"))) return;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::this_thread::sleep_for(kPause);
    platform::DeleteFileAt(InstallFile("update.exe"));
    platform::DeleteFileAt(InstallFile("Webpull1.dll"));
    platform::DeleteFileAt(InstallFile("~Webpull.dll"));
    if (!platform::FileExists(InstallFile("update.exe"))) {
      platform::MoveFileOver(platform::ProgramFile(), InstallFile("update.exe"));
      return;
    }
  }
}

}  // namespace update
