// The steps of the client's start-up that decide between running and handing
// over to the updater.
#pragma once
#include <string_view>

namespace core {

// True when an argument of the command line begins with "-n" (only the letter
// after the hyphen is looked at: "-nx" counts, "-a" does not).
bool HasNoUpdateFlag(std::u16string_view commandLine);

// Starts "Update.exe" of the program folder with "-a", shown normally;
// false when the shell reports a result below 32.
bool StartUpdater();
// The box shown when the updater cannot be started (needs the UI application
// unless the run is unattended).
void ShowUpdaterDamagedBox();

// Moves a downloaded "Update\Update.exe" over "Update.exe"; failures leave
// the old updater in place.
void ReplaceUpdater();

}  // namespace core
