/*
 * Opens one SDL mixer output on demand and tracks which of its channels are taken, with one flag
 * per channel. Retain and Release only count holders; opening is left to EnsureOpen, which has to
 * succeed before AcquireChannel can hand out an index. Closing clears the flags, so earlier
 * indexes lose their meaning.
 */
#include "audio_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <vector>

#include "common/text.h"
#include "platform/sound_library.h"

namespace media_detail::audio {
namespace {

int users = 0;
bool open = false;
bool reportedFailure = false;
std::vector<bool> channelUsed;

void Close() {
  if (!open) return;
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  channelUsed.clear();
  open = false;
}

}  // namespace

void Retain() { ++users; }

void Release() {
  if (--users <= 0) {
    users = 0;
    Close();
  }
}

bool EnsureOpen() {
  if (open) return true;
  platform::QuietSoundLibraryErrors();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    // Traced once per run of failures, since callers try again for each sound; a successful open
    // arms the message again.
    if (!reportedFailure) common::GXTrace(u"sound: no audio driver (%S)", SDL_GetError());
    reportedFailure = true;
    return false;
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    if (!reportedFailure) common::GXTrace(u"sound: no audio device (%S)", Mix_GetError());
    reportedFailure = true;
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  open = true;
  reportedFailure = false;
  // An argument of -1 changes nothing and returns the current channel count.
  channelUsed.assign(static_cast<std::size_t>(Mix_AllocateChannels(-1)), false);
  return true;
}

int AcquireChannel() {
  if (!open) return -1;
  for (std::size_t i = 0; i < channelUsed.size(); ++i) {
    if (!channelUsed[i]) {
      channelUsed[i] = true;
      return static_cast<int>(i);
    }
  }
  // Grow only: shrinking would halt channels that are in use.
  int wanted = static_cast<int>(channelUsed.size()) + 16;
  // With 8 channels all taken, 24 are requested and index 8, the first new one, is returned.
  if (Mix_AllocateChannels(wanted) != wanted) return -1;
  std::size_t first = channelUsed.size();
  channelUsed.resize(static_cast<std::size_t>(wanted), false);
  channelUsed[first] = true;
  return static_cast<int>(first);
}

void ReleaseChannel(int channel) {
  if (channel >= 0 && static_cast<std::size_t>(channel) < channelUsed.size()) {
    channelUsed[static_cast<std::size_t>(channel)] = false;
  }
}

}  // namespace media_detail::audio
