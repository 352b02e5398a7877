// The web view module: the only code of the client linked to the web engine.
#include <QUrl>
#include <QWebEngineView>

#include "web_view_module.h"

extern "C" {

__attribute__((visibility("default"))) QWidget* GxCreateWebView(QWidget* parent, const QString& url) {
  auto* view = new QWebEngineView(parent);
  // Navigate only: no flags, no target frame, no post data, no headers.
  view->setUrl(QUrl::fromUserInput(url));
  return view;
}

__attribute__((visibility("default"))) bool GxWebViewUrl(const QWidget* widget, QString* url) {
  auto* view = qobject_cast<const QWebEngineView*>(widget);
  if (!view) return false;
  if (url) *url = view->url().toString();
  return true;
}
}
