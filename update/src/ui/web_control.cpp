#include "update/web_control.h"

#include <QGuiApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/codepage.h"
#include "platform/message_box.h"

#include "common/unreachable_page.h"

#ifdef GX_HAVE_WEBENGINE
#include <QWebEnginePage>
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

int Lightness(QRgb colour) { return QColor(colour).lightness(); }

}  // namespace

PageColours PageColoursOf(const QImage& picture, const QRect& area) {
  PageColours colours;
  const QRect inside = area.intersected(picture.rect());
  if (picture.isNull() || inside.isEmpty()) return colours;
  std::unordered_map<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[picture.pixel(x, y) & 0xffffff];
  const auto mostCommon = [&counts](const std::function<bool(QRgb)>& wanted) {
    std::optional<std::pair<QRgb, int>> best;
    for (const auto& [colour, count] : counts) {
      // Ties go to the lower value, so the choice does not depend on the map's order.
      if (wanted(colour) && (!best || count > best->second || (count == best->second && colour < best->first)))
        best = {colour, count};
    }
    return best;
  };
  colours.background = mostCommon([](QRgb) { return true; })->first;
  const int back = Lightness(colours.background);
  constexpr int kApart = 100;  // lightness steps between page and text
  if (const auto text = mostCommon([back](QRgb c) { return std::abs(Lightness(c) - back) >= kApart; }))
    colours.text = text->first;
  else
    colours.text = back < 128 ? 0xffffff : 0x202020;
  return colours;
}

CWebad::CWebad(QWidget* parent, const QRect& rect, int id, PageColours colours) : QWidget(parent), colours_(colours) {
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
    // A page that cannot be loaded gives way to ours, in the skin's colours.
    view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    view->page()->setBackgroundColor(QColor(colours_.background));
    connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
      if (ok) return;
      view->setHtml(QString::fromStdString(
          common::UnreachablePageHtml(address_.toStdString(), colours_.background, colours_.text)));
    });
  }
#endif
  if (!browser_) {
    setAutoFillBackground(true);
    QPalette plain = palette();
    plain.setColor(QPalette::Window, QColor(colours_.background));
    setPalette(plain);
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
