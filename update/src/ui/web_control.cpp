#include "update/web_control.h"

#include <QGuiApplication>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/message_box.h"

#include "common/unreachable_page.h"

#ifdef GX_HAVE_WEBENGINE
#include <QWebEngineSettings>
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
    auto* view = new QWebEngineView(this);
    browser_ = view;
    layout->addWidget(browser_);
    // A page that cannot be loaded gives way to ours, in the window's colour.
    view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
      if (ok) return;
      const QColor back = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : QColor(Qt::white);
      const QRgb text = qGray(back.rgb()) < 128 ? 0xffffff : 0x202020;
      view->setHtml(
          QString::fromStdString(common::UnreachablePageHtml(address_.toStdString(), back.rgb() & 0xffffff, text)));
    });
  }
#endif
  if (!browser_) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
  }
}

void CWebad::Navigate(const std::string& url) {
  address_ = QString::fromStdString(platform::AnsiToUtf8(url));
#ifdef GX_HAVE_WEBENGINE
  if (auto* view = qobject_cast<QWebEngineView*>(browser_)) {
    view->setUrl(address_.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl::fromUserInput(address_));
  }
#endif
}

}  // namespace update
