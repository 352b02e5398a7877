#include "platform/web_engine_env.h"

#include <unistd.h>

#include <QLoggingCategory>
#include <cstdlib>
#include <cstring>

namespace platform {

void AllowWebEngineForRoot() {
  if (::geteuid() == 0 && std::getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  }
}

void QuietWebEngineOutput(bool verbose) {
  const char* asked = std::getenv("GX_WEB_LOG");
  if (verbose || (asked != nullptr && std::strcmp(asked, "1") == 0)) return;
  // qt.webenginecontext: the engine's start-up report; js: the pages'
  // console; default.info: the engine's "Sandboxing disabled by user.".
  QLoggingCategory::setFilterRules(
      "qt.webenginecontext.debug=false\n"
      "qt.webenginecontext.info=false\n"
      "qt.webenginecontext.warning=false\n"
      "js.debug=false\n"
      "js.info=false\n"
      "js.warning=false\n"
      "default.info=false\n");
}

}  // namespace platform
