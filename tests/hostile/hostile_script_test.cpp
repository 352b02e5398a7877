#include <gtest/gtest.h>

#include <map>
#include <set>

#include "hostile_script.h"

namespace {

using namespace std::chrono_literals;
using Kind = HostileStep::Kind;

const HostileAddresses kAddresses{u"127.0.0.1", 4001, 4002, 4003, 4004, 4005};

HostileScript ScriptFor(HostileRole role, std::uint64_t seed, std::uint64_t index, double valid = 0.6) {
  return HostileScript(role, HostileRandom::For(seed, RoleName(role), index), kAddresses, valid);
}

// The packets of a step's bytes, as the client splits them.
std::vector<std::pair<std::uint32_t, protocol::Bytes>> Packets(const protocol::Bytes& wire) {
  std::vector<std::pair<std::uint32_t, protocol::Bytes>> out;
  for (std::size_t at = 0; wire.size() - at >= 8;) {
    auto h = protocol::ParseHeader(protocol::View(wire).subspan(at));
    if (wire.size() - at - 8 < h->length) break;
    out.emplace_back(h->type, protocol::Bytes(wire.begin() + std::ptrdiff_t(at + 8),
                                              wire.begin() + std::ptrdiff_t(at + 8 + h->length)));
    at += 8 + h->length;
  }
  return out;
}

TEST(HostileScript, ASeedAndAnIndexGiveTheSameStepsAndAnotherSeedOthers) {
  auto steps = [](std::uint64_t seed) {
    HostileScript s = ScriptFor(HostileRole::Hall, seed, 3);
    std::vector<protocol::Bytes> out;
    for (int i = 0; i < 200; ++i) out.push_back(s.Next(std::chrono::milliseconds(i * 10)).wire);
    return out;
  };
  EXPECT_EQ(steps(7), steps(7));
  EXPECT_NE(steps(7), steps(8));
}

TEST(HostileScript, AValidLoginAwaitsTheRequestThenLetsTheClientInToThePlatformsOwnPorts) {
  int valid = 0;
  for (std::uint64_t i = 0; i < 200; ++i) {
    HostileScript s = ScriptFor(HostileRole::Login, 1, i);
    if (!s.Valid()) continue;
    ++valid;
    HostileStep step = s.Next(0ms);
    while (step.kind == Kind::Send) {  // noise first: never a reply or a list
      for (auto& [type, body] : Packets(step.wire)) {
        EXPECT_NE(type, protocol::kLoginReply);
        EXPECT_NE(type, protocol::kServerList);
      }
      step = s.Next(0ms);
    }
    ASSERT_EQ(step.kind, Kind::Await);
    auto reply = Packets(s.Next(0ms).wire);
    ASSERT_EQ(reply.size(), 1u);
    auto record = protocol::DecodeLoginReply(reply[0].second);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)[protocol::kResultOffset], protocol::kLoginOk);
    auto list = Packets(s.Next(0ms).wire);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].first, protocol::kServerList);
    std::set<std::uint16_t> kinds;
    for (const auto& e : protocol::DecodeServerList(list[0].second)) {
      kinds.insert(e.kind);
      if (e.kind == protocol::kListedHall || e.kind == protocol::kListedPicture) {
        EXPECT_EQ(e.host, u"127.0.0.1");
      }
    }
    EXPECT_TRUE(kinds.count(protocol::kListedHall) && kinds.count(protocol::kListedPicture));
  }
  // About the chance asked for.
  EXPECT_GT(valid, 90);
  EXPECT_LT(valid, 150);
}

// Everything the platform promises shows up over sixty hostile
// connections, and any server list names loopback hosts and the
// platform's own ports (or the refusing port 0) only.
TEST(HostileScript, HostileConnectionsCoverEveryStepAndLengthAndNameOnlyThePlatform) {
  const std::set<std::uint16_t> ports{0, 4001, 4002, 4003, 4004, 4005};
  for (HostileRole role : {HostileRole::Login, HostileRole::Registration, HostileRole::Hall, HostileRole::Picture}) {
    SCOPED_TRACE(RoleName(role));
    std::map<Kind, int> kinds;
    std::size_t longest = 0;
    bool oneOver = false, flood = false;
    for (std::uint64_t i = 0; i < 60; ++i) {
      HostileScript s = ScriptFor(role, 11, i, /*valid=*/0);
      for (int n = 0; n < 150; ++n) {
        HostileStep step = s.Next(std::chrono::milliseconds(n * 250));
        ++kinds[step.kind];
        flood |= step.note.rfind("flood", 0) == 0;
        if (step.wire.size() >= 8) {
          std::uint32_t length = protocol::ParseHeader(step.wire)->length;
          if (length > kHostileMaxBody)
            oneOver = length == kHostileMaxBody + 1;
          else
            longest = std::max<std::size_t>(longest, length);
        }
        for (auto& [type, body] : Packets(step.wire)) {
          if (type != protocol::kServerList || role != HostileRole::Login) continue;
          for (const auto& e : protocol::DecodeServerList(body)) {
            EXPECT_TRUE(e.host == u"127.0.0.1" || e.host.empty());
            EXPECT_TRUE(ports.count(e.port)) << e.port;
          }
        }
        if (step.kind == Kind::Cut || step.kind == Kind::Reset || step.kind == Kind::Close) break;
      }
    }
    for (Kind k : {Kind::Send, Kind::Stall, Kind::Trickle, Kind::Cut, Kind::Reset, Kind::Close})
      EXPECT_GT(kinds[k], 0) << StepName(k);
    EXPECT_EQ(longest, kHostileMaxBody);
    EXPECT_TRUE(oneOver);
    EXPECT_TRUE(flood);
  }
}

}  // namespace
