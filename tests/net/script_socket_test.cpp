// GXSocket from scripts against a real hall server, and SaveToFile.
#include <gtest/gtest.h>

#include <fstream>

#include "core/gx_app.h"
#include "net/connections.h"
#include "net/packet_registry.h"
#include "net/socket_api.h"
#include "net_test_env.h"
#include "platform/codepage.h"

using nettest::Bytes;
using nettest::Lua;
using testsupport::LoopbackServer;
using testsupport::Packet;

// No NAT socket exists here, so calls on kind 5 answer false or do nothing. Kinds 0 and 8 lie
// outside the range of constants, and a packet handle of 0 must be ignored by TCPSend.
TEST(GXSocket, ConstantsAndTheUnknownKind) {
  Lua lua;
  ASSERT_TRUE(lua.Run(R"(
    assert(GXSocket.SOCKET_HALL == 1 and GXSocket.SOCKET_GAME == 4)
    assert(GXSocket.SOCKET_NAT == 5 and GXSocket.SOCKET_PIC == 7)
    assert(GXSocket.CloseSocket(GXSocket.SOCKET_NAT) == false)
    assert(GXSocket.IsHaveSocket(GXSocket.SOCKET_NAT) == false)
    assert(GXSocket.CloseSocket(0) == false and GXSocket.CloseSocket(8) == false)
    GXSocket.RemoveSocket(5)
    local p = GXPacket.New(1, 0)
    GXSocket.TCPSend(5, p)
    GXSocket.TCPSend(1, 0)
    GXPacket.Delete(p))"));
}

TEST(GXSocket, SendsOnTheHallAndClosesIt) {
  nettest::ClearEvents();
  LoopbackServer server;
  // The scripts below reach this same connection through SOCKET_HALL, so it has to stand before
  // they run.
  ASSERT_EQ(GetHallNet().Connect("127.0.0.1", server.Port()), 1);
  ASSERT_TRUE(server.WaitForConnections(1));
  Lua lua;
  // The packet body is 2 bytes for the UINT16 plus 3 for 'hi' and its terminator, hence the size
  // of 5. Sending leaves the packet with the script, which has to delete it.
  ASSERT_TRUE(lua.Run(R"(
    local U = GXPacket
    local p = U.New(-3, 99)
    U.Write(p, U.UINT16, 0, 258)
    U.Write(p, U.ACHAR, 2, 'hi')
    GXSocket.TCPSend(GXSocket.SOCKET_HALL, p)
    assert(U.Size(p) == 5)   -- the packet stays the script's
    U.Delete(p)
    assert(GXSocket.SendHall(700, 2, {{T='UINT16', V=258}, {T='INT8', V=-1}}) == true)
    assert(GXSocket.SendHall(700, 0, 'not a table') == false)
    assert(GXSocket:SendHall(701, 0, {}) == true)   -- leading extra argument
    assert(GXSocket.IsHaveSocket(GXSocket.SOCKET_HALL) == true))"));
  // The three packets are expected in sending order, with nothing from the refused 'not a table'
  // call between them. Type -3 travels as 0xFFFFFFFD, and size 2 gives the two zero bytes at the
  // head of packet 700.
  Bytes expected =
      testsupport::Concat({Packet(0xFFFFFFFD, {2, 1, 'h', 'i', 0}), Packet(700, {0, 0, 2, 1, 0xFF}), Packet(701, {})});
  // TCP may deliver the bytes in pieces, so wait for the full count before comparing.
  ASSERT_TRUE(server.WaitForBytes(0, expected.size()));
  EXPECT_EQ(server.Received(0), expected);

  ASSERT_TRUE(lua.Run("return GXSocket.CloseSocket(GXSocket.SOCKET_HALL)"));
  // The chunk's return value is on top of the Lua stack.
  EXPECT_TRUE(lua_toboolean(lua.L, -1));
  EXPECT_TRUE(server.WaitForPeerClose(0));
  // Sending on a closed connection fails; the socket is still there.
  ASSERT_TRUE(lua.Run(R"(
    assert(GXSocket.SendHall(700, 0, {}) == false)
    assert(GXSocket.IsHaveSocket(GXSocket.SOCKET_HALL) == true))"));
  nettest::ClearEvents();
}

namespace {
// Gives each test an empty download folder and a ten-byte packet in which every byte equals its
// own offset, so the content of a saved file tells which positions were read.
class SaveToFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(nettest::ProgramFolder() / "DownLoad");
    for (int i = 0; i < 10; ++i) packet.PutU8(std::uint8_t(i));
    packet.readPos = 2;
  }
  // A file that cannot be opened reads as empty, which fails the comparisons below.
  static Bytes FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  CGXPacket packet{1};
};
}  // namespace

TEST_F(SaveToFileTest, WritesFromReadPosIntoTheChosenFolder) {
  struct Case {
    int folder;
    const char* where;
  } cases[] = {
      {0, "DownLoad/Head/a.bin"}, {1, "DownLoad/Hall/a.bin"}, {2, "DownLoad/Game/a.bin"}, {9, "DownLoad/a.bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Each save moves readPos on by the length written, from 2 to 6, so it is set back for the
    // next folder.
    packet.readPos = 2;
    ASSERT_TRUE(SaveToFile(c.folder, u"a.bin", 4, packet));
    EXPECT_EQ(packet.readPos, 6u);
    EXPECT_EQ(FileBytes(nettest::ProgramFolder() / c.where), (Bytes{2, 3, 4, 5}));
  }
  // An existing file is replaced.
  packet.readPos = 8;
  ASSERT_TRUE(SaveToFile(9, u"a.bin", 1, packet));
  // The earlier four bytes are gone: the file is cut to the new content, not overwritten at its
  // start.
  EXPECT_EQ(FileBytes(nettest::ProgramFolder() / "DownLoad/a.bin"), Bytes{8});
}

TEST_F(SaveToFileTest, RefusesNamesThatLeaveTheFolderAndReadsPastTheEnd) {
  // Dot names, the empty name, both kinds of separator, a drive prefix and an absolute path are
  // all refused.
  for (const char16_t* name : {u"..", u".", u"", u"..\\x.bin", u"a/b", u"a\\b", u"C:x", u"/etc/x"}) {
    SCOPED_TRACE(platform::WideToUtf8(name));
    packet.readPos = 2;
    EXPECT_FALSE(SaveToFile(1, name, 2, packet));
  }
  // From DownLoad/Hall, "..\x.bin" would land in DownLoad, so look there and one level higher.
  EXPECT_FALSE(std::filesystem::exists(nettest::ProgramFolder() / "x.bin"));
  EXPECT_FALSE(std::filesystem::exists(nettest::ProgramFolder() / "DownLoad/x.bin"));

  // Four bytes from offset 7 would end at 11, past the ten there are. The refusal must leave
  // readPos where it was.
  packet.readPos = 7;
  EXPECT_FALSE(SaveToFile(1, u"b.bin", 4, packet));
  EXPECT_EQ(packet.readPos, 7u);
  EXPECT_FALSE(SaveToFile(1, u"b.bin", -1, packet));
  // A start beyond the end is refused even when no bytes are asked for.
  packet.readPos = 50;
  EXPECT_FALSE(SaveToFile(1, u"b.bin", 0, packet));
  EXPECT_FALSE(std::filesystem::exists(nettest::ProgramFolder() / "DownLoad/Hall/b.bin"));
}

TEST_F(SaveToFileTest, FromScripts) {
  // The registry gets a copy, so the script moves the read position of that copy and not of the
  // fixture's packet.
  net::PacketHandle h = net::RegisterPacket(std::make_unique<CGXPacket>(packet));
  Lua lua;
  // The raw string leaves the decimal escapes to Lua. They are the CP936 bytes of the two
  // characters in the file name checked below, so the name must be converted on its way to the
  // file system.
  std::string chunk = "local h = " + std::to_string(h) + R"(
    GXPacket.SetRPos(h, 2)
    assert(GXSocket.SaveToFile(1, '\204\225\202\190.dat', 4, h) == true)
    assert(GXPacket.Rpos(h) == 6)
    assert(GXSocket.SaveToFile(1, 'x.dat', 4, 0) == false)
    assert(GXSocket.SaveToFile(1, '..', 1, h) == false))";
  ASSERT_TRUE(lua.Run(chunk));
  EXPECT_EQ(FileBytes(nettest::ProgramFolder() / "DownLoad/Hall/\u63d0\u793a.dat"), (Bytes{2, 3, 4, 5}));
  // The script does not delete the packet, so the handle is released here.
  net::DeletePacket(h);
}
