// The parts of the client that the core runs but that live in higher
// folders (login dialog, main window, connections, sounds). The program's
// entry point installs them; the core calls them through these interfaces,
// so dependencies keep pointing downwards.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "core/app_event.h"
#include "platform/window_messages.h"

namespace core {

// The login dialog (template 129), run modeless by RunLoginPhase.
class ILoginDialog {
 public:
  virtual ~ILoginDialog() = default;
  // Creates and shows the dialog window; false when it cannot be created.
  virtual bool Create(int showCommand) = 0;
  virtual platform::WindowHandle Window() const = 0;
};

// The main window object (a singleton that lives until its window is destroyed).
class IMainWindow {
 public:
  virtual ~IMainWindow() = default;
  virtual bool Create(const std::u16string& title, int width, int height) = 0;
  virtual platform::WindowHandle Window() const = 0;
  // The hall window's receiver; does not take ownership of a packet.
  virtual bool OnMessage(AppEvent& event) = 0;
  // The per-frame update.
  virtual void Tick() = 0;
};

// The five server connections.
class INetworkService {
 public:
  virtual ~INetworkService() = default;
  virtual void StartUp() = 0;         // socket library start
  virtual void CleanUp() = 0;         // socket library clean-up
  virtual void CloseAll() = 0;        // hall, game, login, picture, registration, in that order
  virtual void SendHeartbeats() = 0;  // hall then game, each when it has a socket and has identified
  // Frees the packet that an EVENT_PACKET event owns (payload is its handle).
  virtual void FreePacket(std::uint32_t handle) = 0;
  // Back-pressure from the event queue: stop and resume reading from the
  // connections whose packets feed it. Called from any thread; must not block.
  virtual void PauseReceiving() = 0;
  virtual void ResumeReceiving() = 0;
  // Bytes the connections hold in their read buffers (any thread); they
  // count towards the queue's byte bound.
  virtual std::size_t HeldReadBytes() { return 0; }
};

// The sound list, polled once per frame.
class ISoundService {
 public:
  virtual ~ISoundService() = default;
  virtual void PollSounds() = 0;
};

struct ClientServices {
  std::function<std::unique_ptr<ILoginDialog>()> makeLoginDialog;
  // Existing main window object or null.
  std::function<IMainWindow*()> existingMainWindow;
  // The main window object, created on demand.
  std::function<IMainWindow*()> mainWindow;
  INetworkService* network = nullptr;
  ISoundService* sounds = nullptr;
};

// Installed once by the entry point before the phases run; parts not
// installed are skipped (tests install only what they exercise). The objects
// behind the pointers must stay alive until CGXApp is destroyed (the entry
// point destroys it before it returns).
void InstallClientServices(ClientServices services);
ClientServices& InstalledServices();
// The installed network part for other threads (socket and timer threads):
// read apart from the rest, so that installing the parts again (tests do,
// while connections and timers run) does not race with them.
INetworkService* InstalledNetwork();

// The main window object if it exists, else null.
IMainWindow* ExistingMainWindow();
// The main window object, created on demand when a factory is installed.
IMainWindow* MainWindowOnDemand();

}  // namespace core
