#include "net/network_service.h"

#include <array>

#include "net/app_network.h"
#include "net/connections.h"
#include "net/packet_registry.h"

namespace {

class NetworkServiceImpl final : public core::INetworkService {
 public:
  void StartUp() override { InitSocket::StartUp(); }
  void CleanUp() override { InitSocket::CleanUp(); }
  void CloseAll() override {
    GetHallNet().Close();
    GetGameNet().Close();
    GetLoginNet().Close();
    GetPicNet().Close();
    GetRegNet().Close();
  }
  void SendHeartbeats() override {
    if (GetHallNet().HasSocket() && GetHallNet().identified) SendHeartbeat(net::KIND_HALL);
    if (GetGameNet().HasSocket() && GetGameNet().identified) SendHeartbeat(net::KIND_GAME);
  }
  void FreePacket(std::uint32_t handle) override { net::DeletePacket(handle); }
  // The connections whose packets become events; login and registration
  // replies reach the dialogs as window messages instead.
  void PauseReceiving() override {
    for (net::CGXConnection* c : Feeding()) c->SetReadingPaused(true);
  }
  void ResumeReceiving() override {
    for (net::CGXConnection* c : Feeding()) c->SetReadingPaused(false);
  }
  std::size_t HeldReadBytes() override { return sockwell::PacketFramer::HeldBytes(); }

 private:
  static std::array<net::CGXConnection*, 3> Feeding() { return {&GetHallNet(), &GetGameNet(), &GetPicNet()}; }
};

}  // namespace

core::INetworkService& net::NetworkService() {
  static NetworkServiceImpl service;
  return service;
}
