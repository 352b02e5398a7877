// The login dialog (template 129): account box with the remembered
// accounts, password box, automatic-login and save-password boxes, a web
// banner, and the login, register, minimise and close buttons. Runs modeless
// in the login phase; the network code reaches it through its window handle.
#pragma once
#include <QPointer>
#include <memory>
#include <string>
#include "core/services.h"
#include "login/gx_image.h"
#include "login/login_event.h"
#include "login/login_res.h"
#include "login/skin_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class CBitmapButton;
class CRegistDlg;

class CMainDlg : public CSkinDialog, public core::ILoginDialog {
 public:
  // Control numbers of template 129.
  enum : int {
    kLogin = 1,
    kClose = 2,
    kAccount = 1001,
    kPassword = 1002,
    kAutoLogin = 1003,
    kSavePassword = 1004,
    kPlatformAccount = 1006,
    kRegister = 1008,
    kPasswordButton = 1009,
    kSettings = 1015,
    kMinimise = 1016,
    kButton3 = 1017,
    kWebBanner = 1020,
  };

  CMainDlg();
  ~CMainDlg() override;

  // ILoginDialog: runs the opening steps and shows the dialog.
  bool Create(int showCommand) override;
  platform::WindowHandle Window() const override { return Handle(); }

  // The commands of the buttons (also reached through WM_COMMAND_MESSAGE).
  void OnLoginCommand();
  void OnCloseCommand();

  bool IsBusy() const { return busy_ != 0; }
  bool IsDestroyed() const { return destroyed_; }
  // The selected entry of the account box, -1 when the text was typed.
  int AccountSelection() const;
  CGXLoginEvent& Event() { return event_; }
  const CMemDC& BackBuffer() const { return backBuffer_; }
  const CGXImage& BackgroundPicture() const { return background_; }
  const CGXImage& OverlayPicture() const { return overlay_; }
  // The version text read at opening (game.ini [VERSION] version).
  const std::u16string& VersionText() const { return version_; }
  QWidget* WebBanner() const { return Control(kWebBanner); }

 protected:
  std::intptr_t OnWindowMessage(std::uint32_t msg, platform::WParam w, platform::LParam l) override;
  void paintEvent(QPaintEvent* event) override;
  void reject() override;  // Escape acts as the close button
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void Opening();
  bool OpeningWithStores();
  void SelectAccount(int index);
  void OnLoginState(int busy, int code);
  void OnLoginDone();
  void OnRegConnected();
  void OnRegAccountReady();
  void EndDialog(int exitCode);
  std::u16string AccountText() const;  // selected entry or typed text, 12 at most

  CBitmapButton* login_ = nullptr;
  CBitmapButton* register_ = nullptr;
  CBitmapButton* close_ = nullptr;
  CBitmapButton* minimise_ = nullptr;
  CBitmapButton* button3_ = nullptr;  // control 1017
  QComboBox* account_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* autoLogin_ = nullptr;
  QCheckBox* savePassword_ = nullptr;
  CGXLoginRes res_;
  CGXImage background_;
  CGXImage overlay_;
  CGXLoginEvent event_;
  std::uint8_t listSelector_ = 0;  // the dialog works with history0
  int serverNumber_ = 1;           // server group "DX"
  CMemDC backBuffer_;
  int busy_ = 0;
  bool typedSinceSelection_ = false;
  bool skinned_ = false;  // sized (and so shaped) by the background picture
  bool destroyed_ = false;
  std::u16string version_;
  CRegistDlg* regDialog_ = nullptr;  // while OnRegConnected runs it
};

// Installs the login dialog's factory into the client's services.
void InstallLoginServices(core::ClientServices& services);
