#include "update/replacement.h"

#include <chrono>
#include <thread>

#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/termination.h"
#include "update/install_dir.h"

namespace update {
namespace {

constexpr int kAttempts = 20;
constexpr auto kPause = std::chrono::seconds(1);

bool Present(std::string_view name) { return platform::FileExists(InstallFile(name)); }

// A rename that, like the platform's plain move, fails when the target exists.
bool MoveIfFree(std::string_view from, std::string_view to) {
  if (Present(to)) return false;
  return platform::MoveFileOver(InstallFile(from), InstallFile(to));
}

void Note(const std::string& line) { platform::WriteDebugLineUtf8("update: " + line); }

}  // namespace

void RepairLibrarySwap() {
  if (!Present("~Webpull.dll")) return;
  if (Present("Webpull.dll")) {
    // A swap that got as far as placing a library: the old one is not needed.
    if (platform::DeleteFileAt(InstallFile("~Webpull.dll"))) Note("removed the old library left by a swap");
    return;
  }
  // Stopped between moving the library aside and placing the new one: the
  // new one goes in, or else the old one comes back.
  if (MoveIfFree("Webpull1.dll", "Webpull.dll")) {
    Note("completed an interrupted library swap");
    platform::DeleteFileAt(InstallFile("~Webpull.dll"));
  } else if (MoveIfFree("~Webpull.dll", "Webpull.dll")) {
    Note("restored the library after an interrupted swap");
  }
}

void ReplaceLibraryAndStart() {
  RepairLibrarySwap();
  // Only with a new library at hand is the one in use moved aside: otherwise
  // the folder would be left without a library at all.
  if (Present("Webpull1.dll")) {
    const bool movedAside = MoveIfFree("Webpull.dll", "~Webpull.dll");
    const bool placed = MoveIfFree("Webpull1.dll", "Webpull.dll");
    if (movedAside && !placed) MoveIfFree("~Webpull.dll", "Webpull.dll");
  }
  for (int attempt = 0; attempt < kAttempts && !platform::TerminationRequested(); ++attempt) {
    std::this_thread::sleep_for(kPause);
    if (platform::TerminationRequested()) break;  // the next run starts it (it is recorded)
    if (Present("update1.exe") && Present("Webpull.dll")) {
      const int result =
          platform::ShellStart(InstallFile("update1.exe"), u"-a", platform::NativePathAnsi(GetInstallDir()));
      if (result <= 32) Note("cannot start update1.exe (" + std::to_string(result) + ")");
      return;
    }
  }
}

void MoveSelfIntoPlace() {
  if (!Present("update.exe")) return;
  for (int attempt = 0; attempt < kAttempts && !platform::TerminationRequested(); ++attempt) {
    std::this_thread::sleep_for(kPause);
    // One rename puts the new program in the old one's place, so that there
    // is an "update.exe" at every moment; it fails while the old program
    // cannot be replaced yet (still running where that forbids it).
    if (platform::MoveFileOver(platform::ProgramFile(), InstallFile("update.exe"))) {
      RepairLibrarySwap();
      if (Present("Webpull.dll")) platform::DeleteFileAt(InstallFile("Webpull1.dll"));
      platform::DeleteFileAt(InstallFile("~Webpull.dll"));
      return;
    }
  }
}

}  // namespace update
