// Handles of live packets: what scripts and AppEvent.payload hold instead of
// pointers. Handles are nonzero and never reused while the counter has not
// wrapped, so a stale handle finds nothing. Any thread may register (socket
// threads create received packets); lookups and deletes happen on the
// user-interface thread, which alone owns the packets' use.
#pragma once
#include <cstdint>
#include <memory>

#include "packets/packet.h"

namespace net {

using PacketHandle = std::uint32_t;

// Takes ownership; returns 0 only for a null packet.
PacketHandle RegisterPacket(std::unique_ptr<CGXPacket> packet);
// Null for 0 and for unknown or deleted handles.
CGXPacket* FindPacket(PacketHandle handle);
// A script's integer: only values that can be handles find a packet.
CGXPacket* FindPacketOfScriptValue(std::int64_t value);
// False for 0 and for unknown handles.
bool DeletePacket(PacketHandle handle);

}  // namespace net
