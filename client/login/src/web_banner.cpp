/*
 * Puts a web page into a parent widget, or a plain translucent panel when the build has no web
 * engine or WebBannerWanted declines; IsWebView tells the two apart afterwards.
 */
#include "login/web_banner.h"

#include <QGuiApplication>
#include <QUrl>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include "platform/message_box.h"
#ifdef GX_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

bool WebBannerWanted() {
#ifdef GX_HAVE_WEBENGINE
  // A non-empty value decides alone, ahead of the platform and unattended checks: "0" refuses, any
  // other text accepts.
  if (const char* v = std::getenv("GX_WEB_BANNER"); v && *v) return std::strcmp(v, "0") != 0;
  QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  return !platform::IsUnattended();
#else
  return false;
#endif
}

QWidget* CreateWebBanner(QWidget* parent, const QString& url) {
#ifdef GX_HAVE_WEBENGINE
  if (WebBannerWanted()) {
    auto* view = new QWebEngineView(parent);
    // Navigate only: no flags, no target frame, no post data, no headers.
    view->setUrl(QUrl::fromUserInput(url));
    return view;
  }
#endif
  (void)url;
  auto* panel = new QWidget(parent);
  panel->setAttribute(Qt::WA_TranslucentBackground, true);
  return panel;
}

bool IsWebView(const QWidget* banner, QString* url) {
#ifdef GX_HAVE_WEBENGINE
  if (auto* view = dynamic_cast<const QWebEngineView*>(banner)) {
    // Written only for a web view; for a plain panel or null the caller's string keeps its old
    // value.
    if (url) *url = view->url().toString();
    return true;
  }
#endif
  (void)banner;
  (void)url;
  return false;
}
