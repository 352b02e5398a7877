// Packets as scripts read them: a body, then reads through GXPacket.SetRPos,
// GXPacket.Read and GXPacket.Rpos in a Lua state, at any position (negative
// and beyond the end too), with any field code and length. A read either
// gives one value and moves the position by the field's size, within the
// body, or gives nothing and leaves the position; integers read as the body
// holds them.
//
// Input: [body length u16][body][(position i32, code i8, n i16) ...]
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "net/packet_registry.h"
#include "net/script_tables.h"
#include "packets/packet.h"

namespace {

lua_State* ScriptState() {
  static lua_State* L = [] {
    lua_State* state = luaL_newstate();
    net::RegisterGXPacket(state);
    return state;
  }();
  return L;
}

// GXPacket.<name>(args...) with numbers; how many values it gave.
int Call(lua_State* L, const char* name, std::initializer_list<lua_Number> args) {
  const int top = lua_gettop(L);
  lua_getglobal(L, "GXPacket");
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
  for (lua_Number a : args) lua_pushnumber(L, a);
  if (lua_pcall(L, int(args.size()), LUA_MULTRET, 0) != 0) std::abort();  // the functions never raise
  return lua_gettop(L) - top;
}

lua_Integer Position(lua_State* L, net::PacketHandle h) {
  Call(L, "Rpos", {lua_Number(h)});
  const lua_Integer pos = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return pos;
}

// Bytes a read of `code` takes, or 0 when the code reads nothing.
std::uint64_t FieldSize(int code, std::int64_t n) {
  switch (code) {
    case FIELD_UINT8:
    case FIELD_INT8:
      return 1;
    case FIELD_UINT16:
    case FIELD_INT16:
      return 2;
    case FIELD_UINT32:
    case FIELD_INT32:
    case FIELD_NUMBER:
      return 4;
    case FIELD_DOUBLE:
    case FIELD_GAMECODE:
      return 8;
    case FIELD_TIME:
      return 16;
    case FIELD_ACHAR:
      return n < 0 ? 0 : std::uint64_t(n);
    case FIELD_WCHAR:
      return n < 0 ? 0 : 2 * std::uint64_t(n);
    default:
      return 0;
  }
}

std::int64_t Little(const std::vector<std::uint8_t>& body, std::uint64_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint64_t(body[at + i]) << (8 * i);
  return std::int64_t(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t length = std::size_t(data[0] | data[1] << 8);
  data += 2;
  size -= 2;
  if (length > size) length = size;
  auto packet = std::make_unique<CGXPacket>(1234);
  packet->data.assign(data, data + length);
  packet->writePos = packet->Size();
  const std::vector<std::uint8_t> body = packet->data;
  const net::PacketHandle h = net::RegisterPacket(std::move(packet));
  data += length;
  size -= length;

  lua_State* L = ScriptState();
  for (; size >= 7; data += 7, size -= 7) {
    std::int32_t position;
    std::int16_t n;
    std::memcpy(&position, data, 4);
    const int code = std::int8_t(data[4]);
    std::memcpy(&n, data + 5, 2);
    Call(L, "SetRPos", {lua_Number(h), lua_Number(position)});
    const lua_Integer before = Position(L, h);
    if (before != lua_Integer(std::uint32_t(position))) std::abort();  // positions are 32-bit
    const int got = Call(L, "Read", {lua_Number(h), lua_Number(code), lua_Number(n)});
    const lua_Integer after = Position(L, h);
    if (got == 0) {
      if (after != before) std::abort();
      continue;
    }
    if (got != 1) std::abort();
    const std::uint64_t taken = FieldSize(code, n);
    const auto start = std::uint64_t(before);
    if (taken == 0 && code != FIELD_ACHAR && code != FIELD_WCHAR) std::abort();  // an unknown code read
    if (std::uint64_t(after) != start + taken || start + taken > body.size()) std::abort();
    if (code == FIELD_UINT8 && lua_tointeger(L, -1) != Little(body, start, 1)) std::abort();
    if (code == FIELD_UINT16 && lua_tointeger(L, -1) != Little(body, start, 2)) std::abort();
    if (code == FIELD_INT32 && lua_tointeger(L, -1) != lua_Integer(std::int32_t(Little(body, start, 4)))) std::abort();
    if (code == FIELD_ACHAR && lua_objlen(L, -1) != std::size_t(taken)) std::abort();
    lua_pop(L, 1);
  }
  if (!net::DeletePacket(h)) std::abort();
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
