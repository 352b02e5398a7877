// The system's sound library writes its own error lines to standard error
// (ALSA: eight lines each time a machine without a sound card is asked for
// its default device). The client reports a missing device in one line of
// its own, so those lines are dropped unless GX_SOUND_LOG=1 asks for them.
#pragma once

namespace platform {

// Installs the quiet error handler in the sound library the audio layer
// will load. Safe to call more than once and where there is no such library.
void QuietSoundLibraryErrors();

}  // namespace platform
