/*
 * Runs private display servers for the desktop tests, Xvfb for X11 and headless Weston for
 * Wayland, and reads back what they show. Each server's constructor blocks until the server is
 * proven usable or has failed, and leaves the outcome in its state, so tests check that before
 * starting a client with the matching environment. The destructors stop the server before deleting
 * its scratch folder. GrabRoot and ShownWindows each open a short connection of their own to an X
 * display, and ChangedArea compares two pictures taken earlier. The fixture at the end joins a
 * display, the platform and a demo folder for tests that need the hall open.
 */
#include "desktop_servers.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "support/scratch_folder.h"

namespace e2e {

using namespace std::chrono_literals;

bool HaveXvfb() { return fs::exists("/usr/bin/Xvfb"); }
// Both programs are needed, since the server only counts as ready after a screenshot.
bool HaveWeston() { return fs::exists("/usr/bin/weston") && fs::exists("/usr/bin/weston-screenshooter"); }

// The process id an X server writes into its display's lock file (-1 when
// there is none yet).
static pid_t LockHolder(const fs::path& lock) {
  // The number is padded with spaces, which the stream skips. A missing or empty file fails the
  // read and gives -1, which matches no process.
  std::ifstream in(lock);
  long pid = -1;
  return in >> pid ? pid_t(pid) : pid_t(-1);
}

// An empty display_ after construction means that no server could be started.
VirtualDisplay::VirtualDisplay(const std::string& screen) {
  // The process id spreads the first guess, so that parallel tests seldom collide: id 1234 starts
  // at 90 + 234 = 324. The loop ends with the first server that holds its display.
  for (int n = 90 + int(::getpid() % 500); n < 1100 && display_.empty(); ++n) {
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
    // A leftover socket or lock also rules a number out, even if its server is gone.
    if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    log_ = testsupport::ScratchFolder("gx-xvfb");
    fs::create_directories(log_);
    server_ =
        Process::Start("/usr/bin/Xvfb", {":" + std::to_string(n), "-nolisten", "tcp", "-wr", "-screen", "0", screen},
                       log_, {}, log_ / "xvfb.log");
    // Tests start servers side by side: two may try the same number, and
    // the loser must not take the winner's socket for its own. The lock
    // file names the server that holds the display.
    const fs::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const auto ours = [&] { return fs::exists(socket) && LockHolder(lock) == server_.Pid(); };
    // The wait also ends when the server exits, as it does after losing the race for a number, so
    // a dead server does not cost the full 20 s. Both conditions are therefore tested again before
    // the display is accepted.
    if (WaitFor([&] { return ours() || !server_.Running(); }, 20s) && server_.Running() && ours())
      display_ = ":" + std::to_string(n);
    else
      server_.Kill();
  }
}

VirtualDisplay::~VirtualDisplay() {
  // The server goes first, because its log is in the folder being removed.
  server_.Kill();
  if (!log_.empty()) fs::remove_all(log_);
}

std::map<std::string, std::string> VirtualDisplay::ClientEnvironment() const {
  return {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display_}};
}

HeadlessWayland::HeadlessWayland(int outputScale) {
  dir_ = testsupport::ScratchFolder("gx-weston");
  fs::create_directories(dir_ / "shots");
  fs::permissions(dir_, fs::perms::owner_all);  // a runtime folder is the user's alone
  {
    // The inner block closes the file, and so writes it out, before weston starts and reads it.
    std::ofstream ini(dir_ / "weston.ini");
    // No panel (its clock would change the screen), no idle blanking (a
    // blanked output takes no screenshots), a background no skin uses.
    ini << "[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff20c040\n";
  }
  socket_ = dir_ / "wayland-gx";
  server_ = Process::Start("/usr/bin/weston",
                           {"--backend=headless-backend.so", "--use-pixman", "--width=1280", "--height=1024",
                            "--scale=" + std::to_string(outputScale), "--socket=wayland-gx", "--debug",
                            "--config=" + (dir_ / "weston.ini").string()},
                           dir_, {{"XDG_RUNTIME_DIR", dir_.string()}}, dir_ / "weston.log");
  // Ready once its shell has drawn the background all over.
  const auto drawn = [&] {
    // Each poll runs the screenshot tool once; a null picture just means not yet.
    const QImage shot = Screenshot();
    if (shot.isNull()) return false;
    const QRgb background = qRgb(0x20, 0xc0, 0x40);
    const int w = shot.width() - 1, h = shot.height() - 1;
    // The four corners and the centre stand for the whole screen. The colour is the one set in
    // weston.ini, and the masks leave the alpha byte out of the comparison.
    for (QPoint p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(w / 2, h / 2)})
      if ((shot.pixel(p) & 0xFFFFFF) != (background & 0xFFFFFF)) return false;
    return true;
  };
  // The wait also succeeds when the server has died, hence the second look at Running().
  ready_ = WaitFor([&] { return !server_.Running() || drawn(); }, 30s) && server_.Running();
}

HeadlessWayland::~HeadlessWayland() {
  server_.Kill();
  fs::remove_all(dir_);
}

std::map<std::string, std::string> HeadlessWayland::ClientEnvironment() const {
  // An absolute socket path lets a client connect without sharing this server's XDG_RUNTIME_DIR.
  return {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", socket_.string()}};
}

// Returns a null image when the socket is missing, the tool fails or takes over 20 s, or no
// picture can be loaded.
QImage HeadlessWayland::Screenshot() {
  if (!fs::exists(socket_)) return {};
  const fs::path shots = dir_ / "shots";
  // The tool runs in the shots folder and its picture is picked up there, whatever its name. Its
  // log goes one level up, so that the folder holds pictures only.
  Process tool = Process::Start("/usr/bin/weston-screenshooter", {}, shots,
                                {{"XDG_RUNTIME_DIR", dir_.string()}, {"WAYLAND_DISPLAY", socket_.string()}},
                                dir_ / "screenshooter.log");
  if (tool.Wait(20s) != 0) {
    tool.Kill();
    return {};
  }
  QImage shot;
  for (const auto& entry : fs::directory_iterator(shots)) {
    if (shot.isNull()) shot.load(QString::fromStdString(entry.path().string()));
    // Every file is removed, so the next call cannot load an old picture.
    fs::remove(entry.path());
  }
  // A fixed 32-bit format lets ChangedArea read the rows as QRgb values.
  return shot.convertToFormat(QImage::Format_RGB32);
}

QImage GrabRoot(const std::string& display) {
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(xcb_connect(display.c_str(), &screenNumber),
                                                                            xcb_disconnect);
  // xcb_connect returns an object even when connecting fails, so the error check is the one that
  // counts.
  if (!connection || xcb_connection_has_error(connection.get())) return {};
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  // xcb_connect has taken the screen number from the display name; this steps to that screen, and
  // `rem` reaches 0 if there is no such screen.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return {};
  const xcb_screen_t* screen = it.data;
  if (screen->root_depth != 24) return {};
  const int w = screen->width_in_pixels, h = screen->height_in_pixels;
  QImage image(w, h, QImage::Format_RGB32);
  // Row bands, so that a reply stays well below the request size limit.
  for (int y = 0; y < h; y += 64) {
    // The last band may be shorter: a height of 1000 ends with 40 rows from y = 960.
    const int rows = std::min(64, h - y);
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection.get(),
                            xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, std::int16_t(y),
                                          std::uint16_t(w), std::uint16_t(rows), ~0u),
                            nullptr);
    if (!reply) return {};
    const int length = xcb_get_image_data_length(reply);
    const std::uint8_t* data = xcb_get_image_data(reply);
    // The row length comes from the reply: 327680 bytes for 64 rows make 5120, four bytes for each
    // of 1280 pixels.
    const int stride = length / rows;
    for (int r = 0; r < rows && stride >= w * 4; ++r) {
      const auto* source = reinterpret_cast<const std::uint32_t*>(data + r * stride);
      auto* target = reinterpret_cast<QRgb*>(image.scanLine(y + r));
      // At depth 24 the top byte carries no colour, so it is replaced by full alpha: 0x0020C040
      // becomes 0xFF20C040.
      for (int x = 0; x < w; ++x) target[x] = 0xFF000000u | (source[x] & 0x00FFFFFFu);
    }
    // The caller owns an xcb reply, and `data` points into it, so it is freed only after the rows
    // are copied.
    std::free(reply);
  }
  return image;
}

namespace {

using XcbConnection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;

// The 1 asks for existing atoms only. A name no client has registered yields XCB_ATOM_NONE, which
// TextProperty answers with an empty string.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr), std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string TextProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  if (property == XCB_ATOM_NONE) return {};
  std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
      std::free);
  // Format 8 means a string of bytes; other formats are not text. The value has no terminating
  // null, so its length is passed along.
  if (!reply || reply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     std::size_t(xcb_get_property_value_length(reply.get())));
}

}  // namespace

// Lists the root's direct children from the bottom of the stack to the top. Without a window
// manager to put frames around them, these are the programs' own top-level windows.
std::vector<ShownWindow> ShownWindows(const std::string& display) {
  int screenNumber = 0;
  XcbConnection connection(xcb_connect(display.c_str(), &screenNumber), xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (!c || xcb_connection_has_error(c)) return {};
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return {};
  std::unique_ptr<xcb_query_tree_reply_t, void (*)(void*)> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, it.data->root), nullptr), std::free);
  if (!tree) return {};
  const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
  std::vector<ShownWindow> shown;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, void (*)(void*)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), std::free);
    std::unique_ptr<xcb_get_geometry_reply_t, void (*)(void*)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), std::free);
    // A window can vanish between the tree query and these two, which then give no reply; it is
    // skipped like an unmapped one.
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    std::string title = TextProperty(c, children[i], netName);
    // The older WM_NAME is the fallback for windows that set no _NET_WM_NAME.
    if (title.empty()) title = TextProperty(c, children[i], XCB_ATOM_WM_NAME);
    shown.push_back({title, QRect(geometry->x, geometry->y, geometry->width, geometry->height)});
  }
  return shown;
}

// Gives the smallest rectangle around all differing pixels. Pictures of different sizes and equal
// pictures both give an empty one. Both images need 32-bit pixels, as the rows are read as QRgb.
QRect ChangedArea(const QImage& reference, const QImage& shot) {
  if (reference.size() != shot.size()) return {};
  int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
  for (int y = 0; y < shot.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) {
      if ((a[x] & 0xFFFFFF) == (b[x] & 0xFFFFFF)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // `right` is still -1 if nothing differed. Both corners are inclusive: changes at (10,5) and
  // (19,8) give a rectangle 10 wide and 4 high.
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The platform takes its folder from `demo`, which therefore has to be constructed before it.
HallOnVirtualDisplay::HallOnVirtualDisplay() : platform(demo.Path()) {}

void HallOnVirtualDisplay::SetUp() {
  // A skip or a failed ASSERT in SetUp keeps the test's body from running, so the tests can rely
  // on all that is set here.
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  // The hall quits by itself after the second value in seconds; 120 leaves a test time to work
  // with the open window.
  demo.SetHall(1000, 120);
  demo.SetAutoLogin("demo", "demo123");
}

std::map<std::string, std::string> HallOnVirtualDisplay::ClientEnvironment() const {
  auto env = demo.Environment();
  // The display's entries are written last and win over equal names from the demo folder.
  for (const auto& [k, v] : x.ClientEnvironment()) env[k] = v;
  return env;
}

bool HallOnVirtualDisplay::HallUp() const {
  // The room line follows the hall's connection in the log, so by then the hall is open and has
  // had data from the platform.
  return WaitFor([&] { return ReadFile(demo.EngineLog()).find("hall: rooms") != std::string::npos; }, 90s);
}

// Does nothing unless GX_SCREENSHOT_DIR names a folder, so ordinary runs leave no pictures behind.
void KeepScreenshot(const QImage& shot, const std::string& name) {
  const char* dir = std::getenv("GX_SCREENSHOT_DIR");
  if (!dir || !*dir || shot.isNull()) return;
  fs::create_directories(dir);
  shot.save(QString::fromStdString((fs::path(dir) / (name + ".png")).string()));
}

}  // namespace e2e
