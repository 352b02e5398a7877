// Whether a run shows web pages in a browser view at all.
#pragma once

namespace platform {

// GX_WEB_BANNER=0 or 1 decides; else pages are shown on a real display (not
// the offscreen or minimal platform) to a run that someone looks at (not
// unattended). Also asked before the QApplication exists: the platform is
// then the one QT_QPA_PLATFORM names.
bool WebPagesWanted();

}  // namespace platform
