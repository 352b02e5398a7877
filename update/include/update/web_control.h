// The web page control of the updater's window. It shows the page in a
// browser view when one can run here; headless and unattended runs get a
// plain panel in the same place that only keeps the address. The browser
// comes from the web view module, opened only once the window is up, so
// that the pass's first requests do not wait for the web engine to load;
// without the module the control shows our own page for the address.
#pragma once
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <string>

namespace common {
struct WebViewModule;
}

namespace update {

// The colours of our own page, shown when the address cannot be loaded.
struct PageColours {
  QRgb background = 0xffffff;
  QRgb text = 0x202020;
};

// The skin's colours where the page sits: the picture's most common colour
// in `area`, and for the text its most common colour there that stands well
// apart from that one (the skin's own writing), else dark or white. Without
// a picture, the defaults.
PageColours PageColoursOf(const QImage& picture, const QRect& area);

// True when the window's page may be shown in a browser: web pages are
// wanted here and the web view module is installed (it is not opened).
// Usable before the application object exists.
bool BrowserWanted();

class CWebad : public QWidget {
 public:
  CWebad(QWidget* parent, const QRect& rect, int id, PageColours colours = {});
  // Navigates to a narrow (ANSI) address; an empty one shows a blank page.
  void Navigate(const std::string& url);
  const QString& Address() const { return address_; }
  bool HasBrowser() const { return browser_ != nullptr; }
  // Our page for the address, shown in place of a browser that was wanted
  // but cannot be made (the module is missing); null otherwise.
  const QLabel* OwnPage() const { return ownPage_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void StartBrowser();
  void MakeBrowser(const common::WebViewModule& module);
  void ShowOwnPage();

  bool browserTried_ = false;
  QWidget* browser_ = nullptr;
  QLabel* ownPage_ = nullptr;
  PageColours colours_;
  QString address_;
};

}  // namespace update
