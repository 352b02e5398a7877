// What the GXSocket table does, without Lua: sends on the hall, game and
// picture connections, closing and reconnecting them, and saving packet
// bytes into the download folder.
#pragma once
#include <cstdint>
#include <string_view>

#include "packets/packet.h"

namespace net {

// Sends the packet on the connection of `kind`; false for an unknown kind,
// a null packet or a failed send. The packet stays the caller's.
bool SendPacketOn(int kind, const CGXPacket* packet);
// Close of the hall, game or picture connection; false for any other kind.
bool CloseSocketOfKind(int kind);
bool HasSocketOfKind(int kind);

}  // namespace net

// Connect again to the first address, without waiting: the outcome comes
// as a CODE_CONNECTION event.
void ReConnectHall();
void ReConnectGame();

// Folder codes of SaveToFile: 0 "Head\", 1 "Hall\", 2 "Game\", else none.
// Writes `length` bytes of the packet from its readPos (advancing it) to
// "DownLoad\<folder>\<name>" in the program folder, replacing a file there.
// False when the name is not a plain file name, the bytes lie beyond the
// packet's data (readPos then stays), or the file cannot be written whole.
bool SaveToFile(int folder, std::u16string_view name, std::int64_t length, CGXPacket& packet);
