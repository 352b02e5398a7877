// A server that clients identify on (hall, game, picture): the identify
// request is checked against the logins and heartbeats are counted; the
// packets of an identified client go to the author's rules first, then to
// the server's own answers.
#pragma once
#include "role.h"

struct DevPlatformState;

class DevIdentifiedRole : public DevRole {
 public:
  DevIdentifiedRole(DevPlatformState& platform, const char* name, std::uint8_t kind)
      : platform_(platform), name_(name), kind_(kind) {}

  const char* Name() const override { return name_; }
  std::optional<std::uint8_t> DemandedKind() const override { return kind_; }
  void OnPacket(DevSession& session, std::uint32_t type, const protocol::Bytes& body) final;

 protected:
  // A client has identified on `session`.
  virtual void OnIdentified(DevSession&) {}
  // A packet of an identified client that no rule took.
  virtual void OnClientPacket(DevSession& session, std::uint32_t type, const protocol::Bytes& body) = 0;

  DevPlatformState& platform_;

 private:
  void Identify(DevSession& session, const protocol::Bytes& body);
  // True when a rule took the packet.
  bool RunRule(DevSession& session, std::uint32_t type, const protocol::Bytes& body);

  const char* name_;
  std::uint8_t kind_;
};
