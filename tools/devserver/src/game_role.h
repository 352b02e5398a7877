// The game server: clients identify on it and send heartbeats; the demo
// game (五子棋) is played on it: a client joins a room and is seated at a
// table of that room, two seated players play, the server keeps the
// board and judges every move (gomoku_rules.h), and a robot sits down
// opposite a player who waited alone too long. Other packet types are the
// author's rules' business.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "identified_role.h"
#include "packets/packet_types.h"

struct GomokuTable;

class DevGameRole final : public DevIdentifiedRole {
 public:
  explicit DevGameRole(DevPlatformState& platform);
  ~DevGameRole() override;

  void OnClosed(DevSession& session) override;

 private:
  void OnClientPacket(DevSession& session, std::uint32_t type, const protocol::Bytes& body) override;

  void Join(DevSession& s, std::uint32_t room);
  void Move(DevSession& s, int x, int y);
  void Leave(DevSession& s);
  void Start(GomokuTable& t);
  // Tells both seats of the stone just played by `seat` and goes on with the game.
  void Apply(GomokuTable& t, int seat, int x, int y);
  void End(GomokuTable& t, std::uint8_t cause);
  void SeatRobot(std::uint64_t tableId);
  void RobotTurn(GomokuTable& t);
  void Broadcast(GomokuTable& t, std::uint32_t type, const protocol::Bytes& body);
  void StandUp(DevSession& s);

  std::map<std::uint64_t, std::unique_ptr<GomokuTable>> tables_;
  std::map<DevSession*, std::uint64_t> seatOf_;  // the table each seated player sits at
  std::uint64_t nextTable_ = 1;
};
