// The registration dialog (template 210): region lists, account name, two
// password boxes, nickname, sex, referrer and a local verification code.
// Inputs are checked in a fixed order before the request goes out; the
// server's answer arrives as UM_REG_RESULT. Result 1 after a registration
// handed to the login dialog, 2 when closed.
#pragma once
#include <memory>
#include <string>
#include "login/gx_image.h"
#include "login/login_res.h"
#include "login/region_lists.h"
#include "login/skin_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class CBitmapButton;

class CRegistDlg : public CSkinDialog {
 public:
  enum : int {
    kClose = 2,
    kReset = 1032,
    kRegister = 1033,
    kGetCode = 1034,
    kTerms = 1035,
    kCode = 1036,
    kReferrer = 1037,
    kSex = 1038,
    kNickname = 1039,
    kPassword2 = 1040,
    kPassword1 = 1041,
    kAccount = 1042,
    kCounty = 1043,
    kCity = 1044,
    kProvince = 1045,
  };
  static constexpr int kRegistered = 1, kClosed = 2;
  // The notice for a password with characters the ANSI code page cannot hold.
  static constexpr const char16_t* kPasswordCharsNotice = u"密码中含有无法使用的字符，请只用字母、数字和常用符号！";

  CRegistDlg();
  ~CRegistDlg() override;

  // Opening steps 1-9 over `owner`, without running the dialog.
  void Open(QWidget* owner);
  // Opens and runs the dialog modally; returns 1 or 2. In a run that is
  // stopping it does not open: the registration connection is closed and
  // the result is 2.
  int DoModal(QWidget* owner);
  // The owner goes away (a login succeeded): ends the dialog and its notice
  // as the close button does.
  void CloseWithOwner() { End(kClosed); }

  void OnGetCode();
  void OnReset();
  void OnRegister();
  void OnRegResult(int code);

  const std::string& ExpectedCode() const { return expectedCode_; }
  CRegionLists& Regions() { return regions_; }
  const CGXImage& Background() const { return background_; }

 protected:
  std::intptr_t OnWindowMessage(std::uint32_t msg, platform::WParam w, platform::LParam l) override;
  void paintEvent(QPaintEvent* event) override;
  void reject() override;  // Escape: the close button

 private:
  void BuildControls();
  void Notice(const char16_t* caption, const char16_t* text);
  void End(int result);
  QString Text(int id, int maxChars) const;

  CBitmapButton* register_ = nullptr;
  CBitmapButton* close_ = nullptr;
  CBitmapButton* reset_ = nullptr;
  CBitmapButton* getCode_ = nullptr;
  QCheckBox* terms_ = nullptr;
  QComboBox* province_ = nullptr;
  QComboBox* city_ = nullptr;
  QComboBox* county_ = nullptr;
  QComboBox* sex_ = nullptr;
  std::string expectedCode_;
  CGXImage background_;
  CGXLoginRes res_;
  CResScript lists_;
  CRegionLists regions_;
  bool opened_ = false;
  bool ended_ = false;
};
