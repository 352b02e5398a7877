// The application's side of the stores: the automatic-login flag and the
// options record of CGXApp against the program folder's stores.
#include <gtest/gtest.h>

#include "core/app_stores.h"
#include "core/gx_app.h"
#include "platform/program_folder.h"
#include "stores/stores.h"
#include "support/temp_folder.h"
#include "test_support.h"

namespace {

class AppStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGXApp& app = CGXApp::GetInstance();  // made first, so that its "net.txt" stays in the tests' program folder
    platform::OverrideProgramFolderForTesting(temp.Path());
    app.loginKind = 1;
    app.accountName.clear();
    app.passwordDigest.clear();
    app.options.SetDefaults();
  }
  void TearDown() override {
    platform::OverrideProgramFolderForTesting(coretest::TestProgramFolder());
    CGXApp::GetInstance().options.SetDefaults();
  }
  testsupport::TempFolder temp{"stores"};
};

}  // namespace

TEST_F(AppStoresTest, AutoLoginFlagIsKeptAndAccountGoesToTheApplication) {
  ConfigStoreData d;
  d.history0 = {u"alice01", u"bobby"};
  d.savePassword = 1;
  d.autoLogin = 0;
  d.loginKind = 0;
  d.accountName = u"alice01";
  d.passwordDigest = u"0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(WriteConfigStoreFile(ConfigStorePath(), d));
  EXPECT_FALSE(IsAutoLogin());
  CGXApp& app = CGXApp::GetInstance();
  EXPECT_EQ(app.accountName, u"alice01");
  EXPECT_EQ(app.loginKind, 0);
  EXPECT_EQ(app.passwordDigest, d.passwordDigest);
  SetAutoLogin(1);
  EXPECT_TRUE(IsAutoLogin());
  ConfigStoreData back;
  ASSERT_EQ(ReadConfigStoreFile(ConfigStorePath(), back), StoreRead::Read);
  EXPECT_EQ(back.autoLogin, 1);
  EXPECT_EQ(back.history0, d.history0);  // the rest is written back as read
  SetAutoLogin(0);
  EXPECT_FALSE(IsAutoLogin());
}

TEST_F(AppStoresTest, OptionsStoreOfTheProgramFolder) {
  CGXApp& app = CGXApp::GetInstance();
  app.options.SetI32(0, 1280);
  ASSERT_TRUE(SaveOptionsStore());
  app.options.SetDefaults();
  ASSERT_TRUE(LoadOptionsStore());
  EXPECT_EQ(app.options.I32(0), 1280);
  EXPECT_TRUE(std::filesystem::exists(temp.Path() / "info.db"));
}
