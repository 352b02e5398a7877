/*
 * Checks the byte buffer, the packets that carry one, and the registry that hands out packet
 * handles. The buffer has separate read and write positions over one byte vector, and calls that
 * do not fit report failure and change nothing.
 */
#include <gtest/gtest.h>

#include "packets/packet.h"
#include "net/packet_registry.h"

using Bytes = std::vector<std::uint8_t>;

TEST(ByteBuffer, WritesGrowToExactlyWhatIsNeededAndLeaveReadPos) {
  CByteBuffer b;
  b.readPos = 3;
  ASSERT_TRUE(b.PutU16(0x0201));
  ASSERT_TRUE(b.PutU32(0x06050403));
  // Numbers are stored low byte first: 0x0201 becomes 1, 2.
  EXPECT_EQ(b.data, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(b.writePos, 6u);
  EXPECT_EQ(b.readPos, 3u);
  // Writing inside the data overwrites; the size is the high-water mark.
  b.writePos = 1;
  b.PutU8(9);
  EXPECT_EQ(b.Size(), 6u);
  EXPECT_EQ(b.data[1], 9);
}

TEST(ByteBuffer, TextsAreCutOrZeroPaddedThenTerminated) {
  CByteBuffer b;
  b.PutText("abcdef", 3);
  b.PutText("x", 2);
  b.PutWideText(u"\u63d0\u793a!", 2);
  // The length excludes the terminator: "x" with length 2 gives x, 0 and a closing 0. Wide
  // characters and their terminator take two bytes each.
  EXPECT_EQ(b.data, (Bytes{'a', 'b', 'c', 0, 'x', 0, 0, 0xD0, 0x63, 0x3A, 0x79, 0, 0}));
}

TEST(ByteBuffer, ReadsBeyondTheDataGiveNothingAndKeepTheirPosition) {
  CByteBuffer b;
  b.PutU8(1);
  b.PutU8(2);
  b.PutU8(3);
  EXPECT_EQ(b.GetU16(), 0x0201);
  EXPECT_FALSE(b.GetU16());
  EXPECT_EQ(b.readPos, 2u);
  EXPECT_FALSE(b.GetWords(1));
  EXPECT_FALSE(b.GetBytes(2));
  // The failed reads left the position at 2, so the third byte is still there.
  EXPECT_EQ(b.GetU8(), 3);
  // Position plus length could wrap around here; even an empty read is refused.
  b.readPos = 0xFFFFFFF0;  // far beyond
  EXPECT_FALSE(b.GetU8());
  EXPECT_FALSE(b.GetBytes(0));
}

TEST(ByteBuffer, AWriteFarBeyondTheLimitWritesNothing) {
  CByteBuffer b;
  b.writePos = 0x80000000;
  EXPECT_FALSE(b.PutU8(1));
  EXPECT_EQ(b.Size(), 0u);
  b.writePos = CByteBuffer::kMaxSize - 1;
  EXPECT_TRUE(b.PutU8(1));
  EXPECT_EQ(b.Size(), CByteBuffer::kMaxSize);
  b.Clear();
  EXPECT_EQ(b.Size(), 0u);
  EXPECT_EQ(b.writePos, 0u);
}

TEST(Packet, FromWireTakesTypeAndBodyAndRefusesMismatches) {
  // Four bytes of type, four of body length, then the body. Size 9 cuts the body and 7 the header.
  Bytes wire = {0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 7, 8};
  auto p = CGXPacket::FromWire(wire.data(), wire.size());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->type, 0xFFFFFFFEu);
  EXPECT_EQ(p->data, (Bytes{7, 8}));
  EXPECT_EQ(p->readPos, 0u);
  EXPECT_EQ(p->writePos, 0u);
  EXPECT_EQ(p->Wire(), wire);
  EXPECT_FALSE(CGXPacket::FromWire(wire.data(), 9));
  EXPECT_FALSE(CGXPacket::FromWire(wire.data(), 7));
}

TEST(PacketRegistry, HandlesAreNonzeroUniqueAndGoStale) {
  net::PacketHandle a = net::RegisterPacket(std::make_unique<CGXPacket>(1));
  net::PacketHandle b = net::RegisterPacket(std::make_unique<CGXPacket>(2));
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(net::FindPacket(a)->type, 1u);
  EXPECT_TRUE(net::DeletePacket(a));
  EXPECT_EQ(net::FindPacket(a), nullptr);
  EXPECT_FALSE(net::DeletePacket(a));
  EXPECT_FALSE(net::DeletePacket(0));
  EXPECT_EQ(net::FindPacket(0), nullptr);
  EXPECT_EQ(net::FindPacketOfScriptValue(-1), nullptr);
  // The low 32 bits equal b, so a lookup that truncated the value would wrongly find it.
  EXPECT_EQ(net::FindPacketOfScriptValue(std::int64_t(b) + (std::int64_t(1) << 32)), nullptr);
  EXPECT_EQ(net::FindPacketOfScriptValue(b), net::FindPacket(b));
  EXPECT_EQ(net::RegisterPacket(nullptr), 0u);
  // The registry outlives the test, so its packet is removed.
  net::DeletePacket(b);
}
