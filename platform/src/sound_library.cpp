#include "platform/sound_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// libasound's snd_lib_error_set_handler and the handler it takes.
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using SetErrorHandler = int (*)(ErrorHandler handler);

void DropLine(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietSoundLibraryErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* asked = std::getenv("GX_SOUND_LOG");
    if (asked != nullptr && std::strcmp(asked, "1") == 0) return;
    // The audio layer opens the library by the same name later and gets
    // this instance, with its handler; the handle is kept for the process.
    void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return;
    auto set = reinterpret_cast<SetErrorHandler>(::dlsym(library, "snd_lib_error_set_handler"));
    if (set != nullptr) set(&DropLine);
  });
}

}  // namespace platform
