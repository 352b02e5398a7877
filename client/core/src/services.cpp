// The installed higher parts of the client.
#include "core/services.h"

#include <atomic>

namespace core {

namespace {

// A copy of the services' network pointer, kept atomic so that TimerCallback can fetch it without
// touching the plain struct in Storage().
std::atomic<INetworkService*> g_network{nullptr};

ClientServices& Storage() {
  static ClientServices services;
  return services;
}

}  // namespace

void InstallClientServices(ClientServices services) {
  // Copied out before the next line moves from services.
  g_network.store(services.network);
  Storage() = std::move(services);
}

INetworkService* InstalledNetwork() { return g_network.load(std::memory_order_acquire); }

ClientServices& InstalledServices() { return Storage(); }

IMainWindow* ExistingMainWindow() {
  ClientServices& services = Storage();
  return services.existingMainWindow ? services.existingMainWindow() : nullptr;
}

IMainWindow* MainWindowOnDemand() {
  ClientServices& services = Storage();
  // Without a mainWindow function this falls back to an existing window, so callers must still
  // check for null.
  return services.mainWindow ? services.mainWindow() : ExistingMainWindow();
}

}  // namespace core
