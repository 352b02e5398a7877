#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

void* OpenLibrary(const std::filesystem::path& library, std::string* error) {
  void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && error) {
    const char* text = ::dlerror();
    *error = text ? text : "cannot load " + library.string();
  }
  return module;
}

void* LibrarySymbol(void* library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

void CloseLibrary(void* library) {
  if (library) ::dlclose(library);
}

}  // namespace platform
