#include "platform/sound_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// Asks the sound library for a device that does not exist, as the audio
// layer asks a machine without a card for its default one, and returns
// what reached standard error meanwhile.
std::string ErrorOutputOfAFailedOpen() {
  void* library = ::dlopen("libasound.so.2", RTLD_NOW);
  if (library == nullptr) return "no library";
  using Open = int (*)(void** pcm, const char* name, int stream, int mode);
  auto open = reinterpret_cast<Open>(::dlsym(library, "snd_pcm_open"));
  if (open == nullptr) return "no snd_pcm_open";
  testing::internal::CaptureStderr();
  void* pcm = nullptr;
  const int result = open(&pcm, "gx_no_such_device", 0, 0);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_LT(result, 0);
  return said;
}

TEST(SoundLibrary, ItsErrorLinesAreDroppedOnceQuieted) {
  if (::dlopen("libasound.so.2", RTLD_NOW) == nullptr) GTEST_SKIP() << "no ALSA library on this machine";
  // The library's own handler speaks first, so the test sees the fault.
  EXPECT_NE(ErrorOutputOfAFailedOpen().find("gx_no_such_device"), std::string::npos);
  platform::QuietSoundLibraryErrors();
  platform::QuietSoundLibraryErrors();
  EXPECT_EQ(ErrorOutputOfAFailedOpen(), "");
}

}  // namespace
