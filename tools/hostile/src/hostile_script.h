// What one hostile connection sends, step by step, drawn from its random
// source as it goes: packets, floods of a reply type, stalls, bytes one a
// second, and an end (a cut inside a packet, a reset, a close, a header
// one byte over the largest body) once its lifetime has passed. A login
// connection is valid with a given probability: it answers the login
// request with a successful reply and a server list.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "hostile_packets.h"
#include "hostile_random.h"

struct HostileStep {
  enum class Kind {
    Send,     // write `wire`, then wait `pause`
    Stall,    // send nothing for `pause`
    Trickle,  // the first `count` bytes of `wire` one a second, then the rest
    Await,    // wait for the client's next packet
    Cut,      // the first `count` bytes of `wire`, then close
    Reset,    // close with a reset
    Close,    // close in order
  };
  Kind kind = Kind::Send;
  protocol::Bytes wire;
  std::size_t count = 0;
  std::chrono::milliseconds pause{0};
  std::string note;  // for the record; empty for a plain packet
};
const char* StepName(HostileStep::Kind kind);

class HostileScript {
 public:
  HostileScript(HostileRole role, HostileRandom random, const HostileAddresses& addresses, double validLogin);

  // What the connection is, for the record: "valid" or "hostile" and its lifetime.
  std::string Summary() const;
  bool Valid() const { return valid_; }
  // The next step, `elapsed` after the connection was accepted.
  HostileStep Next(std::chrono::milliseconds elapsed);
  // A packet from the client; answers to send before the next step go to `replies`.
  void OnClientPacket(std::uint32_t type, std::deque<HostileStep>& replies);

 private:
  HostileStep ValidLoginStep();
  HostileStep HostileStepNow(std::chrono::milliseconds elapsed);
  HostileStep RandomPacket();
  HostileStep FloodBatch();
  HostileStep End();
  HostileStep Packet(std::uint32_t type, protocol::Bytes body, std::chrono::milliseconds pause = {});

  HostileRole role_;
  HostileRandom r_;
  // Answers draw from a source of their own: when the client asks does not
  // change what the stream sends.
  HostileRandom answers_;
  HostileAddresses addresses_;
  bool valid_ = false;
  // Never for a negative lifetime: the connection streams until the client goes.
  std::chrono::milliseconds lifetime_{-1};
  int stage_ = 0;  // progress through the valid login
  int noise_ = 0;  // packets the client ignores before the valid login
  std::uint32_t floodType_ = 0;
  std::size_t floodLeft_ = 0;
  bool demanded_ = false;
  bool ended_ = false;
};
