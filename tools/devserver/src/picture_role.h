// The picture server: a head picture for each head number.
#pragma once
#include "identified_role.h"
#include "packets/packet_types.h"

class DevPictureRole final : public DevIdentifiedRole {
 public:
  explicit DevPictureRole(DevPlatformState& platform)
      : DevIdentifiedRole(platform, "pic", protocol::kIdentifyPicture) {}

 private:
  void OnClientPacket(DevSession& session, std::uint32_t type, const protocol::Bytes& body) override;
};
