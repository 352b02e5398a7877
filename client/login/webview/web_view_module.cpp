// The web view module: the only code of the client and the updater linked
// to the web engine.
#include <QColor>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "common/web_view_module.h"

extern "C" {

__attribute__((visibility("default"))) QWidget* GxCreateWebView(QWidget* parent, const QString& url,
                                                                const QString& unreachableHtml) {
  auto* view = new QWebEngineView(parent);
  view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  // Our page loads as a page of its own: it cannot fail, so this ends.
  QObject::connect(view, &QWebEngineView::loadFinished, view, [view, unreachableHtml](bool ok) {
    if (!ok) view->setHtml(unreachableHtml);
  });
  view->setProperty("gxAddress", url);
  // Navigate only: no flags, no target frame, no post data, no headers.
  view->setUrl(QUrl::fromUserInput(url));
  return view;
}

__attribute__((visibility("default"))) bool GxWebViewUrl(const QWidget* widget, QString* url) {
  auto* view = qobject_cast<const QWebEngineView*>(widget);
  if (!view) return false;
  // The address it was sent to, also while it shows our page for it.
  if (url) *url = view->property("gxAddress").toString();
  return true;
}

__attribute__((visibility("default"))) bool GxSetWebViewBackground(QWidget* widget, std::uint32_t rgb) {
  auto* view = qobject_cast<QWebEngineView*>(widget);
  if (!view) return false;
  view->page()->setBackgroundColor(QColor(QRgb(rgb & 0xffffffu)));
  return true;
}
}
