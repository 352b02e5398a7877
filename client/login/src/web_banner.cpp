#include "login/web_banner.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/unreachable_page.h"
#include "platform/debug_output.h"
#include "platform/dynamic_library.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "web_view_module.h"

namespace {

struct WebViewModule {
  bool tried = false;
  GxCreateWebViewFn create = nullptr;
  GxWebViewUrlFn url = nullptr;
};

WebViewModule& Module() {
  static WebViewModule module;
  return module;
}

// The module sits beside the program file (a test's or the installed
// client's), never where the library search path or the current folder say.
const WebViewModule& OpenModule() {
  WebViewModule& m = Module();
  if (m.tried) return m;
  m.tried = true;
  const auto file = platform::ProgramFile().parent_path() / kWebViewModuleFile;
  std::string error;
  void* library = platform::OpenLibrary(file, &error);
  if (library) {
    m.create = reinterpret_cast<GxCreateWebViewFn>(platform::LibrarySymbol(library, kCreateWebViewSymbol));
    m.url = reinterpret_cast<GxWebViewUrlFn>(platform::LibrarySymbol(library, kWebViewUrlSymbol));
    if (!m.create || !m.url) error = "it lacks " + std::string(kCreateWebViewSymbol);
  }
  if (!m.create || !m.url) {
    m.create = nullptr;
    m.url = nullptr;
    platform::WriteDebugLineUtf8("hallclient: web pages are not shown: cannot open " + file.string() + " (" + error +
                                 ")");
  }
  return m;
}

QString PlatformName() {
  if (QCoreApplication::instance()) return QGuiApplication::platformName();
  return qEnvironmentVariable("QT_QPA_PLATFORM").section(':', 0, 0);
}

}  // namespace

bool WebBannerWanted() {
#ifdef GX_HAVE_WEBENGINE
  if (const char* v = std::getenv("GX_WEB_BANNER"); v && *v) return std::strcmp(v, "0") != 0;
  QString platform = PlatformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  return !platform::IsUnattended();
#else
  return false;
#endif
}

bool PrepareWebControls(const QString& page) {
  if (page.trimmed().isEmpty() || !WebBannerWanted()) return false;
  if (!OpenModule().create) return false;
  // The engine's views share one OpenGL context set, which Qt makes only
  // when asked before the application object.
  if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return true;
}

QWidget* CreateWebBanner(QWidget* parent, const QString& url, QRgb background) {
  if (WebBannerWanted() && PrepareWebControls(url)) {
    const QRgb text = qGray(background) < 128 ? 0xffffff : 0x202020;
    const std::string page = common::UnreachablePageHtml(url.toStdString(), background & 0xffffff, text);
    return Module().create(parent, url, QString::fromStdString(page));
  }
  auto* panel = new QWidget(parent);
  panel->setAttribute(Qt::WA_TranslucentBackground, true);
  return panel;
}

bool IsWebView(const QWidget* banner, QString* url) {
  const WebViewModule& m = Module();
  return m.url && banner && m.url(banner, url);
}
