// The game server: clients identify on it and send heartbeats; what they
// say besides is the author's rules' business.
#pragma once
#include "identified_role.h"
#include "packets/packet_types.h"

class DevGameRole final : public DevIdentifiedRole {
 public:
  explicit DevGameRole(DevPlatformState& platform) : DevIdentifiedRole(platform, "game", protocol::kIdentifyGame) {}

 private:
  void OnClientPacket(DevSession&, std::uint32_t, const protocol::Bytes&) override {}
};
