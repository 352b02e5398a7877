// The login dialog's web banner: a real web view in the test program built
// with GX_EXPECT_WEB_VIEW (run with GX_WEB_BANNER=1), the plain panel in the
// offscreen and unattended runs of the other login tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <map>

#include "support/install_fixture.h"
#include "support/wait.h"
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

// The address of local.ini refuses connections (port 1): the banner shows our
// page on the skin's colour under it, with text on it, not the engine's white
// error page.
TEST(WebBanner, AnUnreachablePageGivesWayToOursInTheSkinsColour) {
  testsupport::InstallFolder folder;
  folder.WriteDefaultSkin(1);
  CMainDlg dialog;
  ASSERT_TRUE(dialog.Create(1));
  dialog.show();
  const QRect place = dialog.WebBanner()->geometry();
  QImage skin(place.right() + 1, place.bottom() + 1, QImage::Format_RGB32);
  skin.fill(Qt::white);
  dialog.BackgroundPicture().Draw(skin);
  double r = 0, g = 0, b = 0;
  for (int y = place.top(); y <= place.bottom(); ++y)
    for (int x = place.left(); x <= place.right(); ++x) {
      r += qRed(skin.pixel(x, y));
      g += qGreen(skin.pixel(x, y));
      b += qBlue(skin.pixel(x, y));
    }
  const double n = double(place.width()) * place.height();
  const QColor expected(int(r / n), int(g / n), int(b / n));
  ASSERT_NE(expected, QColor(Qt::white)) << "the test skin must not be white under the banner";
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
  };
  QImage shot;
  const bool ours = testsupport::WaitFor(
      [&] {
        QApplication::processEvents();
        shot = dialog.WebBanner()->grab().toImage();
        return !shot.isNull() && near(shot.pixelColor(2, 2), expected) &&
               near(shot.pixelColor(shot.width() - 3, shot.height() - 3), expected);
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(ours) << "corner " << shot.pixelColor(2, 2).name().toStdString() << ", skin "
                    << expected.name().toStdString();
  // Text is drawn on it: a good share of pixels far from the background.
  int text = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (std::abs(qGray(shot.pixel(x, y)) - qGray(expected.rgb())) > 60) ++text;
  EXPECT_GT(text, 200);
  QString url;
  ASSERT_TRUE(IsWebView(dialog.WebBanner(), &url));
  EXPECT_EQ(url, "http://127.0.0.1:1/banner.html");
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
