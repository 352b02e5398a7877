#include "platform/web_pages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "platform/message_box.h"

namespace platform {
namespace {

QString PlatformName() {
  if (QCoreApplication::instance()) return QGuiApplication::platformName();
  return qEnvironmentVariable("QT_QPA_PLATFORM").section(':', 0, 0);
}

}  // namespace

bool WebPagesWanted() {
  if (const char* v = std::getenv("GX_WEB_BANNER"); v && *v) return std::strcmp(v, "0") != 0;
  const QString platform = PlatformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  return !IsUnattended();
}

}  // namespace platform
