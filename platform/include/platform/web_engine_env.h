// How the web engine starts, set before the QApplication exists.
#pragma once

namespace platform {

// The web engine runs its pages in a sandbox that refuses to start for root
// (the whole program would end at the first web page). As root it is turned
// off, as QTWEBENGINE_DISABLE_SANDBOX=1 does, unless that variable is set.
void AllowWebEngineForRoot();

// The web engine's own chatter (its start-up report, the pages' console
// lines) stays out of the program's output unless `verbose` or GX_WEB_LOG=1;
// its errors still show. QT_LOGGING_RULES overrides both.
void QuietWebEngineOutput(bool verbose);

}  // namespace platform
