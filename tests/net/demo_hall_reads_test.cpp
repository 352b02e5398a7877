// The demo hall's packet readers (content/hall/script/Net.lua) against
// bodies whose counts and lengths do not match what they hold: the readers
// take what the body has and never read on past it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/packet_registry.h"
#include "net_test_env.h"

using nettest::Bytes;
using nettest::Lua;

namespace {

std::string DemoNetScript() {
  std::ifstream in(std::filesystem::path(std::getenv("GX_TEST_SOURCE_DIR")) / "content/hall/script/Net.lua");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put16(Bytes& b, unsigned v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}

// A room of the list: UINT32 id, UINT16 players, 16 UTF-16 units of name.
void PutRoom(Bytes& b, unsigned id, unsigned players, char16_t letter) {
  Put16(b, id & 0xFFFF);
  Put16(b, id >> 16);
  Put16(b, players);
  for (int i = 0; i < 16; ++i) Put16(b, i < 3 ? letter : 0);
}

// Registers a received packet with `body` and makes it the global `packet`.
void GivePacket(Lua& lua, const Bytes& body) {
  auto packet = std::make_unique<CGXPacket>();
  packet->data = body;
  lua_pushinteger(lua.L, lua_Integer(net::RegisterPacket(std::move(packet))));
  lua_setglobal(lua.L, "packet");
}

}  // namespace

TEST(DemoHallReads, RoomListsReadOnlyWhatTheBodyHolds) {
  struct Case {
    const char* what;
    unsigned count;  // what the list says
    int rooms;       // what it holds
    int extraBytes;  // a cut room after them
    int expected;
  } cases[] = {
      {"exact", 3, 3, 0, 3},
      {"count far above the body", 65535, 2, 0, 2},
      {"count below the body", 1, 3, 0, 1},
      {"a cut last room", 3, 2, 20, 2},
      {"count and no room", 400, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lua lua;
    ASSERT_TRUE(lua.Run(DemoNetScript()));
    Bytes body;
    Put16(body, c.count);
    for (int i = 0; i < c.rooms; ++i) PutRoom(body, 100 + i, 7, char16_t(u'A' + i));
    body.insert(body.end(), std::size_t(c.extraBytes), 0x41);
    GivePacket(lua, body);
    ASSERT_TRUE(lua.Run("rooms = Net.ReadRooms(packet)"));
    ASSERT_TRUE(lua.Run("assert(#rooms == " + std::to_string(c.expected) + ", #rooms)"));
    if (c.expected > 0) {
      ASSERT_TRUE(lua.Run("assert(rooms[1].id == 100 and rooms[1].players == 7)"));
    }
    ASSERT_TRUE(lua.Run("assert(Net.Left(packet) >= 0)"));
  }
}

TEST(DemoHallReads, EmptyAndShortBodiesGiveNothing) {
  Lua lua;
  ASSERT_TRUE(lua.Run(DemoNetScript()));
  GivePacket(lua, {});
  ASSERT_TRUE(lua.Run("assert(#Net.ReadRooms(packet) == 0)"));
  ASSERT_TRUE(lua.Run("assert(Net.ReadChat(packet) == nil)"));
  ASSERT_TRUE(lua.Run("assert(Net.ReadNotice(packet) == nil)"));
  GivePacket(lua, Bytes(100, 0x41));  // shorter than a chat line
  ASSERT_TRUE(lua.Run("assert(Net.ReadChat(packet) == nil)"));
  Bytes notice;
  Put16(notice, 5000);  // a length far past the body
  notice.insert(notice.end(), 10, 'x');
  GivePacket(lua, notice);
  ASSERT_TRUE(lua.Run("assert(Net.ReadNotice(packet) == nil)"));
}
