// The login server: checks a login request against the accounts, answers
// with the player record (or a refusal) and the server list, and remembers
// the login for the identify requests of the other servers.
#pragma once
#include <random>

#include "role.h"

struct DevAccount;
struct DevPlatformState;

class DevLoginRole final : public DevRole {
 public:
  explicit DevLoginRole(DevPlatformState& platform) : platform_(platform) {}

  const char* Name() const override { return "login"; }
  std::optional<std::uint8_t> DemandedKind() const override { return std::nullopt; }
  void OnPacket(DevSession& session, std::uint32_t type, const protocol::Bytes& body) override;

 private:
  protocol::PlayerRecord PlayerFor(const DevAccount& a);
  // The reply body as --login-reply-length cuts or pads it.
  protocol::Bytes ReplyBody(protocol::Bytes body) const;

  DevPlatformState& platform_;
  std::mt19937 random_{std::random_device{}()};
};
