// The web page control of the updater's window. It shows the page in a
// browser view when one can run here; headless and unattended runs get a
// plain panel in the same place that only keeps the address.
#pragma once
#include <QString>
#include <QWidget>
#include <string>

namespace update {

class CWebad : public QWidget {
 public:
  CWebad(QWidget* parent, const QRect& rect, int id);
  // Navigates to a narrow (ANSI) address; an empty one shows a blank page.
  void Navigate(const std::string& url);
  const QString& Address() const { return address_; }
  bool HasBrowser() const { return browser_ != nullptr; }

 private:
  QWidget* browser_ = nullptr;
  QString address_;
};

}  // namespace update
