// The script tables of the network: GXPacket (build and read packets field by
// field) and GXSocket (send on, close and reconnect the server connections).
#pragma once
extern "C" {
#include <lua.h>
}

namespace net {

void RegisterGXPacket(lua_State* L);
void RegisterGXSocket(lua_State* L);

}  // namespace net
