#include "hostile_script.h"

#include <algorithm>

using namespace std::chrono_literals;
using Kind = HostileStep::Kind;

const char* StepName(Kind kind) {
  switch (kind) {
    case Kind::Send:
      return "send";
    case Kind::Stall:
      return "stall";
    case Kind::Trickle:
      return "trickle";
    case Kind::Await:
      return "await";
    case Kind::Cut:
      return "cut";
    case Kind::Reset:
      return "reset";
    case Kind::Close:
      return "close";
  }
  return "?";
}

HostileScript::HostileScript(HostileRole role, HostileRandom random, const HostileAddresses& addresses,
                             double validLogin)
    : role_(role), r_(random), answers_(std::uint64_t(r_.Word()) << 32), addresses_(addresses) {
  if (role_ == HostileRole::Login) {
    valid_ = r_.Chance(validLogin);
    if (valid_) noise_ = r_.Chance(0.5) ? int(r_.Between(1, 20)) : 0;
  }
  if (!valid_ && r_.Chance(role_ == HostileRole::Login || role_ == HostileRole::Registration ? 0.7 : 0.4))
    lifetime_ = std::chrono::milliseconds(r_.Between(200, 90000));
}

std::string HostileScript::Summary() const {
  std::string s = valid_ ? "valid" : "hostile";
  if (noise_) s += " noise=" + std::to_string(noise_);
  s += lifetime_.count() < 0 ? " lifetime=open" : " lifetime=" + std::to_string(lifetime_.count()) + "ms";
  return s;
}

HostileStep HostileScript::Packet(std::uint32_t type, protocol::Bytes body, std::chrono::milliseconds pause) {
  HostileStep s;
  s.kind = Kind::Send;
  if (body.size() > std::size_t{1024} * 1024)
    s.note = "type=" + std::to_string(std::int32_t(type)) + " length=" + std::to_string(body.size());
  s.wire = protocol::Frame(type, body);
  s.pause = pause;
  return s;
}

HostileStep HostileScript::Next(std::chrono::milliseconds elapsed) {
  if (ended_) return HostileStep{Kind::Close, {}, 0, {}, {}};
  if (!demanded_) {
    // The servers clients identify on (and the registration server) first
    // demand it: usually for their own connection, now and then for another.
    demanded_ = true;
    if (role_ != HostileRole::Login) {
      const std::uint8_t own[] = {0, protocol::kIdentifyRegistration, protocol::kIdentifyHall, protocol::kIdentifyGame,
                                  protocol::kIdentifyPicture};
      const std::uint8_t other[] = {0, 1, 4, 7, 8, 255};
      const std::uint8_t kind = r_.Chance(0.8) ? own[int(role_)] : other[r_.Between(0, std::size(other) - 1)];
      return Packet(protocol::kIdentifyDemand, protocol::EncodeIdentifyDemand(kind));
    }
  }
  if (valid_) return ValidLoginStep();
  return HostileStepNow(elapsed);
}

// Packets the client leaves alone, the wait for its request, the reply and
// the list; then the client closes the connection.
HostileStep HostileScript::ValidLoginStep() {
  if (noise_ > 0) {
    --noise_;
    std::uint32_t type;
    do type = RandomType(r_, HostileRole::Login);
    while (type == protocol::kLoginReply || type == protocol::kServerList);
    return Packet(type, RandomBody(r_, type, addresses_, 4096), std::chrono::milliseconds(r_.Between(0, 30)));
  }
  switch (stage_++) {
    case 0:
      return HostileStep{Kind::Await, {}, 0, {}, {}};
    case 1:
      return Packet(protocol::kLoginReply, ValidLoginReply(r_), std::chrono::milliseconds(r_.Between(0, 300)));
    case 2:
      return Packet(protocol::kServerList, ValidServerList(r_, addresses_));
    default:
      return HostileStep{Kind::Stall, {}, 0, 60s, {}};
  }
}

HostileStep HostileScript::HostileStepNow(std::chrono::milliseconds elapsed) {
  if (floodLeft_ > 0) return FloodBatch();
  if (lifetime_.count() >= 0 && elapsed >= lifetime_) return End();
  static const double weights[] = {80, 2, 4, 1.5, 0.3};
  switch (r_.Pick(weights)) {
    case 0:
      return RandomPacket();
    case 1: {
      floodType_ = FloodType(r_, role_);
      floodLeft_ = r_.Between(100, r_.Chance(0.2) ? 200000 : 5000);
      HostileStep s = FloodBatch();
      s.note =
          "flood type=" + std::to_string(std::int32_t(floodType_)) + " packets=" + std::to_string(floodLeft_ + 256);
      return s;
    }
    case 2: {
      HostileStep s{Kind::Stall,
                    {},
                    0,
                    std::chrono::milliseconds(r_.Chance(0.8) ? r_.Between(100, 1500) : r_.Between(1500, 8000)),
                    {}};
      s.note = "stall " + std::to_string(s.pause.count()) + "ms";
      return s;
    }
    case 3: {
      HostileStep s = RandomPacket();
      s.kind = Kind::Trickle;
      s.count = std::min<std::size_t>(s.wire.size(), r_.Between(1, 12));
      s.note = "trickle " + std::to_string(s.count) + " bytes";
      return s;
    }
    default: {
      // The largest body exactly, or one byte over it.
      const std::uint32_t type = RandomType(r_, role_);
      if (r_.Chance(0.5)) {
        HostileStep s = Packet(type, LargestBody(r_, type, addresses_));
        s.note = "largest body type=" + std::to_string(std::int32_t(type));
        return s;
      }
      ended_ = true;
      HostileStep s = Packet(type, r_.Bytes(r_.Between(0, 4096)));
      const std::uint32_t over = kHostileMaxBody + 1;
      for (int i = 0; i < 4; ++i) s.wire[4 + i] = std::uint8_t(over >> (8 * i));
      s.note = "one over the largest body type=" + std::to_string(std::int32_t(type));
      return s;
    }
  }
}

HostileStep HostileScript::RandomPacket() {
  const std::uint32_t type = RandomType(r_, role_);
  const auto pause = r_.Chance(0.7) ? std::chrono::milliseconds(r_.Between(0, 60)) : 0ms;
  return Packet(type, RandomBody(r_, type, addresses_), pause);
}

// Up to 256 packets of the flood's type in one write; the next batch goes
// when it has gone out, so the flood runs as fast as the client reads.
HostileStep HostileScript::FloodBatch() {
  HostileStep s;
  const std::size_t n = std::min<std::size_t>(floodLeft_, 256);
  floodLeft_ -= n;
  for (std::size_t i = 0; i < n; ++i) {
    protocol::Bytes wire = protocol::Frame(floodType_, RandomBody(r_, floodType_, addresses_, 512));
    s.wire.insert(s.wire.end(), wire.begin(), wire.end());
  }
  return s;
}

HostileStep HostileScript::End() {
  ended_ = true;
  static const double weights[] = {3, 3, 2};
  switch (r_.Pick(weights)) {
    case 0: {
      HostileStep s = RandomPacket();
      s.kind = Kind::Cut;
      s.count = std::size_t(r_.Between(0, s.wire.size() - 1));
      s.note = "cut after " + std::to_string(s.count) + " of " + std::to_string(s.wire.size()) + " bytes";
      return s;
    }
    case 1:
      return HostileStep{Kind::Reset, {}, 0, {}, "reset"};
    default:
      return HostileStep{Kind::Close, {}, 0, {}, "close"};
  }
}

void HostileScript::OnClientPacket(std::uint32_t type, std::deque<HostileStep>& replies) {
  if (ended_ || !answers_.Chance(0.8)) return;
  protocol::Bytes body;
  std::uint32_t reply = 0;
  if (role_ == HostileRole::Hall && type == protocol::kRoomRequest) {
    reply = protocol::kRoomList;
    body = RoomList(answers_);
  } else if (role_ == HostileRole::Hall && type == protocol::kNoticeRequest) {
    reply = protocol::kNotice;
    body = Notice(answers_);
  } else if (role_ == HostileRole::Hall && type == protocol::kChat) {
    reply = protocol::kChatBroadcast;
    body = RandomBody(answers_, reply, addresses_, 4096);
  } else if (role_ == HostileRole::Picture && type == protocol::kHeadRequest) {
    reply = protocol::kHead;
    body = HeadPicture(answers_, answers_.Byte());
  } else {
    return;
  }
  replies.push_back(Packet(reply, std::move(body)));
}
