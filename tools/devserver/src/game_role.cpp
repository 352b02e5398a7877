/*
 * Seats clients at gomoku tables, referees their games and lets a robot fill an empty seat. A move
 * goes from OnClientPacket to Move, where the table's gomoku::Game accepts or refuses it; accepted
 * moves of players and robot alike go through Apply, which tells the table and then ends the game
 * or wakes the robot. tables_ owns the tables by id and seatOf_ maps each seated session to such
 * an id, so both must change together. Timer handlers keep the id, not a pointer, because a table
 * may be gone when they run.
 */
#include "game_role.h"

#include <chrono>
#include <optional>
#include <string>

#include <asio.hpp>

#include "body_fields.h"
#include "gomoku_robot.h"
#include "gomoku_rules.h"
#include "platform/codepage.h"
#include "platform_state.h"
#include "session.h"

namespace {

// The robot takes a moment over its move, so that a player sees the stones
// come one after the other.
constexpr std::chrono::milliseconds kRobotThinks{250};
constexpr const char16_t* kRobotName = u"机器人";

gomoku::Stone ColourOf(int seat) { return seat == 0 ? gomoku::Stone::kBlack : gomoku::Stone::kWhite; }
const char* ColourWord(gomoku::Stone s) { return s == gomoku::Stone::kBlack ? "black" : "white"; }

}  // namespace

// One table of a room: two seats (black, white), the game once both are
// taken. A seat holds a client's session or the robot.
struct GomokuTable {
  GomokuTable(asio::io_context& io, std::uint64_t id, std::uint32_t room, std::uint32_t number)
      : id(id), room(room), number(number), timer(io) {}
  struct Seat {
    DevSession* session = nullptr;
    bool robot = false;
    std::u16string name;
    bool Taken() const { return session || robot; }
  };
  std::uint64_t id;
  std::uint32_t room, number;
  Seat seats[2];
  // Empty while the first player waits. It stays set after the end, which keeps Join from seating
  // anyone at a finished table.
  std::optional<gomoku::Game> game;
  asio::steady_timer timer;  // the robot's arrival, then its moves

  std::string Name() const { return std::to_string(room) + "-" + std::to_string(number); }
  bool Finished() const { return game && game->Result() != gomoku::Outcome::kPlaying; }
  int SeatOf(const DevSession* s) const { return seats[0].session == s ? 0 : seats[1].session == s ? 1 : -1; }
};

DevGameRole::DevGameRole(DevPlatformState& platform) : DevIdentifiedRole(platform, "game", protocol::kIdentifyGame) {}

DevGameRole::~DevGameRole() = default;

void DevGameRole::OnClientPacket(DevSession& s, std::uint32_t type, const protocol::Bytes& body) {
  if (type == protocol::kJoinTable) {
    // A body shorter than four bytes reads as room 0.
    Join(s, std::uint32_t(LeAt(body, 0, 4)));
  } else if (type == protocol::kMove) {
    // A body too short for a point is a point off the board.
    const int x = body.size() >= 2 ? body[0] : protocol::kNoPoint;
    const int y = body.size() >= 2 ? body[1] : protocol::kNoPoint;
    Move(s, x, y);
  } else if (type == protocol::kLeaveTable) {
    Leave(s);
  }
}

// The tables hold plain pointers to sessions, so a closing session has to be taken out of them
// here.
void DevGameRole::OnClosed(DevSession& s) { Leave(s); }

void DevGameRole::Join(DevSession& s, std::uint32_t room) {
  auto seated = seatOf_.find(&s);
  // A player at a finished table may join again without leaving first; one in a running or waiting
  // game falls through to the repeated reply.
  if (seated != seatOf_.end() && tables_.at(seated->second)->Finished()) {
    StandUp(s);  // another game
    seated = seatOf_.end();
  }
  if (seated != seatOf_.end()) {
    // Asked again (the hall repeats unanswered requests): the same seat.
    GomokuTable& t = *tables_.at(seated->second);
    protocol::Bytes reply;
    PutLe(reply, t.room, 4);
    PutLe(reply, t.number, 2);
    s.Send(protocol::kSeated, reply);
    return;
  }
  GomokuTable* table = nullptr;
  std::uint32_t highest = 0;
  for (auto& [id, t] : tables_) {
    if (t->room != room) continue;
    // Numbers count per room: with tables 1 and 3 open, a new one becomes 4. The id from
    // nextTable_ is not reused, so a late timer cannot hit a newer table with the same number.
    highest = std::max(highest, t->number);
    if (!table && !t->game && !t->seats[1].Taken()) table = t.get();
  }
  if (!table) {
    const std::uint64_t id = nextTable_++;
    table = tables_.emplace(id, std::make_unique<GomokuTable>(platform_.io, id, room, highest + 1)).first->second.get();
  }
  // A table found by the search has its first player already, so the newcomer gets seat 1; a new
  // table starts with seat 0.
  const int seat = table->seats[0].Taken() ? 1 : 0;
  table->seats[seat].session = &s;
  table->seats[seat].name = s.nickname;
  seatOf_[&s] = table->id;
  platform_.record.Event("game", "seated sylid=" + std::to_string(s.sylId) + " table=" + table->Name() +
                                     " colour=" + ColourWord(ColourOf(seat)));
  protocol::Bytes reply;
  PutLe(reply, table->room, 4);
  PutLe(reply, table->number, 2);
  s.Send(protocol::kSeated, reply);
  if (seat == 1) return Start(*table);
  if (const int after = platform_.options.robotAfterSeconds; after > 0) {
    table->timer.expires_after(std::chrono::seconds(after));
    // The wait is cancelled when a second player starts the game or the table is given up.
    table->timer.async_wait([this, id = table->id](const std::error_code& ec) {
      if (!ec) SeatRobot(id);
    });
  }
}

void DevGameRole::SeatRobot(std::uint64_t tableId) {
  auto it = tables_.find(tableId);
  // A handler already queued when its timer is cancelled still runs, so the table and the free
  // seat are checked again.
  if (it == tables_.end() || it->second->seats[1].Taken()) return;
  GomokuTable& t = *it->second;
  t.seats[1].robot = true;
  t.seats[1].name = kRobotName;
  platform_.record.Event("game", "robot seated table=" + t.Name());
  Start(t);
}

void DevGameRole::Start(GomokuTable& t) {
  // Stops the wait for the robot when a player has taken the second seat.
  t.timer.cancel();
  t.game.emplace();
  platform_.record.Event("game", "start table=" + t.Name() + " black=" + platform::WideToUtf8(t.seats[0].name) +
                                     " white=" + platform::WideToUtf8(t.seats[1].name));
  for (int seat = 0; seat < 2; ++seat) {
    if (!t.seats[seat].session) continue;
    protocol::Bytes body;
    // The body has 53 bytes: one for the receiver's colour and 26 for each name, cut or filled to
    // 13 UTF-16 units.
    PutLe(body, std::uint8_t(ColourOf(seat)), 1);
    PutWide(body, t.seats[0].name, 13);
    PutWide(body, t.seats[1].name, 13);
    t.seats[seat].session->Send(protocol::kGameStart, body);
  }
}

void DevGameRole::Move(DevSession& s, int x, int y) {
  auto seated = seatOf_.find(&s);
  GomokuTable* t = seated == seatOf_.end() ? nullptr : tables_.at(seated->second).get();
  // This reason stands both for a client without a seat and for one whose table has no opponent
  // yet.
  gomoku::Refusal refusal = gomoku::Refusal::kNotSeated;
  int seat = -1;
  if (t && t->game) {
    seat = t->SeatOf(&s);
    refusal = t->game->Play(ColourOf(seat), x, y);
  }
  if (refusal != gomoku::Refusal::kNone) {
    platform_.record.Event("game", "refused sylid=" + std::to_string(s.sylId) + " x=" + std::to_string(x) +
                                       " y=" + std::to_string(y) + " reason=" + gomoku::RefusalWord(refusal));
    protocol::Bytes body;
    PutLe(body, std::uint8_t(refusal), 1);
    PutWide(body, platform::Utf8ToWide(gomoku::RefusalText(refusal)), 16);
    s.Send(protocol::kMoveRefused, body);
    return;
  }
  Apply(*t, seat, x, y);
}

void DevGameRole::Apply(GomokuTable& t, int seat, int x, int y) {
  const gomoku::Game& g = *t.game;
  platform_.record.Event("game", "move table=" + t.Name() + " colour=" + ColourWord(ColourOf(seat)) + " x=" +
                                     std::to_string(x) + " y=" + std::to_string(y) + " n=" + std::to_string(g.Moves()));
  protocol::Bytes body;
  PutLe(body, std::uint8_t(ColourOf(seat)), 1);
  PutLe(body, std::uint8_t(x), 1);
  PutLe(body, std::uint8_t(y), 1);
  PutLe(body, std::uint16_t(g.Moves()), 2);
  Broadcast(t, protocol::kMoved, body);
  // Only a five has a winning line, so its absence in a finished game means the board is full.
  if (g.Result() != gomoku::Outcome::kPlaying)
    return End(t, g.WinningLine() ? protocol::kEndFive : protocol::kEndFullBoard);
  // After the robot's own move the other seat is the player's, so the robot does not answer
  // itself.
  if (t.seats[1 - seat].robot) RobotTurn(t);
}

void DevGameRole::RobotTurn(GomokuTable& t) {
  t.timer.expires_after(kRobotThinks);
  t.timer.async_wait([this, id = t.id](const std::error_code& ec) {
    auto it = tables_.find(id);
    if (ec || it == tables_.end() || !it->second->game) return;
    GomokuTable& table = *it->second;
    const int seat = table.seats[0].robot ? 0 : 1;
    // The game may have changed during the pause, so the robot moves only if it is still running
    // and its turn.
    if (table.game->Result() != gomoku::Outcome::kPlaying || table.game->ToMove() != ColourOf(seat)) return;
    const gomoku::Point p = gomoku::RobotMove(*table.game, ColourOf(seat));
    if (table.game->Play(ColourOf(seat), p.x, p.y) == gomoku::Refusal::kNone) Apply(table, seat, p.x, p.y);
  });
}

void DevGameRole::End(GomokuTable& t, std::uint8_t cause) {
  const gomoku::Game& g = *t.game;
  // Both lists are indexed by number, so their order has to follow gomoku::Outcome and the
  // protocol's end causes.
  static const char* const kResults[] = {"playing", "black", "white", "draw"};
  static const char* const kCauses[] = {"", "five", "full-board", "opponent-left"};
  platform_.record.Event("game", std::string("end table=") + t.Name() + " result=" + kResults[int(g.Result())] +
                                     " cause=" + kCauses[cause] + " moves=" + std::to_string(g.Moves()));
  protocol::Bytes body;
  PutLe(body, std::uint8_t(g.Result()), 1);
  PutLe(body, cause, 1);
  const auto& line = g.WinningLine();
  // Four bytes give the ends of the winning line, such as 3 7 7 7 for (3,7) to (7,7). Without a
  // line each is kNoPoint.
  for (int v : {line ? line->from.x : -1, line ? line->from.y : -1, line ? line->to.x : -1, line ? line->to.y : -1})
    PutLe(body, v < 0 ? protocol::kNoPoint : std::uint8_t(v), 1);
  Broadcast(t, protocol::kGameEnd, body);
  // The table stays until its players leave or join again, so that a move
  // sent after the end is told so.
  t.timer.cancel();
}

void DevGameRole::Leave(DevSession& s) {
  auto seated = seatOf_.find(&s);
  if (seated == seatOf_.end()) return;
  GomokuTable& t = *tables_.at(seated->second);
  platform_.record.Event("game", "left sylid=" + std::to_string(s.sylId) + " table=" + t.Name());
  if (t.game && !t.Finished()) {
    // The forfeit comes first because SeatOf finds the colour through the session pointer, which
    // the next line clears.
    t.game->Forfeit(ColourOf(t.SeatOf(&s)));
    t.seats[t.SeatOf(&s)].session = nullptr;  // the leaver is not told
    End(t, protocol::kEndOpponentLeft);
  }
  // Needed after a finished game as well: it removes the session from seatOf_ and perhaps the
  // table, so `t` must not be used afterwards.
  StandUp(s);
}

void DevGameRole::Broadcast(GomokuTable& t, std::uint32_t type, const protocol::Bytes& body) {
  for (auto& seat : t.seats)
    if (seat.session) seat.session->Send(type, body);
}

// The player stands up; a table without players is given up.
void DevGameRole::StandUp(DevSession& s) {
  auto seated = seatOf_.find(&s);
  if (seated == seatOf_.end()) return;
  GomokuTable& t = *tables_.at(seated->second);
  seatOf_.erase(seated);
  for (auto& seat : t.seats)
    if (seat.session == &s) seat = {};
  // A robot alone does not keep a table. With a player still seated, the table stays until that
  // player leaves or joins again.
  if (t.seats[0].session || t.seats[1].session) return;
  t.timer.cancel();
  tables_.erase(t.id);
}
