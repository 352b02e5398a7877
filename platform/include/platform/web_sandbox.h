// The web engine runs its pages in a sandbox that refuses to start for root
// (the whole program would end at the first web page). As root it is turned
// off, as QTWEBENGINE_DISABLE_SANDBOX=1 does, unless that variable is set.
#pragma once

namespace platform {

// Call before the first web page is made (before the QApplication).
void AllowWebEngineForRoot();

}  // namespace platform
