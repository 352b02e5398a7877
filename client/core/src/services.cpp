// The installed higher parts of the client.
#include "core/services.h"

namespace core {

namespace {

ClientServices& Storage() {
  static ClientServices services;
  return services;
}

}  // namespace

void InstallClientServices(ClientServices services) { Storage() = std::move(services); }

ClientServices& InstalledServices() { return Storage(); }

IMainWindow* ExistingMainWindow() {
  ClientServices& services = Storage();
  return services.existingMainWindow ? services.existingMainWindow() : nullptr;
}

IMainWindow* MainWindowOnDemand() {
  ClientServices& services = Storage();
  return services.mainWindow ? services.mainWindow() : ExistingMainWindow();
}

}  // namespace core
