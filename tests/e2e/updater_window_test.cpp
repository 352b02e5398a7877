// The installed updater's window under a real X server (Xvfb) with its
// update server down, as a player sees it: the web page, the error box and
// what the window goes on showing behind the box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QColor>
#include <QImage>
#include <csignal>
#include <optional>

#include "desktop_servers.h"
#include "e2e_support.h"
#include "support/loopback_socket.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::optional<QRect> Named(const std::vector<ShownWindow>& windows, const std::string& title) {
  for (const ShownWindow& w : windows)
    if (w.title == title) return w.geometry;
  return std::nullopt;
}

int Lightness(const QImage& shot, QPoint at) {
  return shot.rect().contains(at) ? QColor(shot.pixel(at)).lightness() : 255;
}

// Dark pixels of the window's text line (y = 205, 13 high) between two x.
int DarkPixelsOfTextLine(const QImage& shot, const QRect& window, int left, int right) {
  int dark = 0;
  for (int x = left; x < right; ++x)
    for (int y = 205; y < 218; ++y) dark += Lightness(shot, window.topLeft() + QPoint(x, y)) < 100;
  return dark;
}

// The web control (at 21, 47, 510 x 127) shows text inside the skin's frame
// round it: the page has been drawn.
bool PageDrawn(const QImage& shot, const QRect& window) {
  int dark = 0;
  for (int x = 30; x < 300; ++x)
    for (int y = 55; y < 120; ++y) dark += Lightness(shot, window.topLeft() + QPoint(x, y)) < 100;
  return dark > 50;
}

class E2EUpdaterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
    ASSERT_FALSE(x_.Display().empty()) << "Xvfb did not start";
    std::uint16_t down = 0;
    // Bound, never listening: refused at once; the socket stays open (and
    // out of the updater, close-on-exec) so that nothing else takes the port.
    downSocket_ = testsupport::BindLoopback(down, -1);
    ASSERT_GE(downSocket_, 0);
    // The page and the update server are both down, as in a package whose
    // servers are not running.
    address_ = "127.0.0.1:" + std::to_string(down);
    testsupport::WriteFile(demo_.Path() / "update.ini", "[ServerDX]\r\nAddress0=" + address_ + "\r\n");
    testsupport::WriteFile(demo_.Path() / "local.ini", "[Name]\r\nName=" + demo_.Client().stem().string() +
                                                           "\r\n[URL]\r\nHttp=http://" + address_ + "/login.html\r\n");
  }

  void TearDown() override {
    if (downSocket_ >= 0) ::close(downSocket_);
  }

  // The updater as the client starts it, its boxes shown, its page in a browser.
  Process StartUpdater() {
    auto env = demo_.Environment();
    for (const auto& [k, v] : x_.ClientEnvironment()) env[k] = v;
    env["GX_UNATTENDED"] = "0";
    // The banner is a web view: Qt WebEngine's own (uninstrumented) page
    // teardown frees an object through a base of another size, which is
    // Qt's and not ours, so a sanitized updater runs without that check.
    if (kSanitized) env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1:new_delete_type_mismatch=0";
    return Process::Start(demo_.Updater(), {"-a"}, demo_.Path(), env, demo_.Path() / "update.out");
  }

  std::vector<ShownWindow> Windows() const { return ShownWindows(x_.Display()); }
  std::string Log() const { return ReadFile(demo_.Path() / "update.log"); }

  VirtualDisplay x_;
  int downSocket_ = -1;
  DemoFolder demo_;
  std::string address_;
};

TEST_F(E2EUpdaterWindow, BehindTheErrorBoxTheStatusLineCountsAndThePassesGoOn) {
  Process updater = StartUpdater();
  // The box reports the first failed pass; the second one fails behind it
  // and its countdown (15 s) runs.
  ASSERT_TRUE(WaitFor([&] { return Count(Log(), "download failed") >= 2 && Named(Windows(), "确定"); }, 90s))
      << Log() << ReadFile(demo_.Path() / "update.out");
  const std::optional<QRect> window = Named(Windows(), "游戏平台-更新");
  ASSERT_TRUE(window.has_value());
  // The line names the server with its countdown: it runs far past the
  // "获取信息..." of a pass under way.
  QImage shot;
  EXPECT_TRUE(WaitFor(
      [&] {
        shot = GrabRoot(x_.Display());
        return !shot.isNull() && DarkPixelsOfTextLine(shot, *window, 160, 525) > 10;
      },
      10s))
      << "the status line behind the box does not show the failure";
  EXPECT_TRUE(Named(Windows(), "确定")) << "the box was closed";
  KeepScreenshot(shot, "updater_behind_box");

  // The banner is our page, in the skin's colours: the panel's colour at a
  // corner of the page that neither text nor the box covers.
  const fs::path skin = demo_.Path() / "res" / "Image" / "img_updatebk.bmp";
  const std::optional<std::uint32_t> panel = ReadBitmapFile(skin).Pixel(525, 168);
  ASSERT_TRUE(panel.has_value());
  EXPECT_EQ(shot.pixel(window->topLeft() + QPoint(525, 168)) & 0xffffff, *panel);
  EXPECT_TRUE(PageDrawn(shot, *window)) << "no page text";
  EXPECT_EQ(StopWith(updater, SIGTERM).first, 0) << ReadFile(demo_.Path() / "update.out");
}

}  // namespace
}  // namespace e2e
