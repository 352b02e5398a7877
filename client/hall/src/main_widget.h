// The Qt window of the main window: black, frameless (a popup with minimise
// and maximise boxes), its close requests routed through the window
// procedure so that closing runs the window's destruction.
#pragma once
#include <QWidget>

class CSHMainWnd;

namespace hall {

class MainWidget final : public QWidget {
 public:
  explicit MainWidget(CSHMainWnd* owner);
  ~MainWidget() override;
  // The owner is gone; the widget no longer reports to it.
  void Detach() { owner_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  CSHMainWnd* owner_;
};

}  // namespace hall
