// The hall server: the demo hall's room list, chat and notice, and the
// chat flood of --hall-flood once a client has identified.
#pragma once
#include "identified_role.h"
#include "packets/packet_types.h"

class DevHallRole final : public DevIdentifiedRole {
 public:
  explicit DevHallRole(DevPlatformState& platform) : DevIdentifiedRole(platform, "hall", protocol::kIdentifyHall) {}

 private:
  void OnIdentified(DevSession& session) override;
  void OnClientPacket(DevSession& session, std::uint32_t type, const protocol::Bytes& body) override;
};
