// The updater's one window (dialog 1000): a frameless 550 x 286 picture with
// two bitmap buttons, a web page, the pass's texts and a progress bar. It
// runs the pass and gives it its timer and its exits.
#pragma once
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <memory>
#include <string>

#include "platform/window_drag.h"
#include "update/update_args.h"
#include "update/update_pass.h"

class QMenu;

namespace update {

class CBitmapButton;
class CWebad;

constexpr int IDC_MIN_BUTTON = 1001;
constexpr int IDC_CLOSE_BUTTON = 1002;
constexpr int IDC_WEB = 1006;
constexpr int ID_CONNECT_SERVER = 32776;
constexpr int ID_SYS_ABOUT = 16;

class CUpdateDlg : public QDialog, private PassHost {
 public:
  // `pollPeriodMs` is the period of the progress timer (kProgressPeriodMs;
  // tests may change it).
  CUpdateDlg(const WebpullApi* webpull, std::string& pendingReplacement, const UpdateArgs& args,
             int pollPeriodMs = kProgressPeriodMs);
  ~CUpdateDlg() override;

  CUpdatePass& Pass() { return *pass_; }
  CBitmapButton* MinButton() const { return minButton_; }
  CBitmapButton* CloseButton() const { return closeButton_; }
  CWebad* Web() const { return web_; }
  bool PicturesReleased() const { return background_.isNull() && bar_.isNull(); }
  bool ProgressTimerActive() const { return progressTimer_.isActive(); }

  // The window's menu: a frameless window has no system menu, so the entry
  // that shows the about box ("连接服务器") sits on the context menu.
  QMenu* CreateWindowMenu(QWidget* parent);
  void ShowAboutBox();

  void reject() override;  // the cancel path (Escape, close, end of the pass)
  void accept() override;  // Enter does nothing

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog(const UpdateArgs& args);
  void ReleasePictures();

  void StartProgressTimer() override;
  void StopProgressTimer() override;
  void InvalidateProgressBand() override;
  void PostCancel() override;
  void EndDialog(int result) override;
  bool ConfirmCancel() override;

  std::unique_ptr<CUpdatePass> pass_;
  QImage background_;
  QImage bar_;
  CBitmapButton* minButton_ = nullptr;
  CBitmapButton* closeButton_ = nullptr;
  CWebad* web_ = nullptr;
  QTimer progressTimer_;
  int pollPeriodMs_;
  platform::WindowDrag drag_;
};

}  // namespace update
