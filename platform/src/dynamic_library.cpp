#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include "platform/paths.h"

namespace platform {

void* OpenLibrary(const std::filesystem::path& library, std::string* error) {
  // The name is mapped like every path; one without a folder is taken in the
  // current folder, so dlopen never looks for it along the library search path.
  std::string file = NativePathUtf8(library.string()).string();
  if (!library.empty() && file.find('/') == std::string::npos) file = "./" + file;
  void* module = library.empty() ? nullptr : ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && error) {
    const char* text = library.empty() ? nullptr : ::dlerror();
    *error = text ? text : "cannot load " + library.string();
  }
  return module;
}

void* LibrarySymbol(void* library, const char* name) { return library && name ? ::dlsym(library, name) : nullptr; }

void CloseLibrary(void* library) {
  if (library) ::dlclose(library);
}

}  // namespace platform
