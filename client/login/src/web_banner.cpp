#include "login/web_banner.h"

#include <QCoreApplication>
#include <QWidget>
#include <string>

#include "common/unreachable_page.h"
#include "common/web_view_module.h"
#include "platform/web_pages.h"

bool WebBannerWanted() {
#ifdef GX_HAVE_WEBENGINE
  return platform::WebPagesWanted();
#else
  return false;
#endif
}

bool PrepareWebControls(const QString& page) {
  if (page.trimmed().isEmpty() || !WebBannerWanted()) return false;
  if (!common::OpenWebViewModule("hallclient").Usable()) return false;
  // The engine's views share one OpenGL context set, which Qt makes only
  // when asked before the application object.
  if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return true;
}

QWidget* CreateWebBanner(QWidget* parent, const QString& url, QRgb background) {
  if (WebBannerWanted() && PrepareWebControls(url)) {
    const QRgb text = qGray(background) < 128 ? 0xffffff : 0x202020;
    const std::string page = common::UnreachablePageHtml(url.toStdString(), background & 0xffffff, text);
    return common::OpenWebViewModule("hallclient").create(parent, url, QString::fromStdString(page));
  }
  auto* panel = new QWidget(parent);
  panel->setAttribute(Qt::WA_TranslucentBackground, true);
  return panel;
}

bool IsWebView(const QWidget* banner, QString* url) {
  // Never opens the module: a run that made no web view has none to find.
  const common::WebViewModule& m = common::OpenedWebViewModule();
  return m.url && banner && m.url(banner, url);
}
