// Display servers of a test's own, for runs that must meet a real desktop:
// an X server (Xvfb) and a Wayland compositor (weston, headless), each on a
// name no other run uses, ended by its id; and what is on their screens.
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace e2e {

// Xvfb on a free display number, its root window white.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& screen = "1280x1024x24");
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& Display() const { return display_; }  // empty when it did not start
  // What a program started against it needs.
  std::map<std::string, std::string> ClientEnvironment() const;

 private:
  Process server_;
  fs::path log_;
  std::string display_;
};

// weston with the headless back end and the CPU renderer, a plain
// background and no panel, so that only client windows change the screen;
// its output 1280 x 1024 pixels at `outputScale` (the desktop's own scale).
class HeadlessWayland {
 public:
  explicit HeadlessWayland(int outputScale = 1);
  ~HeadlessWayland();
  HeadlessWayland(const HeadlessWayland&) = delete;
  HeadlessWayland& operator=(const HeadlessWayland&) = delete;
  bool Ready() const { return ready_; }
  std::map<std::string, std::string> ClientEnvironment() const;
  // The screen as the compositor shows it (null when the shot failed).
  QImage Screenshot();

 private:
  Process server_;
  fs::path dir_;
  fs::path socket_;
  bool ready_ = false;
};

// Where the programs are installed, when they are (weston needs its
// screenshot tool too).
bool HaveXvfb();
bool HaveWeston();

// The root window of X display `display` as it shows on screen.
QImage GrabRoot(const std::string& display);

// A window shown on X display `display` as a child of its root (no window
// manager runs there: every program's top-level window), with its title.
struct ShownWindow {
  std::string title;  // _NET_WM_NAME (UTF-8), else WM_NAME
  QRect geometry;
};
std::vector<ShownWindow> ShownWindows(const std::string& display);

// The smallest rectangle holding every pixel in which `shot` differs from
// `reference` (same size); empty when none does.
QRect ChangedArea(const QImage& reference, const QImage& shot);

// A demo installation that logs in by itself against a platform of its own,
// and an X server of its own to show the hall on.
class HallOnVirtualDisplay : public ::testing::Test {
 protected:
  HallOnVirtualDisplay();
  void SetUp() override;
  // The demo's environment for a client on the X server.
  std::map<std::string, std::string> ClientEnvironment() const;
  // Waits for the hall to list its rooms.
  bool HallUp() const;

  VirtualDisplay x;
  DemoFolder demo;
  Platform platform;
};

// Saves `shot` as NAME.png under GX_SCREENSHOT_DIR, when that is set.
void KeepScreenshot(const QImage& shot, const std::string& name);

}  // namespace e2e
