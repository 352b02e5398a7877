// The client on real desktops, read back by pixels: a skinned dialog takes
// the outline of its skin under X (a window shape, at every scale factor)
// and under Wayland (where a shape cuts nothing and the cut-out pixels must
// be cleared), and the hall runs where the desktop has no notification area.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

#include "desktop_servers.h"
#include "platform/see_through_windows.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The demo skin's login background, in pixels at scale 1.
constexpr int kDialogW = 550, kDialogH = 350;

struct OutlineCase {
  const char* name;
  bool wayland;
  double scale;  // of the client's windows
  std::map<std::string, std::string> env;
  int waylandOutputScale = 1;
};

class LoginOutline : public ::testing::TestWithParam<OutlineCase> {};

// The screen as one of the two servers shows it.
class Screen {
 public:
  explicit Screen(const OutlineCase& c) {
    if (c.wayland)
      wayland_ = std::make_unique<HeadlessWayland>(c.waylandOutputScale);
    else
      x_ = std::make_unique<VirtualDisplay>();
  }
  bool Ready() const { return wayland_ ? wayland_->Ready() : !x_->Display().empty(); }
  QImage Shot() { return wayland_ ? wayland_->Screenshot() : GrabRoot(x_->Display()); }
  std::map<std::string, std::string> ClientEnvironment() const {
    return wayland_ ? wayland_->ClientEnvironment() : x_->ClientEnvironment();
  }

 private:
  std::unique_ptr<HeadlessWayland> wayland_;
  std::unique_ptr<VirtualDisplay> x_;
};

bool Near(int value, double want) { return std::abs(value - want) <= 2.0; }

TEST_P(LoginOutline, CutOutCornersShowTheDesktop) {
  const OutlineCase& c = GetParam();
  if (c.wayland ? !HaveWeston() : !HaveXvfb())
    GTEST_SKIP() << (c.wayland ? "weston" : "Xvfb") << " is not installed (scripts/deps.sh installs it)";
  Screen screen(c);
  ASSERT_TRUE(screen.Ready()) << "the display server did not start";
  const QImage desktop = screen.Shot();
  ASSERT_FALSE(desktop.isNull());

  DemoFolder demo;
  Platform platform(demo.Path());
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  auto env = screen.ClientEnvironment();
  for (const auto& [k, v] : c.env) env[k] = v;
  Process client = demo.StartClient({"-n"}, env);

  // The dialog is up once the screen holds still with a dialog-sized change.
  const double scale = c.scale * c.waylandOutputScale;
  QImage shot, previous;
  QRect area;
  const bool shown = WaitFor(
      [&] {
        previous = shot;
        shot = screen.Shot();
        area = ChangedArea(desktop, shot);
        return !previous.isNull() && shot == previous && Near(area.width(), kDialogW * scale) &&
               Near(area.height(), kDialogH * scale);
      },
      90s);
  KeepScreenshot(shot, std::string("login-outline-") + c.name);
  ASSERT_TRUE(shown) << "changed area " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height()
                     << "; client output:\n"
                     << ReadFile(demo.ClientLog());

  // The skin's corners are key colour: the desktop shows there, not the
  // window (black where a mask is ignored, or does not follow the scale).
  for (QPoint corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
    EXPECT_EQ(shot.pixel(corner), desktop.pixel(corner))
        << c.name << ": corner " << corner.x() << "," << corner.y() << " is the window's";
  // ... while the middle of each edge is the dialog's own.
  const QPoint centre = area.center();
  for (QPoint edge : {QPoint(area.left(), centre.y()), QPoint(area.right(), centre.y()), QPoint(centre.x(), area.top()),
                      QPoint(centre.x(), area.bottom())})
    EXPECT_NE(shot.pixel(edge), desktop.pixel(edge)) << c.name << ": edge " << edge.x() << "," << edge.y();
  client.Kill();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, LoginOutline,
    ::testing::Values(OutlineCase{"x11", false, 1, {}},
                      OutlineCase{"x11_scale_1_5", false, 1.5, {{"QT_SCALE_FACTOR", "1.5"}}},
                      OutlineCase{"x11_scale_2", false, 2, {{"QT_SCALE_FACTOR", "2"}}},
                      OutlineCase{"x11_screen_scale_1_5", false, 1.5, {{"QT_SCREEN_SCALE_FACTORS", "1.5"}}},
                      OutlineCase{"wayland", true, 1, {}}, OutlineCase{"wayland_output_scale_2", true, 1, {}, 2},
                      OutlineCase{"wayland_scale_1_5", true, 1.5, {{"QT_SCALE_FACTOR", "1.5"}}}),
    [](const ::testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.name); });

// An X11 compositing manager is known by the selection it holds; the
// choice between cleared pixels and a mask follows it.
TEST(Desktop, CompositingManagerSeenWhileItHoldsItsSelection) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
  VirtualDisplay x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  EXPECT_FALSE(platform::X11CompositingManagerRunning(x.Display()));

  // A client that takes the selection as a compositing manager does.
  xcb_connection_t* manager = xcb_connect(x.Display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(manager));
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(manager)).data;
  const xcb_window_t owner = xcb_generate_id(manager);
  xcb_create_window(manager, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const char name[] = "_NET_WM_CM_S0";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(manager, xcb_intern_atom(manager, 0, sizeof name - 1, name), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_set_selection_owner(manager, owner, atom->atom, XCB_CURRENT_TIME);
  std::free(xcb_get_selection_owner_reply(manager, xcb_get_selection_owner(manager, atom->atom), nullptr));
  std::free(atom);
  EXPECT_TRUE(platform::X11CompositingManagerRunning(x.Display()));
  // The selection goes with the manager's connection.
  xcb_disconnect(manager);
  EXPECT_TRUE(WaitFor([&] { return !platform::X11CompositingManagerRunning(x.Display()); }, 10s));
  // A display that cannot be reached has none.
  EXPECT_FALSE(platform::X11CompositingManagerRunning(":" + std::to_string(1200 + ::getpid() % 1000)));
}

// With a session bus but no status-notifier watcher, and no X11 tray, the
// client says so once and runs into the hall.
using DesktopHall = HallOnVirtualDisplay;

TEST_F(DesktopHall, RunsWithoutANotificationArea) {
  if (!fs::exists("/usr/bin/dbus-run-session")) GTEST_SKIP() << "needs dbus-run-session";
  Process session = Process::Start("/usr/bin/dbus-run-session", {"--", demo.Client().string(), "-n"}, demo.Path(),
                                   ClientEnvironment(), demo.ClientLog());
  ASSERT_TRUE(HallUp()) << ReadFile(demo.ClientLog());
  EXPECT_TRUE(AnyRunning(demo.Client()));
  int said = 0;
  for (const std::string& line : ReadLines(demo.ClientLog()))
    if (line.find("tray: ") != std::string::npos) ++said;
  EXPECT_EQ(said, 1) << ReadFile(demo.ClientLog());
  demo.EndPrograms();
  EXPECT_NE(session.Wait(10s), -1000) << "the session outlived the client";
}

#ifdef GX_E2E_SNI_WATCHER
// Where the desktop has a status-notifier watcher (as Wayland desktops and
// most X11 ones do) the icon registers with it and nothing is said.
TEST_F(DesktopHall, ShowsItsIconThroughTheStatusNotifierWatcher) {
  if (!fs::exists("/usr/bin/dbus-run-session")) GTEST_SKIP() << "needs dbus-run-session";
  const fs::path items = demo.Path() / "items.txt";
  // The watcher serves first, as a desktop's panel does; the client starts
  // once it says so (or not at all when it cannot serve), and the watcher
  // goes with the client, so that the session ends.
  const std::string script =
      "\"$1\" \"$2\" & w=$!; until [ -e \"$2.ready\" ]; do kill -0 $w || exit 1; sleep 0.05; "
      "done; \"$3\" -n; kill $w";
  Process session =
      Process::Start("/usr/bin/dbus-run-session",
                     {"--", "/bin/sh", "-c", script, "sh", GX_E2E_SNI_WATCHER, items.string(), demo.Client().string()},
                     demo.Path(), ClientEnvironment(), demo.ClientLog());
  ASSERT_TRUE(HallUp()) << ReadFile(demo.ClientLog());
  EXPECT_TRUE(WaitFor([&] { return !ReadLines(items).empty(); }, 30s)) << ReadFile(demo.ClientLog());
  EXPECT_EQ(ReadFile(demo.ClientLog()).find("tray: "), std::string::npos) << ReadFile(demo.ClientLog());
  demo.EndPrograms();
  EXPECT_NE(session.Wait(10s), -1000) << "the session outlived the client";
}
#endif

}  // namespace
}  // namespace e2e
