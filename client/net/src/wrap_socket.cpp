// GXSocket: scripts send on, close and reconnect the hall, game and picture
// connections and save packet bytes to files.
#include <memory>

#include "common/text.h"
#include "net/connections.h"
#include "net/packet_registry.h"
#include "script/schema.h"
#include "net/script_tables.h"
#include "net/socket_api.h"
#include "script/script_args.h"

namespace {

constexpr std::size_t kSchemaReserve = 4096;

CGXPacket* PacketArg(const ScriptArgs& args, int n) { return net::FindPacketOfScriptValue(args.Integer(n)); }

int l_TCPSend(lua_State* L) {
  ScriptArgs args(L, 2);  // (kind, packet)
  net::SendPacketOn(args.Int(1), PacketArg(args, 2));
  return 0;
}

int SendSchema(lua_State* L, int kind) {
  CGXPacket packet(0, kSchemaReserve);
  bool sent = BuildFromSchema(packet, L) && net::SendPacketOn(kind, &packet);
  lua_pushboolean(L, sent);
  return 1;
}

int l_SendHall(lua_State* L) { return SendSchema(L, net::KIND_HALL); }
int l_SendGame(lua_State* L) { return SendSchema(L, net::KIND_GAME); }

int l_CloseSocket(lua_State* L) {
  lua_pushboolean(L, net::CloseSocketOfKind(ScriptArgs(L, 1).Int(1)));
  return 1;
}

int l_RemoveSocket(lua_State* L) {
  net::CloseSocketOfKind(ScriptArgs(L, 1).Int(1));
  return 0;
}

int l_IsHaveSocket(lua_State* L) {
  lua_pushboolean(L, net::HasSocketOfKind(ScriptArgs(L, 1).Int(1)));
  return 1;
}

// Takes no arguments: the address is the one saved in the connection. The result reaches scripts
// through the connection event.
int l_ReConnectHall(lua_State*) {
  ReConnectHall();
  return 0;
}

int l_ReConnectGame(lua_State*) {
  ReConnectGame();
  return 0;
}

int l_SaveToFile(lua_State* L) {
  ScriptArgs args(L, 4);  // (folder, name, length, packet)
  CGXPacket* packet = PacketArg(args, 4);
  // The packet is tested first because SaveToFile takes a reference. On success its read position
  // has moved past the saved bytes.
  bool saved = packet && SaveToFile(args.Int(1), ToWide(args.TextView(2)), args.Integer(3), *packet);
  lua_pushboolean(L, saved);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"TCPSend", l_TCPSend},
    {"SendHall", l_SendHall},
    {"SendGame", l_SendGame},
    {"CloseSocket", l_CloseSocket},
    {"RemoveSocket", l_RemoveSocket},
    {"IsHaveSocket", l_IsHaveSocket},
    {"ReConnectHall", l_ReConnectHall},
    {"ReConnectGame", l_ReConnectGame},
    {"SaveToFile", l_SaveToFile},
    {nullptr, nullptr},
};

const struct {
  const char* name;
  int kind;
} kKinds[] = {{"SOCKET_HALL", net::KIND_HALL},
              {"SOCKET_GAME", net::KIND_GAME},
              {"SOCKET_NAT", net::KIND_NAT},
              {"SOCKET_PIC", net::KIND_PIC}};

}  // namespace

void net::RegisterGXSocket(lua_State* L) {
  lua_newtable(L);
  for (const auto& k : kKinds) {
    lua_pushinteger(L, k.kind);
    lua_setfield(L, -2, k.name);
  }
  for (const luaL_Reg* f = kFunctions; f->name; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  lua_setglobal(L, "GXSocket");
}
