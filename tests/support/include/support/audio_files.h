// Short sound files made by the tests themselves.
#pragma once
#include <filesystem>

namespace testsupport {

// 16-bit mono PCM WAV with a 440 Hz tone of `ms` milliseconds.
void WriteWav(const std::filesystem::path& file, int ms, int rate = 22050);
// Ogg Vorbis of the same tone (libvorbisenc).
void WriteOgg(const std::filesystem::path& file, int ms);
// MPEG-1 Layer III frames of silence (mono, 44.1 kHz, 128 kbit/s), about `ms` long.
void WriteMp3(const std::filesystem::path& file, int ms);

}  // namespace testsupport
