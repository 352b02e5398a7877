// The one audio output of the process, opened on first need, and the mixer
// channels handed out one per sound.
#pragma once

namespace media_detail::audio {

// Every SoundManager holds a reference; the last one closes the device.
void Retain();
void Release();

// Opens the device when it is not open; false when no device can be opened
// (tried again at the next call).
bool EnsureOpen();

// A channel no other sound uses, or -1. Needs an open device.
int AcquireChannel();
void ReleaseChannel(int channel);

}  // namespace media_detail::audio
