/*
 * Checks the bytes that a Lua schema table turns into. Build runs a Lua expression so that type,
 * size and schema lie on the Lua stack, and BuildFromSchema fills the packet from there. The tests
 * then compare the packet's type, data and positions, both for schemas that are accepted and for
 * input that is refused.
 */
#include <gtest/gtest.h>

#include "script/schema.h"
#include "net_test_env.h"

using nettest::Bytes;
using nettest::Lua;

namespace {
// Pushes type, size and the schema the Lua expression gives, then builds.
bool Build(Lua& lua, CGXPacket& packet, const std::string& schemaExpr, int size = 0, int type = 77) {
  // The chunk returns the three values in the order BuildFromSchema takes them from the stack.
  if (!lua.Run("return " + std::to_string(type) + ", " + std::to_string(size) + ", " + schemaExpr)) return false;
  return BuildFromSchema(packet, lua.L);
}
}  // namespace

TEST(Schema, BodiesOfTheDocumentedCases) {
  struct Case {
    const char* schema;
    // This many zero bytes come ahead of the fields: size 2 puts 0, 0 before 02 01 FF.
    int size;
    // Numbers are stored low byte first, so 258 (0x0102) gives 02 01. A string with L=n takes n
    // characters and a terminator: L=3 with 'abcdef' gives a, b, c, 0.
    Bytes body;
  } cases[] = {
      {"{{T='UINT16', V=258}, {T='INT8', V=-1}}", 0, {0x02, 0x01, 0xFF}},
      {"{{T='UINT16', V=258}, {T='INT8', V=-1}}", 2, {0, 0, 0x02, 0x01, 0xFF}},
      {"{{T='uint16', V=258}}", 0, {}},
      {"{{T='GAMECODE', V=5}}", 0, {}},
      {"{{T='TIME', V=5}}", 0, {}},
      {"{}", 3, {0, 0, 0}},
      {"{{T='GAMECODE', V={1,2,3,4}}}", 0, {4, 0, 3, 0, 2, 0, 1, 0}},
      {"{{T='TIME', V={1,2,3,4,5,6,7,8}}}", 0, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}},
      {"{{T='ACHAR', L=3, V='abcdef'}, {T='ACHAR', V='zz'}}", 0, {'a', 'b', 'c', 0, 0}},
      {"{{T='ACHAR', L=2, V=42}}", 0, {'4', '2', 0}},
      {"{{T='WCHAR', L=2, V='a'}}", 0, {'a', 0, 0, 0, 0, 0}},
      {"{{T='UINT32'}, {T='INT32', V='x'}, {T='UINT8', V='7'}}", 0, {0, 0, 0, 0, 0, 0, 0, 0, 7}},
      {"{{T='NUMBER', V=0.5}, {T='DOUBLE', V=1}}", 0, {0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"{5, 'x', {T='UINT8', V=1}, true, {T='UINT8', V=2}}", 0, {1, 2}},
      {"{{T='UINT16', V=1}, nil, {T='UINT16', V=2}}", 0, {1, 0, 2, 0}},
      {"{{V=1}, {T=7, V=1}}", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    Lua lua;
    CGXPacket packet(1);
    ASSERT_TRUE(Build(lua, packet, c.schema, c.size));
    EXPECT_EQ(packet.type, 77u);
    EXPECT_EQ(packet.data, c.body);
    EXPECT_EQ(packet.readPos, 0u);
    EXPECT_EQ(packet.writePos, c.body.size());
  }
}

TEST(Schema, ANonTableOrBadSizeLeavesThePacketUntouched) {
  for (const char* schema : {"5", "'x'", "nil"}) {
    SCOPED_TRACE(schema);
    Lua lua;
    CGXPacket packet(3);
    // The packet already holds a byte, so clearing it before the schema has been checked would
    // show.
    packet.PutU8(9);
    EXPECT_FALSE(Build(lua, packet, schema));
    EXPECT_EQ(packet.type, 3u);
    EXPECT_EQ(packet.data, Bytes{9});
    EXPECT_EQ(packet.writePos, 1u);
  }
  Lua lua;
  CGXPacket packet(3);
  EXPECT_FALSE(Build(lua, packet, "{}", -1));
  EXPECT_FALSE(Build(lua, packet, "{}", 1 << 30));
  EXPECT_EQ(packet.type, 3u);
}

TEST(Schema, TypeNegativeIsItsBitPatternAndAStrangeTableRaisesNothing) {
  Lua lua;
  CGXPacket packet(1);
  // Both metamethods raise an error, so this passes only if the table is read without setting off
  // either of them.
  ASSERT_TRUE(
      Build(lua, packet,
            "setmetatable({{T='UINT8', V=1}}, {__index=function() error('no') end, __len=function() error('no') end})",
            0, -2));
  EXPECT_EQ(packet.type, 0xFFFFFFFEu);
  EXPECT_EQ(packet.data, Bytes{1});
}
