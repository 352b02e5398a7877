/*
 * Keeps the scripts' sounds by id and decides when each one starts, pauses or disappears. Script
 * calls act on a sound at once, whereas completion and focus changes wait for PollSounds, which
 * restarts finished loops and erases finished one-shots before it looks at the focus. The focus
 * flag remembers which state was last applied, so each change is handled once.
 */
#include <algorithm>

#include "audio_device.h"
#include "common/text.h"
#include "media/sound.h"
#include "platform/codepage.h"
#include "script/content_folder.h"

namespace {

SoundManager* current = nullptr;

// The path as scripts write paths, with backslashes only: a script joins
// GXGame.GetAppPath() (the host's separators) and its own "Hall\\Sound\\…".
void TraceAdded(std::u16string_view path) {
  std::u16string p(path);
  std::replace(p.begin(), p.end(), u'/', u'\\');
  common::GXTrace(u"\n\n添加文件:\n\n%s\n++++++++++++++++++++++++++++++++++\n\n", p.c_str());
}

void TraceRemoved() { common::GXTrace(u"\n\n删除文件:\n\n- - - - - - - - - - - - - - - - - - - -\n\n"); }

}  // namespace

SoundManager::SoundManager(const OptionsData& options) : options_(options) {
  media_detail::audio::Retain();
  current = this;
}

SoundManager::~SoundManager() {
  // Must come before Release: destroying a sound halts and returns its channel, which needs the
  // device still open.
  sounds_.clear();
  if (current == this) current = nullptr;
  media_detail::audio::Release();
}

SoundManager* SoundManager::Current() { return current; }

void SetMainWindowSoundFocus(bool focused) {
  if (current) current->SetMainWindowFocused(focused);
}

Sound* SoundManager::Lookup(std::int32_t id) {
  auto it = sounds_.find(id);
  return it == sounds_.end() ? nullptr : it->second.get();
}

const Sound* SoundManager::Find(std::int32_t id) const {
  auto it = sounds_.find(id);
  return it == sounds_.end() ? nullptr : it->second.get();
}

std::optional<std::int32_t> SoundManager::Create(std::u16string_view path) {
  std::string why;
  std::unique_ptr<Sound> sound = Sound::Open(path, &why);
  if (!sound) {
    ReportUnreadableFile("SHMusic.Create: " + platform::WideToAnsiLossy(path) + ": " + why);
    return std::nullopt;
  }
  std::int32_t id = ++nextSoundId_;
  sounds_.emplace(id, std::move(sound));
  TraceAdded(path);
  return id;
}

void SoundManager::Play(std::int32_t id) {
  Sound* sound = Lookup(id);
  if (!sound) return;
  // A one-shot that never runs never reports completion, so the poll would not drop it; it is
  // removed here and its id stops working.
  if (!options_.GameSound()) {
    Remove(id);
    return;
  }
  sound->Run();
  sound->playing = true;
}

void SoundManager::LoopPlay(std::int32_t id) {
  Sound* sound = Lookup(id);
  // Returning before the looping mark is set keeps RunLooping from starting this sound later on.
  if (!sound || !options_.BkSound()) return;
  sound->looping = true;
  sound->Run();
  sound->playing = true;
}

void SoundManager::Stop(std::int32_t id) {
  if (Sound* sound = Lookup(id)) {
    sound->Stop();
    sound->playing = false;
  }
}

bool SoundManager::IsPlaying(std::int32_t id) const {
  const Sound* sound = Find(id);
  return sound && sound->playing;
}

void SoundManager::RunLooping() {
  for (auto& [id, sound] : sounds_) {
    if (sound->looping) {
      sound->Run();
      sound->playing = true;
    }
  }
}

void SoundManager::PlayLooping(bool flag) {
  if (flag) RunLooping();
}

void SoundManager::Remove(std::int32_t id) {
  auto it = sounds_.find(id);
  if (it == sounds_.end()) return;
  it->second->Stop();
  sounds_.erase(it);
  TraceRemoved();
}

// The id counter is left alone, so an old id cannot reach a sound created later.
void SoundManager::Clear() { sounds_.clear(); }

std::size_t SoundManager::ReloadChangedSounds() {
  std::size_t changed = 0;
  for (auto& [id, sound] : sounds_) changed += sound->ReloadIfChanged() ? 1 : 0;
  return changed;
}

void SoundManager::PollSounds() {
  for (auto it = sounds_.begin(); it != sounds_.end();) {
    Sound& sound = *it->second;
    if (sound.TakeCompletion()) {
      if (sound.looping) {
        // Rewind also rearms the completion notice, so the next end is seen too.
        sound.Rewind();
      } else {
        it = sounds_.erase(it);
        TraceRemoved();
        continue;
      }
    }
    ++it;
  }

  if (mainWindowFocused_) {
    // While background sound is off the flag stays 0 and the test repeats at each poll, so
    // switching the option on starts the loops without a focus change.
    if (focusActive_ == 0 && options_.BkSound()) {
      RunLooping();
      focusActive_ = 1;
    }
  } else if (focusActive_ == 1) {
    for (auto it = sounds_.begin(); it != sounds_.end();) {
      Sound& sound = *it->second;
      // Stop keeps the position, so RunLooping later resumes a loop where it paused.
      sound.Stop();
      if (sound.looping) {
        sound.playing = false;
        ++it;
      } else {
        it = sounds_.erase(it);
      }
    }
    focusActive_ = 0;
  }
}
