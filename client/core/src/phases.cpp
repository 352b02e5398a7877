// The two phases of a client run: the login dialog's loop and the main
// window's 40 ms frame loop.
#include <chrono>

#include "core/gx_app.h"
#include "core/services.h"
#include "core/window_message_ids.h"
#include "platform/message_loop.h"

// Both phases get their window from the installed services and block in a platform loop until it
// ends. True from the login phase means that the dialog's loop ran, not that a login succeeded.
bool CGXApp::RunLoginPhase(const std::u16string& /*commandLine*/, int showCommand) {
  core::ClientServices& services = core::InstalledServices();
  if (!services.makeLoginDialog) return false;
  std::unique_ptr<core::ILoginDialog> dialog = services.makeLoginDialog();
  if (!dialog || !dialog->Create(showCommand)) return false;
  loginDialogWindow = dialog->Window();
  platform::RunPollingLoop([this] { DrainLoginEvents(); });
  // Cleared before the dialog is destroyed, so the member never holds a dead window's handle.
  loginDialogWindow = 0;
  dialog.reset();
  return true;
}

void CGXApp::RunMainPhase() {
  core::IMainWindow* window = core::MainWindowOnDemand();
  if (!window || !window->Create(GetWindowTitle(), options.Width(), options.Height())) return;
  // Both timers fire every 15 s, but TimerCallback acts only on the heartbeat's id.
  AddTimer(SPARE_TIMER_ID, 15000, SPARE_TIMER_ID);
  AddTimer(HEARTBEAT_TIMER_ID, 15000, HEARTBEAT_TIMER_ID);
  frameLoopRunning = true;
  platform::RunFrameLoop(core::kFramePeriod, [this] { return RunFrame(); });
  frameLoopRunning = false;
}
