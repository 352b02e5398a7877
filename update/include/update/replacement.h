// Replacing the updater's own files. The old updater, after its window has
// closed, swaps in the new download library and starts the new updater
// ("update1.exe" with "-a"); the new one, first thing, takes the name
// "update.exe" and removes the leftovers.
#pragma once

namespace update {

void ReplaceLibraryAndStart();
void MoveSelfIntoPlace();
// Resolves what a swap stopped half-way left ("~Webpull.dll"): the library
// in use is restored or the new one placed, and a needless old copy removed.
void RepairLibrarySwap();

}  // namespace update
