// The web page control of the updater's window. It shows the page in a
// browser view when one can run here; headless and unattended runs get a
// plain panel in the same place that only keeps the address.
#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <string>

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

class CWebad : public QWidget {
 public:
  CWebad(QWidget* parent, const QRect& rect, int id, PageColours colours = {});
  // Navigates to a narrow (ANSI) address; an empty one shows a blank page.
  void Navigate(const std::string& url);
  const QString& Address() const { return address_; }
  bool HasBrowser() const { return browser_ != nullptr; }

 private:
  QWidget* browser_ = nullptr;
  PageColours colours_;
  QString address_;
};

}  // namespace update
