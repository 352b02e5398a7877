/*
 * Drives the packet functions from Lua chunks and checks them from both sides: asserts inside a
 * chunk cover what a script sees, and the C++ side looks up the handle a chunk returned to compare
 * the raw body. The packets live in the registry, not in the Lua state, so the handle can still be
 * looked up once the chunk has finished. A failed Lua assert surfaces as a false result from Run,
 * which ends the test.
 */
#include <gtest/gtest.h>

#include "net/packet_registry.h"
#include "net_test_env.h"

using nettest::Bytes;
using nettest::Lua;

namespace {
// The body of the packet whose handle the chunk returned first.
Bytes BodyOfResult(lua_State* L, int index = 1) {
  // A handle that names no packet gives an empty body, just as an empty packet does.
  CGXPacket* p = net::FindPacket(static_cast<net::PacketHandle>(lua_tointeger(L, index)));
  return p ? p->data : Bytes{};
}
}  // namespace

TEST(GXPacket, HasTheTwelveConstantsAndNineFunctions) {
  Lua lua;
  // Lua lists count from 1 and the type codes from 0, so UINT8 is 0 and TIME, the twelfth name, is
  // 11.
  ASSERT_TRUE(lua.Run(R"(
    local names = {"UINT8","UINT16","UINT32","INT8","INT16","INT32","NUMBER","ACHAR","WCHAR","GAMECODE","DOUBLE","TIME"}
    for i, n in ipairs(names) do assert(GXPacket[n] == i - 1, n) end
    for _, f in ipairs{"New","Delete","Write","Read","Rpos","Wpos","Size","SetRPos","SetWPos"} do
      assert(type(GXPacket[f]) == "function", f)
    end)"));
}

TEST(GXPacket, MixedFieldsGiveTheDocumentedBody) {
  Lua lua;
  // The second argument of New does not show in the size, which starts at 0. A text field of
  // length 4 takes five bytes, the text padded with zeros plus a terminator, so the body is 1 + 5
  // + 2 = 8 bytes.
  ASSERT_TRUE(lua.Run(R"(
    local p = GXPacket.New(100, 64)
    assert(GXPacket.Size(p) == 0)
    GXPacket.Write(p, GXPacket.UINT8, 0, 5)
    GXPacket.Write(p, GXPacket.ACHAR, 4, "ab")
    GXPacket.Write(p, GXPacket.UINT16, 0, 7)
    return p)"));
  EXPECT_EQ(BodyOfResult(lua.L), (Bytes{5, 'a', 'b', 0, 0, 0, 7, 0}));
}

// Numbers are stored low byte first and cut to their width: 65537 as UINT16 leaves 1. UINT32 reads
// back signed, so 4294967295 returns as -1. GAMECODE stores its four 16-bit values in reverse,
// TIME its eight in the given order. Text ends at an embedded zero, and a write of length n fills
// n + 1 characters where a read of n takes just n. Values of the wrong kind and the codes 12 and
// -1 add nothing.
TEST(GXPacket, FieldEncodingsAndReadBack) {
  struct Case {
    const char* write;  // Lua: fields written to packet p
    Bytes body;
    const char* check;  // Lua: reads that must hold
  } cases[] = {
      {"W(U.UINT32, 0, 4294967295)", {0xFF, 0xFF, 0xFF, 0xFF}, "assert(R(U.UINT32, 0) == -1)"},
      {"W(U.INT8, 0, -1) W(U.INT16, 0, -2)",
       {0xFF, 0xFE, 0xFF},
       "assert(R(U.UINT8, 0) == 255) assert(R(U.INT16, 0) == -2)"},
      {"W(U.INT8, 0, 255)", {0xFF}, "assert(R(U.INT8, 0) == -1)"},
      {"W(U.UINT16, 0, 65537)", {1, 0}, "assert(R(U.UINT16, 0) == 1)"},
      {"W(U.INT32, 0, -5)", {0xFB, 0xFF, 0xFF, 0xFF}, "assert(R(U.INT32, 0) == -5)"},
      {"W(U.NUMBER, 0, 1.5)", {0, 0, 0xC0, 0x3F}, "assert(R(U.NUMBER, 0) == 1.5)"},
      {"W(U.DOUBLE, 0, -2.25)", {0, 0, 0, 0, 0, 0, 0x02, 0xC0}, "assert(R(U.DOUBLE, 0) == -2.25)"},
      {"W(U.GAMECODE, 0, {1, 2, 3, 4})",
       {4, 0, 3, 0, 2, 0, 1, 0},
       "local g = R(U.GAMECODE, 0) assert(g[1] == 1 and g[2] == 2 and g[3] == 3 and g[4] == 4)"},
      {"W(U.TIME, 0, {2024, 5, 3, 9, 13, 45, 30, 999})",
       {0xE8, 0x07, 5, 0, 3, 0, 9, 0, 13, 0, 45, 0, 30, 0, 0xE7, 0x03},
       "local t = R(U.TIME, 0) assert(t[1] == 2024 and t[4] == 9 and t[8] == 999)"},
      {"W(U.ACHAR, 3, 'a\\0b')", {'a', 0, 0, 0}, "assert(R(U.ACHAR, 4) == 'a\\0\\0\\0')"},
      {"W(U.ACHAR, 2, 12)", {'1', '2', 0}, "assert(R(U.ACHAR, 2) == '12')"},
      // "提示" in the ANSI code page (CP936) and as UTF-16.
      {"W(U.WCHAR, 3, '\\204\\225\\202\\190')",
       {0xD0, 0x63, 0x3A, 0x79, 0, 0, 0, 0},
       "assert(R(U.WCHAR, 4) == '\\204\\225\\202\\190')"},
      {"W(U.GAMECODE, 0, 5) W(U.TIME, 0, 'x') W(12, 0, 1) W(-1, 0, 1)", {}, "assert(select('#', R(U.UINT8, 0)) == 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    Lua lua;
    // Writing leaves the read position at 0, so the checks read from the first field without a
    // reset. R passes on all results of Read, which lets a check count zero values rather than see
    // a nil.
    std::string chunk = std::string("local U = GXPacket local p = U.New(1, 0) ") +
                        "local function W(t, n, v) U.Write(p, t, n, v) end " +
                        "local function R(t, n) return U.Read(p, t, n) end " + c.write + " " + c.check + " return p";
    ASSERT_TRUE(lua.Run(chunk));
    EXPECT_EQ(BodyOfResult(lua.L), c.body);
  }
}

TEST(GXPacket, PositionsAndGaps) {
  Lua lua;
  // Writing at position 10 of an empty packet fills the gap with zeros. A read that does not fit
  // returns no value and leaves the position alone: at 9 only two of the four bytes of a UINT32
  // remain.
  ASSERT_TRUE(lua.Run(R"(
    local U = GXPacket
    local p = U.New(1, 0)
    U.SetWPos(p, 10)
    U.Write(p, U.UINT8, 0, 7)
    assert(U.Size(p) == 11 and U.Wpos(p) == 11 and U.Rpos(p) == 0)
    U.SetRPos(p, 10)
    assert(U.Read(p, U.UINT8, 0) == 7 and U.Rpos(p) == 11)
    -- past the end: nothing, position kept
    assert(select('#', U.Read(p, U.UINT8, 0)) == 0 and U.Rpos(p) == 11)
    U.SetRPos(p, 9)
    assert(select('#', U.Read(p, U.UINT32, 0)) == 0 and U.Rpos(p) == 9)
    U.SetRPos(p, 100000)
    assert(select('#', U.Read(p, U.ACHAR, 1)) == 0)
    -- unknown type code reads nothing
    U.SetRPos(p, 0)
    assert(select('#', U.Read(p, 99, 0)) == 0 and U.Rpos(p) == 0)
    return p)"));
  Bytes expected(11, 0);
  expected[10] = 7;
  EXPECT_EQ(BodyOfResult(lua.L), expected);
}

TEST(GXPacket, TextLimits) {
  Lua lua;
  // A WCHAR field of length 300 takes (300 + 1) * 2 = 602 bytes even when its text is refused. The
  // ACHAR field is 5001 bytes long, so the read of 4097 fails by the limit and not for lack of
  // data; it leaves the position in place for the read of 4096 that follows. That read returns the
  // zero padding as well, hence the full length.
  ASSERT_TRUE(lua.Run(R"(
    local U = GXPacket
    local p = U.New(1, 0)
    U.Write(p, U.WCHAR, 300, string.rep('a', 257))   -- too long: written as empty text
    assert(U.Size(p) == 602)
    U.SetRPos(p, 0)
    assert(U.Read(p, U.WCHAR, 300) == '')
    local q = U.New(1, 0)
    U.Write(q, U.WCHAR, 256, string.rep('b', 256))
    U.SetRPos(q, 0)
    assert(U.Read(q, U.WCHAR, 256) == '')  -- 256 bytes plus terminator do not fit
    U.SetRPos(q, 2)
    assert(U.Read(q, U.WCHAR, 255) == string.rep('b', 255))
    local r = U.New(1, 0)
    U.Write(r, U.ACHAR, 5000, 'x')
    U.SetRPos(r, 0)
    assert(select('#', U.Read(r, U.ACHAR, 4097)) == 0)
    assert(#U.Read(r, U.ACHAR, 4096) == 4096)
    assert(select('#', U.Read(r, U.WCHAR, 4096)) == 0)
    assert(select('#', U.Read(r, U.ACHAR, -1)) == 0)
    U.Delete(p) U.Delete(q) U.Delete(r))"));
}

TEST(GXPacket, StaleZeroAndForeignHandlesDoNothing) {
  Lua lua;
  // Covers a deleted handle, zero, a negative number, a non-number and 2^32 + 1, which would turn
  // into 1 if cut to 32 bits. Read returns no values for them, while the size and position queries
  // return 0.
  ASSERT_TRUE(lua.Run(R"(
    local U = GXPacket
    local p = U.New(1, 0)
    U.Delete(p)
    for _, h in ipairs{p, 0, -1, 4294967297, 'x'} do
      U.Write(h, U.UINT8, 0, 1)
      assert(select('#', U.Read(h, U.UINT8, 0)) == 0)
      assert(U.Size(h) == 0 and U.Rpos(h) == 0 and U.Wpos(h) == 0)
      U.SetRPos(h, 3) U.SetWPos(h, 3) U.Delete(h)
    end
    U.Delete(0))"));
}

TEST(GXPacket, ArgumentsCountBackFromTheLast) {
  Lua lua;
  // The colon call passes the table as an extra first argument, so the parameters are found by
  // counting from the end. 513 is 0x0201, stored as the bytes 1, 2.
  ASSERT_TRUE(lua.Run(R"(
    local U = GXPacket
    local p = U:New(1, 0)            -- the table itself is an extra leading argument
    U:Write(p, U.UINT16, 0, 513)
    U:SetRPos(p, 0)
    assert(U:Read(p, U.UINT16, 0) == 513)
    assert(U:Size(p) == 2)
    assert(U.New(1) ~= nil)          -- too few arguments still make a packet
    return p)"));
  EXPECT_EQ(BodyOfResult(lua.L), (Bytes{1, 2}));
}

TEST(GXPacket, HandlesAreDistinctAmongLivePackets) {
  Lua lua;
  // All 1000 packets stay live until the second loop, so a handle given out twice would be caught
  // in seen.
  ASSERT_TRUE(lua.Run(R"(
    local seen = {}
    for i = 1, 1000 do
      local h = GXPacket.New(i, 0)
      assert(h ~= 0 and not seen[h])
      seen[h] = true
    end
    for h in pairs(seen) do GXPacket.Delete(h) end)"));
}
