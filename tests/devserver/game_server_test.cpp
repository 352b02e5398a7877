// The demo game on the platform's game server, played by real TCP clients:
// seating, moves judged by the server and told to both players, refusals
// with their reasons, a player who drops, the robot.
#include <gtest/gtest.h>

#include "body_fields.h"
#include "gomoku_robot.h"
#include "gomoku_rules.h"
#include "packets/packet_types.h"
#include "platform_fixture.h"

namespace {

using namespace platform_session;
using protocol::Bytes;

struct Moved {
  int colour, x, y, number;
};

class GameServerTest : public PlatformTest {
 protected:
  void StartWithRobotAfter(int seconds) {
    Start("", false, 0, [seconds](DevPlatformOptions& o) { o.robotAfterSeconds = seconds; });
  }
  // A client logged in with the account and identified on a server.
  void LoggedIn(TestClient& c, std::uint16_t port, std::uint8_t kind, const std::string& account,
                const std::string& password) {
    auto record = LogIn(Ports().login, account, password);
    ASSERT_TRUE(record);
    Identify(c, port, *record, kind);
  }
  static Bytes Room4() { return {4, 0, 0, 0}; }
  // A client identified on the game server and joined to room 4; it has
  // been told its seat.
  void Join(TestClient& c, const std::string& account, const std::string& password) {
    LoggedIn(c, Ports().game, protocol::kIdentifyGame, account, password);
    ASSERT_TRUE(c.Send(protocol::kJoinTable, Room4()));
    auto seated = c.ReceiveType(protocol::kSeated);
    ASSERT_TRUE(seated);
    EXPECT_EQ(LeAt(seated->body, 0, 4), 4u);
  }
  // The start packet: the colour the client plays and the two names.
  static std::tuple<int, std::string, std::string> Started(TestClient& c, int timeoutMs = 3000) {
    auto start = c.ReceiveType(protocol::kGameStart, timeoutMs);
    if (!start || start->body.size() < 1 + 2 * 26) return {0, "", ""};
    return {start->body[0], platform::WideToUtf8(protocol::FixedText(start->body.data() + 1, 13)),
            platform::WideToUtf8(protocol::FixedText(start->body.data() + 27, 13))};
  }
  static bool SendMove(TestClient& c, int x, int y) {
    return c.Send(protocol::kMove, Bytes{std::uint8_t(x), std::uint8_t(y)});
  }
  static std::optional<Moved> NextMove(TestClient& c) {
    auto m = c.ReceiveType(protocol::kMoved);
    if (!m || m->body.size() < 5) return std::nullopt;
    return Moved{m->body[0], m->body[1], m->body[2], int(LeAt(m->body, 3, 2))};
  }
  // The refusal's reason and text.
  static std::pair<int, std::string> Refused(TestClient& c) {
    auto r = c.ReceiveType(protocol::kMoveRefused);
    if (!r || r->body.size() < 1 + 32) return {-1, ""};
    return {r->body[0], platform::WideToUtf8(protocol::FixedText(r->body.data() + 1, 16))};
  }
  static Bytes Ended(TestClient& c, int timeoutMs = 3000) {
    auto e = c.ReceiveType(protocol::kGameEnd, timeoutMs);
    return e ? e->body : Bytes{};
  }
  bool RecordHas(const std::string& text) const { return platform_session::RecordHas(Record(), text); }
};

TEST_F(GameServerTest, TwoPlayersPlayToAWinAndIllegalMovesAreRefused) {
  StartWithRobotAfter(0);
  TestClient black, white;
  Join(black, "demo", "demo123");
  Join(white, "plain", "secret1");
  EXPECT_EQ(Started(black), std::make_tuple(1, std::string("演示玩家"), std::string("明文玩家")));
  EXPECT_EQ(std::get<0>(Started(white)), 2);

  struct Refusal {
    TestClient* who;
    int x, y;
    gomoku::Refusal reason;
    std::string text;
  };
  // Each refusal is tried before the move of the same index.
  const std::vector<std::pair<int, Refusal>> refusals = {
      {0, {&white, 7, 7, gomoku::Refusal::kOutOfTurn, "还没轮到你"}},
      {1, {&white, 3, 7, gomoku::Refusal::kOccupied, "此处已有棋子"}},
      {2, {&black, 15, 0, gomoku::Refusal::kOffBoard, "落子超出棋盘"}},
  };
  const std::vector<gomoku::Point> moves = {{3, 7}, {3, 8}, {4, 7}, {4, 8}, {5, 7}, {5, 8}, {6, 7}, {6, 8}, {7, 7}};
  for (std::size_t i = 0; i < moves.size(); ++i) {
    for (const auto& [at, r] : refusals) {
      if (std::size_t(at) != i) continue;
      ASSERT_TRUE(SendMove(*r.who, r.x, r.y));
      EXPECT_EQ(Refused(*r.who), std::make_pair(int(r.reason), r.text)) << "before move " << i;
    }
    TestClient& mover = i % 2 == 0 ? black : white;
    ASSERT_TRUE(SendMove(mover, moves[i].x, moves[i].y));
    for (TestClient* c : {&black, &white}) {
      auto m = NextMove(*c);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->colour, i % 2 == 0 ? 1 : 2);
      EXPECT_EQ(m->x, moves[i].x);
      EXPECT_EQ(m->y, moves[i].y);
      EXPECT_EQ(m->number, int(i + 1));
    }
  }
  const Bytes won = {1, protocol::kEndFive, 3, 7, 7, 7};  // black, by five, from (3, 7) to (7, 7)
  EXPECT_EQ(Ended(black), won);
  EXPECT_EQ(Ended(white), won);
  ASSERT_TRUE(SendMove(white, 0, 0));
  EXPECT_EQ(Refused(white).first, int(gomoku::Refusal::kGameOver));
  EXPECT_TRUE(RecordHas("event conn=game end table=4-1 result=black cause=five moves=9"));
  EXPECT_TRUE(RecordHas("event conn=game refused sylid="));
}

TEST_F(GameServerTest, APlayerWhoDropsLosesAndTheOtherIsTold) {
  StartWithRobotAfter(0);
  TestClient black;
  auto white = std::make_unique<TestClient>();
  Join(black, "demo", "demo123");
  Join(*white, "plain", "secret1");
  ASSERT_EQ(std::get<0>(Started(black)), 1);
  ASSERT_TRUE(SendMove(black, 7, 7));
  ASSERT_TRUE(NextMove(black));
  white.reset();  // the connection drops
  EXPECT_EQ(Ended(black), (Bytes{1, protocol::kEndOpponentLeft, 255, 255, 255, 255}));
}

TEST_F(GameServerTest, LeavingAWaitingTableFreesIt) {
  StartWithRobotAfter(0);
  TestClient a, b;
  Join(a, "demo", "demo123");
  ASSERT_TRUE(a.Send(protocol::kLeaveTable, {}));
  Join(b, "plain", "secret1");
  // a has left: b waits alone at a table of its own, no game starts.
  EXPECT_EQ(std::get<0>(Started(b, 300)), 0);
  ASSERT_TRUE(SendMove(b, 7, 7));
  EXPECT_EQ(Refused(b).first, int(gomoku::Refusal::kNotSeated));
}

TEST_F(GameServerTest, TheRobotSitsDownAfterTheWaitAndPlaysToTheEnd) {
  StartWithRobotAfter(1);
  TestClient player;
  Join(player, "demo", "demo123");
  // Not before the wait is over.
  EXPECT_EQ(std::get<0>(Started(player, 500)), 0);
  EXPECT_EQ(Started(player, 3000), std::make_tuple(1, std::string("演示玩家"), std::string("机器人")));
  EXPECT_TRUE(RecordHas("event conn=game robot seated table=4-1"));

  // The player never makes a line nor blocks one (stones two cells apart
  // on every other row, wherever free), so the robot builds its five.
  gomoku::Game board;
  while (board.Result() == gomoku::Outcome::kPlaying) {
    if (board.ToMove() == gomoku::Stone::kBlack) {
      gomoku::Point p{-1, -1};
      for (int i = 0; i < 64 && p.x < 0; ++i)
        if (board.At(2 * (i % 8), 2 * (i / 8)) == gomoku::Stone::kNone) p = {2 * (i % 8), 2 * (i / 8)};
      ASSERT_GE(p.x, 0);
      ASSERT_TRUE(SendMove(player, p.x, p.y));
    }
    auto m = NextMove(player);
    ASSERT_TRUE(m) << "after " << board.Moves() << " moves";
    ASSERT_EQ(board.Play(gomoku::Stone(m->colour), m->x, m->y), gomoku::Refusal::kNone);
  }
  EXPECT_EQ(board.Result(), gomoku::Outcome::kWhiteWins);
  const Bytes end = Ended(player);
  ASSERT_GE(end.size(), 2u);
  EXPECT_EQ(end[0], std::uint8_t(gomoku::Outcome::kWhiteWins));
  EXPECT_EQ(end[1], protocol::kEndFive);
  EXPECT_TRUE(RecordHas("event conn=game end table=4-1"));
}

TEST_F(GameServerTest, TheHallNamesTheGameServerOfARoom) {
  StartWithRobotAfter(0);
  TestClient hall;
  LoggedIn(hall, Ports().hall, protocol::kIdentifyHall, "demo", "demo123");
  ASSERT_TRUE(hall.Send(protocol::kEnterRoom, Room4()));
  auto address = hall.ReceiveType(protocol::kGameAddress);
  ASSERT_TRUE(address);
  ASSERT_EQ(address->body.size(), 4u + 2 + 16);
  EXPECT_EQ(LeAt(address->body, 0, 4), 4u);
  EXPECT_EQ(LeAt(address->body, 4, 2), Ports().game);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(address->body.data() + 6)), "127.0.0.1");
}

}  // namespace
