// The registration server: adds the accounts that registration requests
// ask for, or refuses them; --reg-busy and --reg-replies make it a busy or
// a hostile one.
#pragma once
#include "role.h"

struct DevPlatformState;

class DevRegistrationRole final : public DevRole {
 public:
  explicit DevRegistrationRole(DevPlatformState& platform) : platform_(platform) {}

  const char* Name() const override { return "reg"; }
  std::optional<std::uint8_t> DemandedKind() const override;
  void OnPacket(DevSession& session, std::uint32_t type, const protocol::Bytes& body) override;

 private:
  std::uint8_t RegistrationResult(const protocol::RegistrationRequest& req);

  DevPlatformState& platform_;
};
