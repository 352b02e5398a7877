#include <gtest/gtest.h>

#include "loopback_server.h"
#include "sockwell/framer.h"

using gxtest::Bytes;
using gxtest::Packet;

namespace {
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
  Bytes stream = gxtest::Concat({a, b, c});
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
  Bytes stream = gxtest::Concat({a, b});
  stream.pop_back();
  sockwell::PacketFramer framer(1024);
  int count = 0;
  ASSERT_TRUE(framer.Feed(stream.data(), stream.size(), [&](const unsigned char*, std::size_t) { return ++count, true; }));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(framer.Pending(), b.size() - 1);
}

TEST(PacketFramer, BodyAboveTheLimitBreaksTheStream) {
  struct Case {
    std::uint32_t announced;
    bool sound;
  } cases[] = {{1024, true}, {1025, false}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    Bytes header = {1, 0, 0, 0, std::uint8_t(c.announced), std::uint8_t(c.announced >> 8),
                    std::uint8_t(c.announced >> 16), std::uint8_t(c.announced >> 24)};
    sockwell::PacketFramer framer(1024);
    int count = 0;
    EXPECT_EQ(framer.Feed(header.data(), header.size(), [&](const unsigned char*, std::size_t) { return ++count, true; }),
              c.sound);
    EXPECT_EQ(count, 0);
    // Nothing is reserved for the announced body before it arrives.
    EXPECT_LE(framer.WantedBytes(16), std::size_t(1024 * 1024 + 16));
  }
}

TEST(PacketFramer, StopsWhenTheReceiverSaysSo) {
  Bytes stream = gxtest::Concat({Packet(1, {}), Packet(2, {}), Packet(3, {})});
  sockwell::PacketFramer framer(64);
  int count = 0;
  framer.Feed(stream.data(), stream.size(), [&](const unsigned char*, std::size_t) { return ++count < 2; });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(framer.Pending(), 8u);
}
