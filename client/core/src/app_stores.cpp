// The application's side of the stores: CGXApp's options record and account
// fields against the program folder's stores.
#include "core/app_stores.h"

#include "core/gx_app.h"
#include "stores/stores.h"

namespace {

void ApplyAccountToApp(const ConfigStoreData& d) {
  CGXApp& app = CGXApp::GetInstance();
  app.loginKind = d.loginKind;
  app.accountName = d.accountName;
  app.passwordDigest = d.passwordDigest;
}

void TakeAccountFromApp(ConfigStoreData& d) {
  CGXApp& app = CGXApp::GetInstance();
  d.loginKind = app.loginKind;
  d.accountName = app.accountName;
  d.passwordDigest = app.passwordDigest;
}

// Reads the store as a fresh login event object would: the account fields
// go to the application. Nothing is read from a file that is not there.
ConfigStoreData LoadForRewrite() {
  ConfigStoreData d;
  TakeAccountFromApp(d);
  ConfigStoreData read;
  if (ReadConfigStoreFile(ConfigStorePath(), read) == StoreRead::Read) {
    d = read;
    ApplyAccountToApp(d);
  }
  return d;
}

}  // namespace

bool LoadOptionsStore() {
  return ReadOptionsStoreFile(OptionsStorePath(), CGXApp::GetInstance().options) != StoreRead::Unavailable;
}

bool SaveOptionsStore() { return WriteOptionsStoreFile(OptionsStorePath(), CGXApp::GetInstance().options); }

bool IsAutoLogin() {
  ConfigStoreData d = LoadForRewrite();
  WriteConfigStoreFile(ConfigStorePath(), d);
  return d.autoLogin != 0;
}

void SetAutoLogin(std::int32_t flag) {
  ConfigStoreData d = LoadForRewrite();
  d.autoLogin = flag;
  // Automatic login logs in with the saved password digest.
  if (flag != 0) d.savePassword = 1;
  WriteConfigStoreFile(ConfigStorePath(), d);
}
