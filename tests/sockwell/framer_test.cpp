/*
 * Exercises PacketFramer, which cuts a byte stream into packets of an eight-byte header plus body;
 * the header's last four bytes give the body length, low byte first. Bytes go in either through
 * Feed or, as a socket would deliver them, through ReadRoom, Commit and Drain in that order. Both
 * ways hand each complete packet, header included, to a callback. A false from the callback merely
 * stops the handing on, while a false from Feed or Drain means the stream itself is broken. The
 * later tests also bound the buffer through Capacity, Batch and HeldBytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "support/loopback_server.h"
#include "sockwell/framer.h"

using testsupport::Bytes;
using testsupport::Packet;

namespace {
// Packets are copied out because the pointer belongs to the framer's buffer. Once sound turns
// false the feeding ends, and what was collected before the break stays.
struct Collected {
  std::vector<Bytes> packets;
  bool sound = true;
};

// Feeds the stream in chunks of `step` bytes (0: all at once).
Collected FeedInSteps(const Bytes& stream, std::size_t step, std::uint32_t maxBody = 1024) {
  sockwell::PacketFramer framer(maxBody);
  Collected out;
  auto take = [&](const unsigned char* p, std::size_t n) {
    out.packets.emplace_back(p, p + n);
    return true;
  };
  // A step of 0 would never advance the loop below, so it becomes the whole length; the 1 only
  // keeps the step above zero for an empty stream.
  if (step == 0) step = stream.size() ? stream.size() : 1;
  for (std::size_t at = 0; at < stream.size() && out.sound; at += step) {
    std::size_t n = std::min(step, stream.size() - at);
    out.sound = framer.Feed(stream.data() + at, n, take);
  }
  return out;
}
}  // namespace

TEST(PacketFramer, WholePacketsWhateverTheChunking) {
  Bytes a = Packet(7, {1, 2, 3}), b = Packet(0xFFFFFFFE, {}), c = Packet(9, Bytes(300, 0x42));
  Bytes stream = testsupport::Concat({a, b, c});
  // The packets are 11, 8 and 308 bytes, 327 in all. Steps of 7, 8 and 9 cut just before, at and
  // just after the end of the first header; 311 leaves the last packet 16 bytes short until the
  // second feed.
  for (std::size_t step : {0, 1, 3, 7, 8, 9, 64, 311}) {
    SCOPED_TRACE(step);
    Collected got = FeedInSteps(stream, step);
    ASSERT_TRUE(got.sound);
    ASSERT_EQ(got.packets.size(), 3u);
    EXPECT_EQ(got.packets[0], a);
    EXPECT_EQ(got.packets[1], b);
    EXPECT_EQ(got.packets[2], c);
  }
}

TEST(PacketFramer, IncompleteTailIsHeldBack) {
  Bytes a = Packet(1, {5}), b = Packet(2, {6, 7, 8});
  Bytes stream = testsupport::Concat({a, b});
  // The second packet is 11 bytes long, so 10 of them must stay pending, and an incomplete tail
  // still counts as a sound stream.
  stream.pop_back();
  sockwell::PacketFramer framer(1024);
  int count = 0;
  ASSERT_TRUE(
      framer.Feed(stream.data(), stream.size(), [&](const unsigned char*, std::size_t) { return ++count, true; }));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(framer.Pending(), b.size() - 1);
}

TEST(PacketFramer, BodyAboveTheLimitBreaksTheStream) {
  struct Case {
    std::uint32_t announced;
    // The limit is inclusive: 1024 passes and 1025 breaks the stream. The largest 32-bit value
    // would show a size sum that wraps around to something small.
    bool sound;
  } cases[] = {{1024, true}, {1025, false}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    Bytes header = {1,
                    0,
                    0,
                    0,
                    std::uint8_t(c.announced),
                    std::uint8_t(c.announced >> 8),
                    std::uint8_t(c.announced >> 16),
                    std::uint8_t(c.announced >> 24)};
    sockwell::PacketFramer framer(1024);
    int count = 0;
    EXPECT_EQ(
        framer.Feed(header.data(), header.size(), [&](const unsigned char*, std::size_t) { return ++count, true; }),
        c.sound);
    // Zero even for the accepted length, since only the header has been fed and its body is still
    // owed.
    EXPECT_EQ(count, 0);
    // Nothing is reserved for the announced body before it arrives.
    EXPECT_LE(framer.ReadRoom().size(), sockwell::PacketFramer::kMaxBatch + sockwell::PacketFramer::kMaxAsk);
  }
}

TEST(PacketFramer, StopsWhenTheReceiverSaysSo) {
  Bytes stream = testsupport::Concat({Packet(1, {}), Packet(2, {}), Packet(3, {})});
  sockwell::PacketFramer framer(64);
  int count = 0;
  // The second call returns false, yet its packet counts as consumed: of the 24 bytes fed, only
  // the third packet's 8 remain.
  framer.Feed(stream.data(), stream.size(), [&](const unsigned char*, std::size_t) { return ++count < 2; });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(framer.Pending(), 8u);
}

namespace {
using sockwell::PacketFramer;

// Reads the way the socket does: into ReadRoom, as much of `chunk` as fits,
// then Commit and Drain. Returns false when the stream broke.
bool ReadChunk(PacketFramer& framer, const unsigned char* chunk, std::size_t n, std::vector<Bytes>& out) {
  while (n > 0) {
    // The room is asked for anew in each round, because an earlier span need not survive the Drain
    // and may be too small for what is left. It must never be empty while bytes remain, or this
    // loop would not end.
    std::span<unsigned char> room = framer.ReadRoom();
    std::size_t take = std::min(room.size(), n);
    std::memcpy(room.data(), chunk, take);
    framer.Commit(take);
    chunk += take;
    n -= take;
    bool sound = framer.Drain([&](const unsigned char* p, std::size_t len) {
      out.emplace_back(p, p + len);
      return true;
    });
    if (!sound) return false;
  }
  return true;
}

// The packet number and the fill byte both follow the index, so a lost, repeated or swapped packet
// shows up in a comparison. The fill repeats after 256 packets; the number does not.
Bytes Flood(std::size_t packets, std::size_t body) {
  Bytes stream;
  for (std::size_t i = 0; i < packets; ++i) {
    Bytes p = Packet(std::uint32_t(i), Bytes(body, std::uint8_t(i)));
    stream.insert(stream.end(), p.begin(), p.end());
  }
  return stream;
}
}  // namespace

TEST(PacketFramer, ReadsSplitAtEveryByteGiveTheSamePackets) {
  const std::vector<Bytes> sent = {Packet(7, {1, 2, 3}), Packet(0xFFFFFFFE, {}), Packet(9, Bytes(300, 0x42)),
                                   Packet(2, {9})};
  Bytes stream;
  for (const Bytes& p : sent) stream.insert(stream.end(), p.begin(), p.end());
  // Both ends are included: at cut 0 and at the full length one of the two calls gets no bytes and
  // returns true without touching the framer.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    PacketFramer framer(1024);
    std::vector<Bytes> got;
    ASSERT_TRUE(ReadChunk(framer, stream.data(), cut, got));
    ASSERT_TRUE(ReadChunk(framer, stream.data() + cut, stream.size() - cut, got));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(framer.Pending(), 0u);
  }
}

TEST(PacketFramer, ManyPacketsInOneReadAreHandedOnInOrderInPlace) {
  Bytes stream = Flood(5000, 64);
  PacketFramer framer(1024);
  std::span<unsigned char> room = framer.ReadRoom();
  // The 5000 packets make 360000 bytes. If the room is exactly 64 KiB, 910 packets of 72 bytes fit
  // and 16 bytes of the next stay pending.
  ASSERT_GE(room.size(), std::size_t(64 * 1024));
  std::size_t take = std::min(room.size(), stream.size());
  std::memcpy(room.data(), stream.data(), take);
  framer.Commit(take);
  std::size_t count = 0, at = 0;
  ASSERT_TRUE(framer.Drain([&](const unsigned char* p, std::size_t len) {
    // Comparing against the span obtained before Commit also requires that the buffer does not
    // move between the read and the last packet handed on.
    EXPECT_EQ(p, room.data() + at) << "handed on where it was read, not copied";
    EXPECT_EQ(Bytes(p, p + len), Packet(std::uint32_t(count), Bytes(64, std::uint8_t(count))));
    at += len;
    ++count;
    return true;
  }));
  EXPECT_EQ(count, take / 72);
  EXPECT_EQ(framer.Pending(), take % 72);
}

TEST(PacketFramer, BatchGrowsWhileReadsFillItAndGivesMemoryBackWhenQuiet) {
  PacketFramer framer(1024);
  Bytes stream = Flood(60000, 64);  // about 4 MiB
  std::vector<Bytes> got;
  std::size_t at = 0, reads = 0, largestBatch = 0;
  while (at < stream.size()) {  // every read takes all the room it is offered
    // Sampled before each read, so the growth caused by the previous full read is seen here.
    largestBatch = std::max(largestBatch, framer.Batch());
    ++reads;
    std::span<unsigned char> room = framer.ReadRoom();
    std::size_t take = std::min(room.size(), stream.size() - at);
    std::memcpy(room.data(), stream.data() + at, take);
    framer.Commit(take);
    at += take;
    ASSERT_TRUE(framer.Drain([&](const unsigned char* p, std::size_t len) {
      got.emplace_back(p, p + len);
      return true;
    }));
  }
  ASSERT_EQ(got.size(), 60000u);
  EXPECT_EQ(got[59999], Packet(59999, Bytes(64, std::uint8_t(59999))));
  EXPECT_EQ(largestBatch, PacketFramer::kMaxBatch);
  // The stream is 60000 times 72, or 4320000 bytes, which is just under 66 times 65536.
  EXPECT_LE(reads, 10u) << "a 64 KiB batch would take 66 reads";
  EXPECT_LE(framer.Capacity(), 2 * (PacketFramer::kMaxBatch + 1024));

  // A trickle: the batch shrinks back and the buffer follows it.
  Bytes small = Packet(1, {1, 2});
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ReadChunk(framer, small.data(), small.size(), got));
  EXPECT_EQ(framer.Batch(), PacketFramer::kMinBatch);
  // Capacity is checked only after another ReadRoom, so the buffer has had the chance to follow
  // the smaller batch.
  framer.ReadRoom();
  EXPECT_LE(framer.Capacity(), 4 * PacketFramer::kMinBatch);
}

TEST(PacketFramer, BodyAtTheLimitArrivesWholeAndIsNotReservedAhead) {
  constexpr std::uint32_t kLimit = 16u * 1024 * 1024;
  Bytes packet = Packet(3, Bytes(kLimit, 0x33));
  // Two odd bytes break up the uniform fill, one near the front and one at the very end, so
  // shifted or missing data cannot pass as equal.
  packet[100] = 0x01;
  packet[packet.size() - 1] = 0x02;
  PacketFramer framer(kLimit);
  std::vector<Bytes> got;
  ASSERT_TRUE(ReadChunk(framer, packet.data(), 8, got));
  // Only the header is here: the announced 16 MiB are not allocated yet.
  EXPECT_LE(framer.ReadRoom().size(), PacketFramer::kMaxBatch + PacketFramer::kMaxAsk);
  // The extra 8 bytes allow for the header, which is still pending in front of the free room.
  EXPECT_LE(framer.Capacity(), PacketFramer::kMaxBatch + PacketFramer::kMaxAsk + 8);
  ASSERT_TRUE(ReadChunk(framer, packet.data() + 8, packet.size() - 8, got));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], packet);
  // Growing in steps may overshoot, but to no more than twice the finished packet.
  EXPECT_LE(framer.Capacity(), 2 * packet.size());
  // Once it is handed on, the memory of the big packet is given back.
  Bytes small = Packet(4, {});
  ASSERT_TRUE(ReadChunk(framer, small.data(), small.size(), got));
  EXPECT_LE(framer.Capacity(), 2 * PacketFramer::kMaxBatch);
}

TEST(PacketFramer, ABodyAboveTheLimitIsRefusedBeforeAnythingIsAllocatedForIt) {
  constexpr std::uint32_t kLimit = 16u * 1024 * 1024;
  Bytes whole = Packet(1, {5});
  // The last four bytes read low byte first give 0x01000001, or 16777217, one above the limit.
  Bytes header = {2, 0, 0, 0, 0x01, 0x00, 0x00, 0x01};  // kLimit + 1
  Bytes stream = testsupport::Concat({whole, header, Bytes(1000, 0)});
  PacketFramer framer(kLimit);
  std::vector<Bytes> got;
  EXPECT_FALSE(ReadChunk(framer, stream.data(), stream.size(), got));
  // The good packet ahead of the bad header is still delivered, although the same read ends in
  // false.
  EXPECT_EQ(got, std::vector<Bytes>{whole});
  EXPECT_LE(framer.Capacity(), PacketFramer::kMinBatch);
}

TEST(PacketFramer, AStoppedDrainKeepsTheRestForTheNextOne) {
  Bytes stream = Flood(10, 5);
  PacketFramer framer(64);
  std::vector<Bytes> got;
  // Returns false every time, so each Feed or Drain hands on exactly one packet.
  auto takeOne = [&](const unsigned char* p, std::size_t len) {
    got.emplace_back(p, p + len);
    return false;
  };
  ASSERT_TRUE(framer.Feed(stream.data(), stream.size(), takeOne));
  EXPECT_EQ(got.size(), 1u);
  // Each packet is 8 plus 5 bytes; one of ten is gone, leaving 117. Feed still returned true, as a
  // stop by the receiver is no stream error.
  EXPECT_EQ(framer.Pending(), 9u * 13);
  while (framer.Pending() > 0) ASSERT_TRUE(framer.Drain(takeOne));
  ASSERT_EQ(got.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(got[i], Packet(std::uint32_t(i), Bytes(5, std::uint8_t(i))));
}

// A large packet, alone or behind small ones and followed by another in the
// same reads: the buffer grows to the packet's size, not twice it; the one
// it is handed to can take its bytes whole (no copy), the framer going on
// with the packet after it; and the memory all framers hold is counted.
TEST(PacketFramer, ALargePacketGetsRoomOfItsOwnSizeAndCanBeTakenWhole) {
  const Bytes large = Packet(5, Bytes(16u * 1024 * 1024, 0x55)), small = Packet(6, {1, 2, 3});
  struct Case {
    const char* name;
    Bytes stream;
    std::size_t largeAt;  // index of the large packet among those handed on
  } cases[] = {
      {"alone, then a small one", testsupport::Concat({large, small}), 0},
      {"behind small ones", testsupport::Concat({small, small, large, small}), 2},
  };
  // The count covers all framers, so the checks compare with this starting value instead of
  // assuming zero.
  const std::size_t heldBefore = PacketFramer::HeldBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The framer lives in an inner block so that its destructor has run before the final
      // HeldBytes check.
      PacketFramer framer(16u * 1024 * 1024);
      std::vector<Bytes> got;
      std::vector<unsigned char> taken;
      std::size_t at = 0, most = 0;
      while (at < c.stream.size()) {  // reads of at most 256 KiB, as a socket gives them
        std::span<unsigned char> room = framer.ReadRoom();
        // Measured right after ReadRoom, where the buffer has just been made large enough for the
        // next read.
        most = std::max(most, framer.Capacity());
        const std::size_t n = std::min({room.size(), c.stream.size() - at, std::size_t(256 * 1024)});
        std::memcpy(room.data(), c.stream.data() + at, n);
        framer.Commit(n);
        at += n;
        ASSERT_TRUE(framer.Drain([&](const unsigned char* p, std::size_t len) {
          got.emplace_back(p, p + len);
          // TakeHanded is called from within the callback, while the packet is being handed on.
          // The copy into got comes first, since p may no longer be used once the bytes have
          // changed owner.
          if (len == large.size()) taken = framer.TakeHanded();
          return true;
        }));
      }
      // One small packet follows the large one in both cases, so the total is its index plus two:
      // 2 and 4.
      ASSERT_EQ(got.size(), c.largeAt + 2);
      EXPECT_EQ(got[c.largeAt], large);
      EXPECT_EQ(got.back(), small);
      EXPECT_EQ(taken, large);
      EXPECT_LE(most, large.size() + PacketFramer::kMaxAsk);
      EXPECT_LE(framer.Capacity(), 2 * PacketFramer::kMaxBatch);  // the framer has moved on
      EXPECT_EQ(PacketFramer::HeldBytes(), heldBefore + framer.Capacity());
    }
    EXPECT_EQ(PacketFramer::HeldBytes(), heldBefore);
  }
}

TEST(PacketFramer, SmallPacketsAreNotTakenAndTrimGivesBackWhatIsNotPending) {
  PacketFramer framer(16u * 1024 * 1024);
  const Bytes small = Packet(1, Bytes(1000, 1));
  std::vector<Bytes> got;
  ASSERT_TRUE(framer.Feed(small.data(), small.size(), [&](const unsigned char* p, std::size_t len) {
    // An empty result means the framer keeps the bytes, so the receiver has to copy them before it
    // returns.
    EXPECT_TRUE(framer.TakeHanded().empty());  // copied by the one it is handed to
    got.emplace_back(p, p + len);
    return true;
  }));
  EXPECT_EQ(got, std::vector<Bytes>{small});
  // A read of a large packet's first part, then the connection pauses.
  const Bytes large = Packet(2, Bytes(8u * 1024 * 1024, 2));
  ASSERT_TRUE(ReadChunk(framer, large.data(), 3u * 1024 * 1024, got));
  ASSERT_EQ(got.size(), 1u);
  // Trim may shrink the buffer but must keep the 3 MiB already read; the remaining 5 MiB and 8
  // bytes then have to complete the same packet.
  framer.Trim();
  EXPECT_EQ(framer.Pending(), 3u * 1024 * 1024);
  EXPECT_LE(framer.Capacity(), 4 * framer.Pending());
  ASSERT_TRUE(ReadChunk(framer, large.data() + 3u * 1024 * 1024, large.size() - 3u * 1024 * 1024, got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], large);
}
