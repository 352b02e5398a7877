// The login dialog's web banner as a real web view. Runs in its own test
// program with GX_WEB_BANNER=1; the other login tests use the plain panel.
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "login/main_dlg.h"
#include "login/web_banner.h"

TEST(WebBanner, IsAWebViewNavigatedToTheLocalIniAddress) {
  if (!WebBannerWanted()) GTEST_SKIP() << "Qt WebEngine is not built in or not asked for (GX_WEB_BANNER=1)";
  testinstall::Folder folder;
  folder.WriteDefaultSkin(1);
  CMainDlg dialog;
  ASSERT_TRUE(dialog.Create(1));
  QString url;
  ASSERT_TRUE(IsWebView(dialog.WebBanner(), &url));
  EXPECT_EQ(url, "http://127.0.0.1:1/banner.html");
  EXPECT_EQ(dialog.WebBanner()->geometry(), QRect(21, 45, 510, 127));
}

TEST(WebBanner, PanelStandsInWhenNotWanted) {
  if (WebBannerWanted()) GTEST_SKIP() << "the web view is asked for";
  testinstall::Folder folder;
  folder.WriteDefaultSkin(1);
  CMainDlg dialog;
  ASSERT_TRUE(dialog.Create(1));
  EXPECT_FALSE(IsWebView(dialog.WebBanner()));
  EXPECT_EQ(dialog.WebBanner()->geometry(), QRect(21, 45, 510, 127));
}
