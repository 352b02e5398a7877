#include "update/web_control.h"

#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/codepage.h"
#include "platform/web_pages.h"

#include "common/unreachable_page.h"
#include "common/web_view_module.h"

namespace update {
namespace {

QString UnreachablePage(const QString& address, const PageColours& colours) {
  return QString::fromStdString(common::UnreachablePageHtml(address.toStdString(), colours.background, colours.text));
}

int Lightness(QRgb colour) { return QColor(colour).lightness(); }

}  // namespace

bool BrowserWanted() {
#ifdef GX_HAVE_WEBENGINE
  return platform::WebPagesWanted() && common::WebViewModuleInstalled();
#else
  return false;
#endif
}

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
  setAutoFillBackground(true);
  QPalette plain = palette();
  plain.setColor(QPalette::Window, QColor(colours_.background));
  plain.setColor(QPalette::WindowText, QColor(colours_.text));
  setPalette(plain);
}

void CWebad::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (browserTried_) return;
  browserTried_ = true;
  // After what the window has already queued (the pass's start): loading the
  // engine takes a while and must not hold up the first request.
  QMetaObject::invokeMethod(this, &CWebad::StartBrowser, Qt::QueuedConnection);
}

void CWebad::StartBrowser() {
#ifdef GX_HAVE_WEBENGINE
  if (!platform::WebPagesWanted()) return;
  const common::WebViewModule& module = common::OpenWebViewModule("update");
  if (!module.Usable()) return ShowOwnPage();
  MakeBrowser(module);
#endif
}

void CWebad::MakeBrowser(const common::WebViewModule& module) {
  browser_ = module.create(this, address_.isEmpty() ? QStringLiteral("about:blank") : address_,
                           UnreachablePage(address_, colours_));
  if (module.setBackground) module.setBackground(browser_, colours_.background);
  layout()->addWidget(browser_);
  browser_->show();
}

void CWebad::ShowOwnPage() {
  ownPage_ = new QLabel(this);
  ownPage_->setTextFormat(Qt::RichText);
  ownPage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ownPage_->setWordWrap(true);
  ownPage_->setContentsMargins(16, 12, 16, 12);  // as the page's own padding
  ownPage_->setText(UnreachablePage(address_, colours_));
  layout()->addWidget(ownPage_);
  ownPage_->show();
}

void CWebad::Navigate(const std::string& url) {
  address_ = QString::fromStdString(platform::AnsiToUtf8(url));
  // A browser or page not made yet takes the address once it is made.
  if (ownPage_) ownPage_->setText(UnreachablePage(address_, colours_));
  if (browser_) {
    delete browser_;
    browser_ = nullptr;
    MakeBrowser(common::OpenedWebViewModule());
  }
}

}  // namespace update
