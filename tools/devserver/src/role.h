// One of the platform's servers as its sessions see it: its name in the
// record, the connection kind its identify demand names, and how it
// answers packets. A new server is a new role listened for in
// DevPlatform::Start.
#pragma once
#include <cstdint>
#include <optional>

#include "packets/protocol.h"

class DevSession;

class DevRole {
 public:
  virtual ~DevRole() = default;
  virtual const char* Name() const = 0;
  // The kind that the demand sent on connecting names; nothing sends no demand.
  virtual std::optional<std::uint8_t> DemandedKind() const = 0;
  // A whole packet received on a session of this server.
  virtual void OnPacket(DevSession& session, std::uint32_t type, const protocol::Bytes& body) = 0;
  // A session of this server is closing (the client left or dropped).
  virtual void OnClosed(DevSession&) {}
};
