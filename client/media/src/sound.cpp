#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_device.h"
#include "media/sound.h"
#include "common/text.h"
#include "platform/paths.h"
#include "script/content_folder.h"

namespace {

// The file's bytes; nothing when it is not a readable regular file.
std::optional<std::string> ReadWholeFile(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  std::filesystem::path file = platform::NativePath(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(in);
  std::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
}

// Decoded files of the sounds alive (UI thread), by their bytes: a file
// changed on disk decodes anew.
std::map<std::string, std::weak_ptr<Mix_Chunk>>& DecodedFiles() {
  static auto* files = new std::map<std::string, std::weak_ptr<Mix_Chunk>>;
  return *files;
}

std::shared_ptr<Mix_Chunk> Decode(std::string_view bytes) {
  std::string key(bytes);
  auto& files = DecodedFiles();
  if (auto it = files.find(key); it != files.end()) {
    if (auto chunk = it->second.lock()) return chunk;
    files.erase(it);
  }
  SDL_RWops* rw = SDL_RWFromConstMem(key.data(), static_cast<int>(key.size()));
  if (!rw) return nullptr;
  // Decodes the whole file into the device's format; the mixer detects
  // WAV, OGG, MP3 and the other formats it knows by their content.
  Mix_Chunk* raw = Mix_LoadWAV_RW(rw, 1);
  if (!raw) return nullptr;
  std::shared_ptr<Mix_Chunk> chunk(raw, [key](Mix_Chunk* c) {
    Mix_FreeChunk(c);
    auto& all = DecodedFiles();
    if (auto it = all.find(key); it != all.end() && it->second.expired()) all.erase(it);
  });
  files[std::move(key)] = chunk;
  return chunk;
}

}  // namespace

std::optional<std::string> ReadSoundFile(std::u16string_view path) {
  if (auto entry = ReadFromContentFolder(ToNarrow(path)))
    return std::string(reinterpret_cast<const char*>(entry->data), entry->size);
  return ReadWholeFile(path);
}

std::unique_ptr<Sound> Sound::Open(std::u16string_view path, std::string* why) {
  std::optional<std::string> bytes = ReadSoundFile(path);
  if (!bytes || bytes->empty()) {
    if (why) *why = bytes ? "empty file" : "not found";
    return nullptr;
  }
  std::unique_ptr<Sound> sound = FromBytes(*bytes, why);
  if (sound) sound->source_ = path;
  return sound;
}

std::unique_ptr<Sound> Sound::FromBytes(std::string_view bytes, std::string* why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return nullptr;
  };
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return fail("empty or too large");
  if (!media_detail::audio::EnsureOpen()) return fail("no audio device");
  std::shared_ptr<Mix_Chunk> chunk = Decode(bytes);
  if (!chunk) return fail("not a sound the mixer decodes");
  int channel = media_detail::audio::AcquireChannel();
  if (channel < 0) return fail("no free mixer channel");
  std::unique_ptr<Sound> sound(new Sound(std::move(chunk), channel));
  sound->fingerprint_ = std::hash<std::string_view>{}(bytes);
  return sound;
}

bool Sound::ReloadIfChanged() {
  if (source_.empty()) return false;
  std::optional<std::string> bytes = ReadSoundFile(source_);
  if (!bytes || bytes->empty() || std::hash<std::string_view>{}(*bytes) == fingerprint_) return false;
  std::shared_ptr<Mix_Chunk> chunk = Decode(*bytes);
  if (!chunk) return false;
  // The old samples may go only once the channel no longer plays them.
  Mix_HaltChannel(channel_);
  chunk_ = std::move(chunk);
  fingerprint_ = std::hash<std::string_view>{}(*bytes);
  engaged_ = false;
  if (running_) Run();
  return true;
}

Sound::~Sound() {
  Mix_HaltChannel(channel_);  // before the samples may go
  media_detail::audio::ReleaseChannel(channel_);
}

void Sound::Run() {
  // A paused channel still counts as playing: resume it where it stopped.
  if (Mix_Playing(channel_)) {
    Mix_Resume(channel_);
  } else {
    Mix_PlayChannel(channel_, chunk_.get(), 0);
  }
  engaged_ = true;
  running_ = true;
}

void Sound::Stop() {
  Mix_Pause(channel_);
  running_ = false;
}

// A sound stopped after its end but before the poll saw it must not start
// again by itself: only a running one goes on playing.
void Sound::Rewind() {
  if (running_) {
    Mix_PlayChannel(channel_, chunk_.get(), 0);
  } else {
    Mix_HaltChannel(channel_);
  }
  engaged_ = running_;
}

bool Sound::TakeCompletion() {
  if (!engaged_ || Mix_Playing(channel_)) return false;
  engaged_ = false;
  return true;
}

bool Sound::ChannelActive() const { return Mix_Playing(channel_) && !Mix_Paused(channel_); }

std::uint32_t Sound::DurationMs() const {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (!Mix_QuerySpec(&frequency, &format, &channels) || frequency <= 0 || channels <= 0) return 0;
  std::uint64_t bytesPerFrame = std::uint64_t(SDL_AUDIO_BITSIZE(format) / 8) * std::uint64_t(channels);
  if (bytesPerFrame == 0) return 0;
  return static_cast<std::uint32_t>(std::uint64_t(chunk_->alen) / bytesPerFrame * 1000 / std::uint64_t(frequency));
}
