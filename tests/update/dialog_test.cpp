// The updater's window, offscreen: its layout, painting, the user's ways
// out and a whole pass run by its own timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "common/web_view_module.h"
#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "support/scoped_env.h"
#include "update/bitmap_button.h"
#include "update/update_dlg.h"
#include "update/web_control.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

using namespace std::chrono_literals;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Handed to nearly every window built here. The test of a server that is down leaves it out and
// runs on the window's own default poll.
constexpr int kFastPoll = 50;  // ms; a slower poll than the window's own, as a loaded machine gives

// ASSERT_TRUE returns from this helper only. When a picture cannot be saved, SetUp still runs to
// its end, and GoogleTest then skips the test body because of the fatal failure.
void SaveBmp(const fs::path& path, QSize size, QColor colour) {
  fs::create_directories(path.parent_path());
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "BMP"));
}

class DialogTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    // The colours carry the paint checks: on a white background only text counts as dark, and a
    // red pixel in the band can only be the bar. The bar's picture is 500 pixels wide, which makes
    // 5 pixels for each percent.
    SaveBmp(Install("res/Image/img_updatebk.bmp"), QSize(550, 286), Qt::white);
    SaveBmp(Install("res/Image/Loading.bmp"), QSize(500, 10), Qt::red);
    ServePlatformGroups("1.0.0");
  }

  // Serves one listed file of which only the first 64 KiB come until the
  // test ends, so that the window sits in its download.
  void ServeHeldFile() {
    WriteServed("verser.ini", "[vers]\r\nbig.dat=2.0\r\n");
    WriteServed("big.dat", std::string(1 << 20, 'b'));
    server_->HoldAfter("/big.dat", 64 * 1024);
  }

  // Runs the window; `step` is called every 20 ms while it runs.
  int Run(update::CUpdateDlg& dialog, const std::function<void()>& step = {}) {
    // A local timer, so the ticks end with this call and `step` may capture the caller's locals by
    // reference. Without a `step` the timer is never started.
    QTimer ticker;
    if (step) {
      QObject::connect(&ticker, &QTimer::timeout, step);
      ticker.start(20);
    }
    // The dialog is the timer's context object, so a dialog destroyed before the minute is over
    // takes the pending call with it. 99 is neither Accepted (1) nor Rejected (0), so a run cut
    // off here fails the callers' comparison of the result.
    QTimer::singleShot(60000, &dialog, [&dialog] { dialog.done(99); });  // never hang
    return dialog.exec();
  }

  // Used as the condition of a `step`: ticks that come too early do nothing, and the user's action
  // lands in the middle of a transfer that cannot finish by itself.
  bool Receiving(update::CUpdateDlg& dialog) {
    // In the held file, not in one of the lists before it.
    const update::CUpdatePass& pass = dialog.Pass();
    return pass.CurrentFile() == "big.dat" && pass.LastStatus() == 1 && pass.HaveBytes() > 0;
  }

  std::string pending_;
};

TEST_F(DialogTest, TheWindowIsLaidOutAsDesigned) {
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  EXPECT_EQ(dialog.size(), QSize(550, 286));
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("游戏平台-更新"));
  EXPECT_FALSE(dialog.windowIcon().isNull());
  EXPECT_EQ(dialog.MinButton()->geometry(), QRect(462, 4, 38, 20));
  EXPECT_EQ(dialog.CloseButton()->geometry(), QRect(499, 4, 46, 20));
  EXPECT_EQ(dialog.MinButton()->CurrentBitmap().size(), QSize(38, 20));
  EXPECT_EQ(dialog.CloseButton()->CurrentBitmap().size(), QSize(46, 20));
  EXPECT_EQ(dialog.Web()->geometry(), QRect(21, 47, 510, 127));
  EXPECT_EQ(dialog.Web()->Address(), QStringLiteral("http://127.0.0.1:1/page"));
  EXPECT_FALSE(dialog.Web()->HasBrowser());  // headless
  EXPECT_FALSE(dialog.PicturesReleased());
  // Four different looks for each button.
  const auto bitmaps = update::CloseButtonBitmaps();
  // Starting `j` at i + 1 compares each of the six pairs once. The pixmaps are turned into images
  // because QImage compares pixels.
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(bitmaps[i].toImage(), bitmaps[j].toImage()) << i << " " << j;
  }
  // The pass starts only once the window runs.
  EXPECT_FALSE(dialog.Pass().HasTask());
}

// Our own page (the address cannot be loaded) takes the skin's colours
// where it sits: the panel's colour and the skin's writing on it.
struct PageColourCase {
  const char* name;
  QColor panel;
  QColor writing;  // invalid: none
  QRgb background, text;
};
void PrintTo(const PageColourCase& c, std::ostream* os) { *os << c.name; }

class PageColourTest : public ::testing::TestWithParam<PageColourCase> {};

TEST_P(PageColourTest, ThePageTakesTheSkinsColoursUnderIt) {
  const PageColourCase& c = GetParam();
  const QRect area(21, 47, 510, 127);
  QImage skin(550, 286, QImage::Format_RGB32);
  skin.fill(QColor(38, 96, 170));  // the window round the panel: not counted
  {
    QPainter p(&skin);
    p.fillRect(area, c.panel);
    if (c.writing.isValid()) {
      QFont font;
      font.setPixelSize(20);
      p.setFont(font);
      p.setPen(c.writing);
      p.drawText(area, Qt::AlignCenter, QStringLiteral("正在检查新版本，请稍候……"));
    }
  }
  const update::PageColours colours = update::PageColoursOf(skin, area);
  EXPECT_EQ(colours.background, c.background);
  EXPECT_EQ(colours.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Skins, PageColourTest,
    ::testing::Values(
        PageColourCase{"light_panel_with_writing", QColor(240, 245, 252), QColor(38, 96, 170), 0xf0f5fc, 0x2660aa},
        PageColourCase{"light_panel_without_writing", QColor(240, 245, 252), QColor(), 0xf0f5fc, 0x202020},
        PageColourCase{"dark_panel_without_writing", QColor(20, 30, 60), QColor(), 0x141e3c, 0xffffff},
        // Writing too close to the panel is no text colour.
        PageColourCase{"faint_writing", QColor(240, 245, 252), QColor(220, 225, 235), 0xf0f5fc, 0x202020}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageColours, WithoutAPictureThePageIsDarkOnWhite) {
  const update::PageColours colours = update::PageColoursOf(QImage(), QRect(21, 47, 510, 127));
  EXPECT_EQ(colours.background, 0xffffffu);
  EXPECT_EQ(colours.text, 0x202020u);
  // A picture smaller than the window: only what lies inside it counts.
  QImage small(30, 60, QImage::Format_RGB32);
  small.fill(QColor(1, 2, 3));
  EXPECT_EQ(update::PageColoursOf(small, QRect(21, 47, 510, 127)).background, 0x010203u);
}

TEST_F(DialogTest, TheWindowShowsTheProgramsIconWhenTheApplicationHasOne) {
  // Taken while the application has no icon, so that it can serve as the reference for the
  // fallback compared at the end.
  const QIcon drawn = update::UpdateIcon();
  QPixmap red(24, 24);
  red.fill(Qt::red);
  // The application icon is global to the process, so it is set only around the construction and
  // cleared before the checks. That the window still shows red afterwards proves it keeps the icon
  // itself; a widget without its own icon would follow the application's.
  QGuiApplication::setWindowIcon(QIcon(red));
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  QGuiApplication::setWindowIcon(QIcon());
  EXPECT_EQ(dialog.windowIcon().availableSizes(), QList<QSize>{QSize(24, 24)});
  EXPECT_EQ(dialog.windowIcon().pixmap(24, 24).toImage().pixelColor(12, 12), QColor(Qt::red));
  // Without one, the drawn icon (16, 32 and 48 pixels).
  EXPECT_EQ(update::UpdateIcon().availableSizes(), drawn.availableSizes());
  EXPECT_EQ(drawn.availableSizes().size(), 3);
}

TEST_F(DialogTest, AWholePassRunsOnTheWindowsTimerAndStartsTheClient) {
  // An empty section lists no files, so the pass needs just the two lists and the requests can be
  // compared exactly.
  WriteServed("verser.ini", "[vers]\r\n");
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  EXPECT_EQ(Run(dialog), QDialog::Rejected);
  EXPECT_TRUE(dialog.Pass().Finished());
  EXPECT_EQ(server_->RequestedPaths(), (std::vector<std::string>{"/ver.lua", "/verser.ini"}));
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
  EXPECT_TRUE(WaitForOpened(0).empty());
}

// Calls `added` whenever a child is added to `watched`.
class ChildWatch : public QObject {
 public:
  ChildWatch(QObject* watched, std::function<void()> added) : added_(std::move(added)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) added_();
    return false;
  }

 private:
  std::function<void()> added_;
};

// A display that shows pages, but no web view module beside the program: the
// banner shows our page for the address in the skin's colours once the
// window is up, and the pass runs to its end as it does without a banner.
TEST_F(DialogTest, WithoutTheWebViewModuleTheBannerShowsOurPageAndThePassGoesOn) {
  ASSERT_FALSE(fs::exists(platform::ProgramFile().parent_path() / common::kWebViewModuleFile));
  testsupport::ScopedEnv banner("GX_WEB_BANNER", "1");
  WriteServed("verser.ini", "[vers]\r\n");
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  EXPECT_EQ(dialog.Web()->OwnPage(), nullptr);  // nothing is opened before the window is up
  // Where the module is looked for, the pass's first download is already
  // under way: loading the engine never holds it up.
  std::optional<bool> passStartedFirst;
  ChildWatch watch(dialog.Web(), [&] {
    if (!passStartedFirst) passStartedFirst = dialog.Pass().HasTask() || !server_->RequestedPaths().empty();
  });
  CaptureStderr();
  const int result = Run(dialog);
  const std::string output = GetCapturedStderr();
  EXPECT_EQ(passStartedFirst, std::optional<bool>(true));
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_TRUE(dialog.Pass().Finished());
  EXPECT_EQ(server_->RequestedPaths(), (std::vector<std::string>{"/ver.lua", "/verser.ini"}));
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
  EXPECT_NE(output.find("update: web pages are not shown: cannot open"), std::string::npos) << output;
  EXPECT_FALSE(dialog.Web()->HasBrowser());
  ASSERT_NE(dialog.Web()->OwnPage(), nullptr);
  const QString page = dialog.Web()->OwnPage()->text();
  EXPECT_TRUE(page.contains(QStringLiteral("http://127.0.0.1:1/page"))) << page.toStdString();
  // The white skin's panel, and the dark text that reads on it.
  EXPECT_TRUE(page.contains(QStringLiteral("background:#ffffff"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("color:#202020"))) << page.toStdString();
}

// What the line y = 205 and the bar show at three moments of a pass: the
// status text always (x = 40), the file's name (x = 120) only for a listed
// file, the size, percentage and rate (x = 350 on) and the bar only once
// bytes have arrived.
struct PaintCase {
  const char* name;
  const char* heldPath;    // the download the pass is kept in
  std::int64_t heldAfter;  // bytes of it that arrive
  bool fileShown;
  bool figuresShown;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

class DialogPaintTest : public DialogTest, public ::testing::WithParamInterface<PaintCase> {};

// Counts over columns `left` to right - 1 and the 13 rows from 205 to 217. White has lightness 255
// and pure red 127, so neither the background nor the bar's colour is counted, only dark text.
int DarkPixels(const QImage& shot, int left, int right) {
  int dark = 0;
  for (int x = left; x < right; ++x) {
    for (int y = 205; y < 218; ++y) dark += shot.pixelColor(x, y).lightness() < 100;
  }
  return dark;
}

TEST_P(DialogPaintTest, TheProgressBandShowsWhatThePassHas) {
  const PaintCase& c = GetParam();
  ServeHeldFile();
  std::string verLua = ReadFile(Served("ver.lua"));
  // Each added line is 103 bytes, so 640 of them make 65920 bytes. The list is then far longer
  // than the 8 KiB let through in the second case, and that download really stops partway.
  for (int i = 0; i < 640; ++i) verLua += ";" + std::string(100, 'p') + "\r\n";  // 64 KiB and more
  WriteServed("ver.lua", verLua);
  server_->HoldAfter(c.heldPath, c.heldAfter);
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  QImage shot;
  std::int64_t percent = 0;
  // Takes one picture at the wanted moment and then closes the window. The null check on `shot`
  // keeps later ticks from replacing the picture.
  Run(dialog, [&] {
    const update::CUpdatePass& pass = dialog.Pass();
    // The last request must be the held one, as bytes counted for an earlier download would
    // otherwise satisfy the test below. With `heldAfter` at 0 the byte comparison never holds
    // anything back, and this condition alone decides.
    const bool requested = !server_->RequestedPaths().empty() && server_->RequestedPaths().back() == c.heldPath;
    if (!shot.isNull() || !requested || pass.HaveBytes() < c.heldAfter) return;
    if (c.heldAfter > 0 && pass.LastStatus() != 1) return;
    // Read in the same handler as the grab, with no events run in between, so the figure and the
    // painted bar describe the same state. The total may still be 0, hence the guard before
    // dividing.
    percent = pass.TotalBytes() > 0 ? pass.HaveBytes() * 100 / pass.TotalBytes() : 0;
    shot = dialog.grab().toImage();
    dialog.CloseButton()->click();
  });
  // A null picture means the moment never came before the run ended, and the pixel checks would
  // mean nothing.
  ASSERT_FALSE(shot.isNull());

  EXPECT_EQ(DarkPixels(shot, 0, 40), 0);
  EXPECT_GT(DarkPixels(shot, 40, 118), 10);
  EXPECT_EQ(DarkPixels(shot, 120, 345) > 0, c.fileShown);
  EXPECT_EQ(DarkPixels(shot, 350, 525) > 0, c.figuresShown);
  // Just inside the bar's left end at x = 25, so it is red as soon as the bar is at least two
  // pixels long.
  EXPECT_EQ(shot.pixelColor(26, 228), c.figuresShown ? QColor(Qt::red) : QColor(Qt::white));
  if (c.figuresShown) {
    ASSERT_GT(percent, 0);
    ASSERT_LT(percent, 90);
    // Looks two pixels to each side of the bar's end. For big.dat, 64 KiB of 1 MiB is 6 percent
    // after integer division, so the bar ends at 25 + 5 * 6 = 55: x = 53 must be red and x = 57
    // white.
    EXPECT_EQ(shot.pixelColor(25 + 5 * static_cast<int>(percent) - 2, 228), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(25 + 5 * static_cast<int>(percent) + 2, 228), QColor(Qt::white));
  }
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Moments, DialogPaintTest,
                         ::testing::Values(PaintCase{"version_list_asked", "/ver.lua", 0, false, false},
                                           PaintCase{"version_list_arriving", "/ver.lua", 8 * 1024, false, true},
                                           PaintCase{"listed_file_arriving", "/big.dat", 64 * 1024, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, TheCloseButtonLeavesAtOnceWithoutTheClient) {
  ServeHeldFile();
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  const int result = Run(dialog, [&] {
    // The held file keeps the pass unfinished, so Accepted can only come from this click and not
    // from a pass that ended by itself.
    if (Receiving(dialog)) QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(WaitForClientStarts(0).empty());
  EXPECT_TRUE(WaitForOpened(0).empty());
}

TEST_F(DialogTest, EscapeAsksAndLeavesThroughTheDownloadPageToTheClient) {
  ServeHeldFile();
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  CaptureStderr();
  const int result = Run(dialog, [&] {
    if (Receiving(dialog)) QTest::keyClick(dialog.Web(), Qt::Key_Escape);  // wherever the focus is
  });
  // Collected before the checks: GoogleTest allows one stderr capture at a time, and a test that
  // returned early would leave it open for the next one.
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_NE(log.find("message box: 用户取消 | 是否取消更新?"), std::string::npos) << log;
  EXPECT_EQ(WaitForOpened(1), std::vector<std::string>{"http://127.0.0.1:1/down"});
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
}

// Differs from Escape in that nothing is asked, yet the result is the same Rejected and the client
// still starts. The close button, by contrast, gives Accepted and no client.
TEST_F(DialogTest, ACloseMessageTakesTheCancelPathAndReleasesThePictures) {
  ServeHeldFile();
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  CaptureStderr();
  const int result = Run(dialog, [&] {
    if (Receiving(dialog)) dialog.close();
  });
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(log.find("是否取消更新?"), std::string::npos);  // no Escape, no question
  EXPECT_TRUE(dialog.PicturesReleased());
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
}

TEST_F(DialogTest, AServerThatIsDownIsNamedInTheStatusLineWithTheCountdown) {
  const std::string address = "127.0.0.1:" + std::to_string(testsupport::TestHttpServer::UnusedPort());
  WriteInstall("update.ini", "[ServerDX]\r\nAddress0=" + address + "\r\n");
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""});
  QImage shot;
  std::string status;
  CaptureStderr();
  const int result = Run(dialog, [&] {
    if (!shot.isNull() || !dialog.Pass().WaitingToRetry()) return;
    status = platform::AnsiToUtf8(dialog.Pass().StatusText());
    shot = dialog.grab().toImage();
    dialog.CloseButton()->click();
  });
  const std::string log = GetCapturedStderr();
  ASSERT_FALSE(shot.isNull()) << log;
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(status.rfind("无法连接更新服务器 " + address + "，", 0), 0u) << status;
  EXPECT_NE(status.find(" 秒后重试..."), std::string::npos) << status;
  // The line runs past the 220 pixels of a status beside a file name.
  EXPECT_GT(DarkPixels(shot, 40, 118), 10);
  EXPECT_GT(DarkPixels(shot, 262, 525), 10);
  EXPECT_EQ(shot.pixelColor(26, 228), QColor(Qt::white));  // no bar
  EXPECT_TRUE(WaitForClientStarts(0).empty());
}

// Records the status line each time the window is really painted (not a
// grab, which paints on demand).
class PaintedStatus : public QObject {
 public:
  explicit PaintedStatus(update::CUpdateDlg& dialog) : dialog_(dialog) { dialog.installEventFilter(this); }
  std::vector<std::string> texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialog_ && event->type() == QEvent::Paint) {
      const std::string text = platform::AnsiToUtf8(dialog_.Pass().StatusText());
      if (texts.empty() || texts.back() != text) texts.push_back(text);
    }
    return false;
  }

 private:
  update::CUpdateDlg& dialog_;
};

// The box that reports the first failure is a real one here, not the
// unattended run's line on standard error.
class ShownBoxes {
 public:
  ShownBoxes() : was_(std::getenv("GX_UNATTENDED")) { ::unsetenv("GX_UNATTENDED"); }
  ~ShownBoxes() {
    if (was_) ::setenv("GX_UNATTENDED", "1", 1);
  }
  static QMessageBox* Open() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

 private:
  bool was_;
};

TEST_F(DialogTest, TheWindowBehindTheErrorBoxGoesOnCountingAndRetrying) {
  const std::string address = "127.0.0.1:" + std::to_string(testsupport::TestHttpServer::UnusedPort());
  WriteInstall("update.ini", "[ServerDX]\r\nAddress0=" + address + "\r\n");
  ShownBoxes boxes;
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  // The second pause is the longer one: its first count is shown by no
  // earlier pass.
  dialog.Pass().SetRetryDelays({1500ms, 2500ms});
  dialog.show();
  PaintedStatus painted(dialog);
  std::size_t paintedBeforeBox = 0;
  int failedBeforeBox = 0;
  bool boxSeen = false;
  QTimer watcher;
  // Runs inside the box's own loop as well as the window's.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QMessageBox* box = ShownBoxes::Open();
    if (!box) return;
    if (!boxSeen) {
      boxSeen = true;
      paintedBeforeBox = painted.texts.size();
      failedBeforeBox = dialog.Pass().FailedPasses();
      return;
    }
    // Two more passes have failed behind the box: leave it.
    if (dialog.Pass().FailedPasses() >= failedBeforeBox + 2) box->accept();
  });
  watcher.start(20);
  const int result = Run(dialog, [&] {
    if (boxSeen && !ShownBoxes::Open()) dialog.CloseButton()->click();
  });
  ASSERT_TRUE(boxSeen);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_GE(dialog.Pass().FailedPasses(), failedBeforeBox + 2);
  // While the box was open the window showed the first failure counting
  // down and the second one's count.
  const std::vector<std::string> behindBox(painted.texts.begin() + static_cast<std::ptrdiff_t>(paintedBeforeBox),
                                           painted.texts.end());
  const std::string failure = "无法连接更新服务器 " + address + "，";
  for (const char* count : {"2", "1", "3"}) {
    const std::string text = failure + count + " 秒后重试...";
    EXPECT_NE(std::find(behindBox.begin(), behindBox.end(), text), behindBox.end())
        << text << " in " << testing::PrintToString(painted.texts);
  }
}

TEST_F(DialogTest, AGamePassThroughTheWindowNeverStartsTheClient) {
  // Only the ui group is out of date; the others have no server version.
  WriteInstall("ver.lua", "[vers]\r\nabc_xyz_ui=1.0\r\n");
  for (const char* group : {"script", "image", "sound"}) {
    WriteInstall(std::string("game/abc/xyz/") + group + "/game.ini", "[VERSION]\r\nversion=1.0\r\n");
  }
  WriteServed("game/abc/xyz/ui/ui.gxp", GroupArchive("ui"));
  update::CUpdateDlg dialog(&Webpull(), pending_, {"xyz", "abc"}, kFastPoll);
  EXPECT_EQ(Run(dialog), QDialog::Rejected);
  EXPECT_TRUE(dialog.Pass().Finished());
  EXPECT_EQ(ReadFile(Install("game/abc/xyz/ui/ui.gxp")), GroupArchive("ui"));
  EXPECT_TRUE(WaitForClientStarts(0).empty());
}

TEST_F(DialogTest, TheWindowMenuOffersTheAboutBox) {
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  // Declared after the dialog and therefore destroyed before it. Even with the dialog as its
  // parent, the menu is deleted once.
  std::unique_ptr<QMenu> menu(dialog.CreateWindowMenu(&dialog));
  QAction* about = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == QStringLiteral("连接服务器")) about = action;
  }
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->data().toInt(), update::ID_SYS_ABOUT);
  CaptureStderr();
  // trigger() calls directly connected slots before it returns, so the box's text can be read from
  // the capture without running events.
  about->trigger();
  EXPECT_NE(GetCapturedStderr().find("message box: 关于 游戏平台-更新 | "), std::string::npos);
}

// Delivers the event straight to `target` before returning. `button` is the one that changed, none
// for a move, and `buttons` are those held afterwards. `local` also fills the scene position,
// which is right for the window but not for a child widget.
void SendMouse(QWidget* target, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(local), QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST_F(DialogTest, TheBackgroundDragsTheWindowButThePageDoesNot) {
  update::CUpdateDlg dialog(&Webpull(), pending_, {"-a", ""}, kFastPoll);
  dialog.show();
  const QPoint start = dialog.pos();
  // A point on the background: the page ends at y = 173. The global position is fixed before the
  // drag, because mapToGlobal would give another result once the window has moved.
  const QPoint grip = dialog.mapToGlobal(QPoint(300, 260));
  SendMouse(&dialog, QEvent::MouseButtonPress, QPoint(300, 260), grip, Qt::LeftButton, Qt::LeftButton);
  SendMouse(&dialog, QEvent::MouseMove, QPoint(340, 290), grip + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
  SendMouse(&dialog, QEvent::MouseButtonRelease, QPoint(340, 290), grip + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(dialog.pos(), start + QPoint(40, 30));

  const QPoint moved = dialog.pos();
  const QPoint onPage = dialog.Web()->mapToGlobal(QPoint(5, 5));
  // The press goes to the page and the move to the window. The window has seen no press of its own
  // since the release, so a held left button alone must not drag it.
  SendMouse(dialog.Web(), QEvent::MouseButtonPress, QPoint(5, 5), onPage, Qt::LeftButton, Qt::LeftButton);
  SendMouse(&dialog, QEvent::MouseMove, QPoint(60, 60), onPage + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(dialog.pos(), moved);
  dialog.hide();
}

}  // namespace
}  // namespace updatetest
