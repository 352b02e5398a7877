/*
 * Shows a web page inside a dialog. The constructor decides once whether a browser view fills the
 * widget or a plain white area takes its place, and Navigate works with either.
 */
#include "update/web_control.h"

#include <QGuiApplication>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/message_box.h"

#ifdef GX_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace update {
namespace {

// A browser needs a real display and someone to look at it.
[[maybe_unused]] bool BrowserCanRun() {
  const QString platformName = QGuiApplication::platformName();
  return !platform::IsUnattended() && platformName != QLatin1String("offscreen") &&
         platformName != QLatin1String("minimal");
}

}  // namespace

CWebad::CWebad(QWidget* parent, const QRect& rect, int id) : QWidget(parent) {
  setObjectName(QStringLiteral("control%1").arg(id));
  setGeometry(rect);
  // The page keeps its own clicks: they never drag the window.
  setAttribute(Qt::WA_NoMousePropagation);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
#ifdef GX_HAVE_WEBENGINE
  if (BrowserCanRun()) {
    browser_ = new QWebEngineView(this);
    layout->addWidget(browser_);
  }
#endif
  // browser_ is still null here both in a build without WebEngine and in a run where BrowserCanRun
  // said no.
  if (!browser_) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
  }
}

// The address is kept even without a browser to show it. With one, an empty address loads a blank
// page, and fromUserInput adds a missing scheme to a bare host name.
void CWebad::Navigate(const std::string& url) {
  address_ = QString::fromStdString(platform::AnsiToUtf8(url));
#ifdef GX_HAVE_WEBENGINE
  if (auto* view = qobject_cast<QWebEngineView*>(browser_)) {
    view->setUrl(address_.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl::fromUserInput(address_));
  }
#endif
}

}  // namespace update
