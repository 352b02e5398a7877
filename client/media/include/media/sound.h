// Sounds for scripts (SHMusic): each opened file is decoded whole and kept
// under an integer id, played on a mixer channel of its own. The sound list
// is polled once per frame for the end of playback and follows the main
// window's activation: one-shot sounds are dropped and looping ones paused
// while another application is active.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "stores/options_record.h"
#include "core/services.h"

struct Mix_Chunk;

class Sound {
 public:
  // Reads and decodes a WAV, OGG or MP3 file (a Windows-form path; in
  // development mode the content folder's file of that name comes first).
  // Null when the file cannot be read or decoded, or when no audio device
  // can be opened; `why` then says which.
  static std::unique_ptr<Sound> Open(std::u16string_view path, std::string* why = nullptr);
  static std::unique_ptr<Sound> FromBytes(std::string_view bytes, std::string* why = nullptr);
  // Reads the file again and, when its bytes changed, plays the new
  // samples from now on (a running sound starts them from the beginning).
  // True when it changed.
  bool ReloadIfChanged();
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // Starts playback; after Stop it continues where it stopped, after the end
  // it starts again from the beginning.
  void Run();
  // Pauses playback; the position is kept.
  void Stop();
  // Back to the beginning. A running sound plays on from there; a stopped
  // one stays stopped and its next Run starts there.
  void Rewind();
  // The completion notice: true once each time a run reaches its end.
  bool TakeCompletion();

  // The mixer is producing this sound's samples (running and not paused).
  bool ChannelActive() const;
  std::uint32_t DurationMs() const;

  bool playing = false;  // set when started, cleared when stopped
  bool looping = false;  // set by LoopPlay, never cleared

 private:
  Sound(std::shared_ptr<Mix_Chunk> chunk, int channel) : chunk_(std::move(chunk)), channel_(channel) {}
  // Decoded samples are shared by the sounds of one file: a sound played
  // per packet costs a channel, not another copy of the file.
  std::shared_ptr<Mix_Chunk> chunk_;
  int channel_;
  std::u16string source_;        // the path it was opened from
  std::size_t fingerprint_ = 0;  // of the bytes decoded
  bool engaged_ = false;         // run since the last completion notice
  bool running_ = false;         // between Run and Stop
};

class SoundManager : public core::ISoundService {
 public:
  // `options` supplies bBkSound and bGameSound at each call; it must outlive
  // the manager. The newest manager is Current() until it is destroyed.
  explicit SoundManager(const OptionsData& options);
  ~SoundManager() override;
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  static SoundManager* Current();

  // Script operations; ids that are not in the list (0 among them) do nothing.
  std::optional<std::int32_t> Create(std::u16string_view path);
  void Play(std::int32_t id);
  void LoopPlay(std::int32_t id);
  void Stop(std::int32_t id);
  bool IsPlaying(std::int32_t id) const;
  // PlayGroudMusic and PlayAll: with a true flag, run every looping sound.
  void PlayLooping(bool flag);
  void Remove(std::int32_t id);
  void Clear();
  // Development mode's reload: every sound whose file changed takes the
  // new samples, keeping its id; the number that changed.
  std::size_t ReloadChangedSounds();

  // Once per frame, after the main window's update.
  void PollSounds() override;
  // The main window reports its activation; the next poll acts on it.
  void SetMainWindowFocused(bool focused) { mainWindowFocused_ = focused; }

  std::int32_t NextSoundId() const { return nextSoundId_; }
  bool FocusActive() const { return focusActive_ != 0; }
  std::size_t Count() const { return sounds_.size(); }
  const Sound* Find(std::int32_t id) const;

 private:
  Sound* Lookup(std::int32_t id);
  void RunLooping();

  const OptionsData& options_;
  std::map<std::int32_t, std::unique_ptr<Sound>> sounds_;
  std::int32_t nextSoundId_ = 0;  // last id given out; never reset
  std::uint8_t focusActive_ = 0;  // looping sounds resumed for the focused main window
  bool mainWindowFocused_ = false;
};

// The bytes of a sound file as Sound::Open reads them.
std::optional<std::string> ReadSoundFile(std::u16string_view path);

// For the main window's activation handler: forwards to Current(), if any.
void SetMainWindowSoundFocus(bool focused);
