// Packets described by a script table of typed fields:
//   { {T="UINT16", V=258}, {T="ACHAR", L=8, V="name"}, ... }
#pragma once
extern "C" {
#include <lua.h>
}

#include "packets/packet.h"

// Fills `packet` from the three values on top of the stack: type, size and
// schema (last). The body starts with `size` zero bytes, the fields follow.
// False, leaving the packet untouched, when the schema is not a table or the
// size is negative or beyond a packet's limit.
bool BuildFromSchema(CGXPacket& packet, lua_State* L);
