// The login dialog's web banner: a real web view in the test program built
// with GX_EXPECT_WEB_VIEW (run with GX_WEB_BANNER=1), the plain panel in the
// offscreen and unattended runs of the other login tests.
#include <gtest/gtest.h>

#include "support/install_fixture.h"
#include "login/main_dlg.h"
#include "login/web_banner.h"

#ifdef GX_EXPECT_WEB_VIEW
TEST(WebBanner, IsAWebViewNavigatedToTheLocalIniAddress) {
  ASSERT_TRUE(WebBannerWanted());
  testsupport::InstallFolder folder;
  folder.WriteDefaultSkin(1);
  CMainDlg dialog;
  ASSERT_TRUE(dialog.Create(1));
  QString url;
  ASSERT_TRUE(IsWebView(dialog.WebBanner(), &url));
  EXPECT_EQ(url, "http://127.0.0.1:1/banner.html");
  EXPECT_EQ(dialog.WebBanner()->geometry(), QRect(21, 45, 510, 127));
}

#else
TEST(WebBanner, PanelStandsInWhenNotWanted) {
  EXPECT_FALSE(WebBannerWanted());
  testsupport::InstallFolder folder;
  folder.WriteDefaultSkin(1);
  CMainDlg dialog;
  ASSERT_TRUE(dialog.Create(1));
  EXPECT_FALSE(IsWebView(dialog.WebBanner()));
  EXPECT_EQ(dialog.WebBanner()->geometry(), QRect(21, 45, 510, 127));
}
#endif
