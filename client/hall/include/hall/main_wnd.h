// The game main window: the top-level window the hall is drawn in. It makes
// the engine, mounts the hall archives, runs the hall's script list, names
// itself after the account and is then driven by the frame loop's Tick.
//
// One object per process, created on first request; it deletes itself when
// its window is destroyed, and the next request makes a fresh, empty one
// (no engine: Tick does nothing).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QRect>

#include "core/services.h"
#include "hall/base_window.h"
#include "platform/window_messages.h"
#include "spritekern/engine.h"

class CDevTools;
namespace core {
class CGXTray;
}  // namespace core
class ParticleManager;
class QWidget;

namespace hall {
class MainWidget;
}

// The object GXGame.Pointer names.
class CGXGameMain : public IEventReceiver {
 public:
  ~CGXGameMain() override = default;
  bool OnEvent(const EngineEvent&) override { return false; }
};

// The destroy message of the window procedure (close and command come from
// platform/window_messages.h and core/tray.h).
constexpr std::uint32_t WM_DESTROY_MESSAGE = 0x0002;

class CSHMainWnd : public IEventReceiver, public core::IMainWindow {
 public:
  // The single object, created when there is none.
  static CSHMainWnd* Instance();
  // The single object, or null.
  static CSHMainWnd* Existing();

  ~CSHMainWnd() override;
  bool OnEvent(const EngineEvent&) override { return false; }

  // IMainWindow: makes the window (popup with minimise and maximise boxes,
  // at (0, 0), client area width x height) and runs window creation. True
  // when the window exists.
  bool Create(const std::u16string& title, int width, int height) override;
  platform::WindowHandle Window() const override { return handle_; }
  bool OnMessage(AppEvent& event) override;
  // One frame: time, the engine's steps with the three script callbacks,
  // the particles. Nothing without an engine.
  void Tick() override;

  // The window procedure (messages sent or posted to Window()).
  std::intptr_t WindowProc(std::uint32_t message, platform::WParam wParam, platform::LParam lParam);

  IGXEngine* Engine() const { return engine_; }
  CGXBaseWindow& HallWindow() { return hall_; }
  CGXGameMain* GameMain() const { return gameMain_.get(); }
  ParticleManager* Particles() const { return particles_.get(); }
  QWidget* Widget() const;
  // Development mode's tools, or null when it is off.
  CDevTools* DevTools() const { return dev_.get(); }
  // Runs the hall's list again in the same state and raises lf_InitWindow
  // again (development mode's F5, at the next frame).
  void ReloadHall();
  // The zero-size caret at (100, 100) made at the end of window creation.
  std::optional<QRect> Caret() const { return caret_; }

 private:
  CSHMainWnd();
  void OnCreate(const std::u16string& title, int width, int height);
  void SetUpEngine(const std::u16string& title);
  void OnDestroy();
  friend class hall::MainWidget;
  void WidgetGone();

  platform::WindowHandle handle_ = 0;
  IGXEngine* engine_ = nullptr;
  std::unique_ptr<CGXGameMain> gameMain_;
  CGXBaseWindow hall_;
  std::unique_ptr<ParticleManager> particles_;
  std::uint32_t startTime_ = 0;
  hall::MainWidget* widget_ = nullptr;
  std::unique_ptr<core::CGXTray> tray_;
  std::unique_ptr<CDevTools> dev_;
  std::optional<QRect> caret_;
  // While scripts run inside the window's own calls (a frame, an input
  // message, a queued event) destruction waits until the outermost returns.
  class BusyScope;
  int busy_ = 0;
  bool destroying_ = false;
  bool destroyWhenIdle_ = false;
};

// The millisecond tick count of the system (wraps after 49.7 days).
std::uint32_t TickCount();

// Installs the main window in the client's services (the entry point calls it).
void InstallHallServices(core::ClientServices& services);
