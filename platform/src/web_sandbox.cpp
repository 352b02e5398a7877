#include "platform/web_sandbox.h"

#include <unistd.h>

#include <cstdlib>

namespace platform {

void AllowWebEngineForRoot() {
  if (::geteuid() == 0 && std::getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  }
}

}  // namespace platform
