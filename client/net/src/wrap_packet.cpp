// GXPacket: scripts create, fill and read packets through integer handles.
#include "net/packet_registry.h"
#include "net/script_tables.h"
#include "script/script_args.h"
#include "script/script_fields.h"

namespace {

CGXPacket* PacketArg(const ScriptArgs& args, int n) { return net::FindPacketOfScriptValue(args.Integer(n)); }

int l_New(lua_State* L) {
  ScriptArgs args(L, 2);  // (type, size); size reserves nothing
  const net::PacketHandle handle = net::RegisterNew(static_cast<std::uint32_t>(args.Integer(1)));
  lua_pushinteger(L, handle);
  return 1;
}

int l_Delete(lua_State* L) {
  ScriptArgs args(L, 1);
  if (lua_Integer h = args.Integer(1); h > 0 && h <= lua_Integer(UINT32_MAX))
    net::DeletePacket(static_cast<net::PacketHandle>(h));
  return 0;
}

// Passes the stack index of the value and not the value itself, so WriteScriptField can read it as
// the type code requires. Without a packet or a fourth argument nothing is written.
int l_Write(lua_State* L) {
  ScriptArgs args(L, 4);  // (handle, type code, n, value)
  if (CGXPacket* p = PacketArg(args, 1); p && args.Present(4))
    WriteScriptField(L, *p, args.Int(2), args.Integer(3), args.Index(4));
  return 0;
}

int l_Read(lua_State* L) {
  ScriptArgs args(L, 3);  // (handle, type code, n)
  CGXPacket* p = PacketArg(args, 1);
  // The return value is the number of Lua results; 0 for a missing packet reads as nil in a
  // script's assignment.
  return p ? PushScriptField(L, *p, args.Int(2), args.Integer(3)) : 0;
}

// A missing packet gives 0, the same answer as a packet whose position is 0.
int l_Rpos(lua_State* L) {
  CGXPacket* p = PacketArg(ScriptArgs(L, 1), 1);
  lua_pushinteger(L, p ? p->readPos : 0);
  return 1;
}

int l_Wpos(lua_State* L) {
  CGXPacket* p = PacketArg(ScriptArgs(L, 1), 1);
  lua_pushinteger(L, p ? p->writePos : 0);
  return 1;
}

int l_Size(lua_State* L) {
  CGXPacket* p = PacketArg(ScriptArgs(L, 1), 1);
  lua_pushinteger(L, p ? p->Size() : 0);
  return 1;
}

// The position is cut to 32 bits, so -1 becomes 4294967295. SaveToFile refuses a readPos beyond
// the data.
int l_SetRPos(lua_State* L) {
  ScriptArgs args(L, 2);
  if (CGXPacket* p = PacketArg(args, 1)) p->readPos = static_cast<std::uint32_t>(args.Integer(2));
  return 0;
}

int l_SetWPos(lua_State* L) {
  ScriptArgs args(L, 2);
  if (CGXPacket* p = PacketArg(args, 1)) p->writePos = static_cast<std::uint32_t>(args.Integer(2));
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"New", l_New},   {"Delete", l_Delete}, {"Write", l_Write},     {"Read", l_Read},       {"Rpos", l_Rpos},
    {"Wpos", l_Wpos}, {"Size", l_Size},     {"SetRPos", l_SetRPos}, {"SetWPos", l_SetWPos}, {nullptr, nullptr},
};

}  // namespace

void net::RegisterGXPacket(lua_State* L) {
  lua_newtable(L);
  for (int code = 0; code < 12; ++code) {
    lua_pushinteger(L, code);
    lua_setfield(L, -2, FieldTypeName(code));
  }
  for (const luaL_Reg* f = kFunctions; f->name; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  lua_setglobal(L, "GXPacket");
}
