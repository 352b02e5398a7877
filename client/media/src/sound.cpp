#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio_device.h"
#include "media/sound.h"
#include "platform/paths.h"

namespace {

// The file's bytes; empty when it is not a readable regular file.
std::vector<char> ReadWholeFile(std::u16string_view path) {
  std::vector<char> bytes;
  if (path.empty()) return bytes;
  std::filesystem::path file = platform::NativePath(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return bytes;
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  if (std::ferror(in)) bytes.clear();
  std::fclose(in);
  return bytes;
}

// Decoded files of the sounds alive (UI thread), by their bytes: a file
// changed on disk decodes anew.
std::map<std::string, std::weak_ptr<Mix_Chunk>>& DecodedFiles() {
  static auto* files = new std::map<std::string, std::weak_ptr<Mix_Chunk>>;
  return *files;
}

std::shared_ptr<Mix_Chunk> Decode(std::vector<char>& bytes) {
  std::string key(bytes.begin(), bytes.end());
  auto& files = DecodedFiles();
  if (auto it = files.find(key); it != files.end()) {
    if (auto chunk = it->second.lock()) return chunk;
    files.erase(it);
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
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

std::unique_ptr<Sound> Sound::Open(std::u16string_view path) {
  std::vector<char> bytes = ReadWholeFile(path);
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  if (!media_detail::audio::EnsureOpen()) return nullptr;
  std::shared_ptr<Mix_Chunk> chunk = Decode(bytes);
  if (!chunk) return nullptr;
  int channel = media_detail::audio::AcquireChannel();
  if (channel < 0) return nullptr;
  return std::unique_ptr<Sound>(new Sound(std::move(chunk), channel));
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
