// Handles of live packets: what scripts and AppEvent.payload hold instead of
// pointers. A handle names a slot of a table and the slot's generation: a
// deleted packet's handle finds nothing, and a slot is used again only after
// many others have been, each time under the next generation, so a stale
// handle does not name the new packet. The table's slots keep their packet
// objects, and a free slot keeps its last body (up to 4 KiB) for the next
// packet, so a steady stream of packets allocates nothing.
//
// Any thread may register and delete (socket threads create received
// packets, the user-interface thread deletes them); neither takes a lock per
// packet: each thread keeps free slots of its own and trades them with the
// table in batches. Lookups take no lock; the packets' use belongs to the
// user-interface thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "packets/packet.h"

namespace net {

using PacketHandle = std::uint32_t;

// Takes ownership (the packet's fields move into a slot); returns 0 for a
// null packet and when every slot is in use.
PacketHandle RegisterPacket(std::unique_ptr<CGXPacket> packet);
// A received packet: the type and a copy of the body, both positions 0; 0
// when every slot is in use.
PacketHandle RegisterReceived(std::uint32_t type, const std::uint8_t* body, std::size_t length);
// An empty packet of the type (GXPacket.New).
PacketHandle RegisterNew(std::uint32_t type);
// Null for 0 and for unknown or deleted handles.
CGXPacket* FindPacket(PacketHandle handle);
// A script's integer: only values that can be handles find a packet.
CGXPacket* FindPacketOfScriptValue(std::int64_t value);
// False for 0 and for unknown or already deleted handles.
bool DeletePacket(PacketHandle handle);

// Live packets at most, and how many other slots are used before a freed one
// is used again.
constexpr std::size_t kMaxLivePackets = std::size_t{1} << 20;
constexpr std::size_t kSlotReuseDistance = 256;

}  // namespace net
