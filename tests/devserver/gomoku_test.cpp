// The demo game's rules and the platform's robot, on boards set up move by
// move as players would play them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gomoku_robot.h"
#include "gomoku_rules.h"

namespace {

using gomoku::Game;
using gomoku::Outcome;
using gomoku::Point;
using gomoku::Refusal;
using gomoku::Stone;

// Plays black's and white's stones alternately, black first; the side
// with fewer stones fills in with stones two cells apart on the two top
// (white) or bottom (black) rows, which never make a line.
Point Filler(int k, int row, int step) { return {2 * (k % 8), row + (k / 8) * step}; }

Game PlayOut(const std::vector<Point>& black, const std::vector<Point>& white) {
  Game g;
  std::size_t b = 0, w = 0;
  int fillBlack = 0, fillWhite = 0;
  while (b < black.size() || w < white.size()) {
    const Point pb = b < black.size() ? black[b++] : Filler(fillBlack++, 14, -2);
    EXPECT_EQ(g.Play(Stone::kBlack, pb.x, pb.y), Refusal::kNone) << pb.x << "," << pb.y;
    if (b >= black.size() && w >= white.size()) break;
    const Point pw = w < white.size() ? white[w++] : Filler(fillWhite++, 0, 2);
    EXPECT_EQ(g.Play(Stone::kWhite, pw.x, pw.y), Refusal::kNone) << pw.x << "," << pw.y;
  }
  return g;
}

std::vector<Point> Stones(int x, int y, int dx, int dy, int n) {
  std::vector<Point> out;
  for (int i = 0; i < n; ++i) out.push_back({x + i * dx, y + i * dy});
  return out;
}

struct LineCase {
  std::string name;
  std::vector<Point> black, white;
  Outcome outcome;
  Point from, to;  // the winning line, when there is one
};

TEST(GomokuRules, LinesDecideTheGame) {
  auto gap = Stones(3, 7, 1, 0, 5);
  std::swap(gap[2], gap[4]);  // the middle stone comes last
  auto six = Stones(3, 7, 1, 0, 6);
  std::swap(six[3], six[5]);
  const std::vector<LineCase> cases = {
      {"row", Stones(3, 7, 1, 0, 5), {}, Outcome::kBlackWins, {3, 7}, {7, 7}},
      {"column", Stones(6, 2, 0, 1, 5), {}, Outcome::kBlackWins, {6, 2}, {6, 6}},
      {"diagonal", Stones(2, 2, 1, 1, 5), {}, Outcome::kBlackWins, {2, 2}, {6, 6}},
      {"anti-diagonal", Stones(2, 10, 1, -1, 5), {}, Outcome::kBlackWins, {2, 10}, {6, 6}},
      {"along the edge", Stones(10, 14, 1, 0, 5), {}, Outcome::kBlackWins, {10, 14}, {14, 14}},
      {"corner diagonal", Stones(14, 14, -1, -1, 5), {}, Outcome::kBlackWins, {10, 10}, {14, 14}},
      {"gap filled last", gap, {}, Outcome::kBlackWins, {3, 7}, {7, 7}},
      {"white's five",
       {{1, 5}, {9, 9}, {1, 9}, {12, 3}, {13, 12}},
       Stones(4, 3, 0, 1, 5),
       Outcome::kWhiteWins,
       {4, 3},
       {4, 7}},
      {"six is not five", six, {}, Outcome::kPlaying, {}, {}},
      {"four is not five", Stones(3, 7, 1, 0, 4), {}, Outcome::kPlaying, {}, {}},
      {"a blocked five still wins", Stones(3, 7, 1, 0, 5), {{2, 7}, {8, 7}}, Outcome::kBlackWins, {3, 7}, {7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Game g = PlayOut(c.black, c.white);
    EXPECT_EQ(g.Result(), c.outcome);
    if (c.outcome == Outcome::kPlaying) {
      EXPECT_FALSE(g.WinningLine());
      continue;
    }
    ASSERT_TRUE(g.WinningLine());
    EXPECT_EQ(g.WinningLine()->from, c.from);
    EXPECT_EQ(g.WinningLine()->to, c.to);
  }
}

TEST(GomokuRules, SixThenFiveElsewhereWins) {
  // A six in the row leaves the game running; a later exact five wins.
  auto six = Stones(3, 7, 1, 0, 6);
  std::swap(six[3], six[5]);
  auto column = Stones(12, 1, 0, 1, 4);
  std::vector<Point> black = six;
  black.insert(black.end(), column.begin(), column.end());
  Game g = PlayOut(black, {});
  EXPECT_EQ(g.Result(), Outcome::kPlaying);
  ASSERT_EQ(g.Play(Stone::kWhite, 7, 3), Refusal::kNone);
  ASSERT_EQ(g.Play(Stone::kBlack, 12, 5), Refusal::kNone);
  EXPECT_EQ(g.Result(), Outcome::kBlackWins);
}

struct RefusalCase {
  std::string name;
  Stone who;
  int x, y;
  Refusal refusal;
};

TEST(GomokuRules, IllegalMovesAreRefusedWithTheirReason) {
  const std::vector<RefusalCase> cases = {
      {"occupied by black", Stone::kWhite, 7, 7, Refusal::kOccupied},
      {"occupied by white", Stone::kWhite, 8, 8, Refusal::kOccupied},
      {"out of turn", Stone::kBlack, 1, 1, Refusal::kOutOfTurn},
      {"left of the board", Stone::kWhite, -1, 3, Refusal::kOffBoard},
      {"right of the board", Stone::kWhite, 15, 3, Refusal::kOffBoard},
      {"below the board", Stone::kWhite, 3, 15, Refusal::kOffBoard},
      {"far off", Stone::kWhite, 255, 255, Refusal::kOffBoard},
      {"the empty colour", Stone::kNone, 1, 1, Refusal::kOutOfTurn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Game g = PlayOut({{7, 7}, {9, 9}}, {{8, 8}});  // white to move
    const int before = g.Moves();
    EXPECT_EQ(g.Play(c.who, c.x, c.y), c.refusal);
    EXPECT_EQ(g.Moves(), before);
    EXPECT_EQ(g.ToMove(), Stone::kWhite);
    EXPECT_NE(std::string(gomoku::RefusalText(c.refusal)), "");
  }
}

TEST(GomokuRules, NoMoveAfterTheEnd) {
  Game won = PlayOut(Stones(3, 7, 1, 0, 5), {});
  EXPECT_EQ(won.Play(Stone::kWhite, 0, 7), Refusal::kGameOver);
  Game forfeited = PlayOut({{7, 7}}, {});
  forfeited.Forfeit(Stone::kWhite);
  EXPECT_EQ(forfeited.Result(), Outcome::kBlackWins);
  EXPECT_EQ(forfeited.Play(Stone::kWhite, 0, 7), Refusal::kGameOver);
  forfeited.Forfeit(Stone::kBlack);  // the first result stands
  EXPECT_EQ(forfeited.Result(), Outcome::kBlackWins);
}

TEST(GomokuRules, FullBoardWithoutFiveIsADraw) {
  // Pairs of columns, alternating colour from row to row: no run of three.
  std::vector<Point> black, white;
  for (int y = 0; y < gomoku::kSize; ++y)
    for (int x = 0; x < gomoku::kSize; ++x) ((x / 2 + y) % 2 == 0 ? black : white).push_back({x, y});
  ASSERT_EQ(black.size(), white.size() + 1);
  Game g = PlayOut(black, white);
  EXPECT_EQ(g.Moves(), gomoku::kSize * gomoku::kSize);
  EXPECT_EQ(g.Result(), Outcome::kDraw);
  EXPECT_FALSE(g.WinningLine());
  EXPECT_EQ(g.Play(Stone::kWhite, 0, 0), Refusal::kGameOver);
}

struct RobotCase {
  std::string name;
  std::vector<Point> black, white;  // white (the robot) to move
  std::vector<Point> expected;      // any of these
};

TEST(GomokuRobot, WinsBlocksAndBuilds) {
  const std::vector<RobotCase> cases = {
      {"takes its own five before blocking",
       {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {12, 12}},
       Stones(3, 10, 1, 0, 4),
       {{2, 10}, {7, 10}}},
      {"blocks an open four", Stones(3, 3, 1, 0, 4), {{9, 9}, {9, 11}, {12, 0}}, {{2, 3}, {7, 3}}},
      {"blocks a four with one end open", Stones(0, 5, 1, 0, 4), {{9, 9}, {9, 11}, {12, 0}}, {{4, 5}}},
      {"does not take a six",
       {{1, 8}, {2, 8}, {4, 8}, {5, 8}, {6, 8}, {13, 13}},
       {{10, 1}, {10, 2}, {10, 3}, {10, 4}, {12, 12}},
       {{10, 0}, {10, 5}}},
      {"builds beside its stones", {{7, 7}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Game g = PlayOut(c.black, c.white);
    ASSERT_EQ(g.ToMove(), Stone::kWhite);
    const Point p = gomoku::RobotMove(g, Stone::kWhite);
    EXPECT_EQ(g.At(p.x, p.y), Stone::kNone);
    if (c.expected.empty()) {
      EXPECT_LE(std::abs(p.x - 7), 2);
      EXPECT_LE(std::abs(p.y - 7), 2);
    } else {
      bool any = false;
      for (const Point& e : c.expected) any = any || e == p;
      EXPECT_TRUE(any) << "played " << p.x << "," << p.y;
    }
  }
}

// Two robots play each other: every move they pick is legal and the game
// ends, by a five or a full board.
TEST(GomokuRobot, PlaysAGameToItsEnd) {
  Game g;
  while (g.Result() == Outcome::kPlaying) {
    const Stone who = g.ToMove();
    const Point p = gomoku::RobotMove(g, who);
    ASSERT_EQ(g.Play(who, p.x, p.y), Refusal::kNone) << g.Moves();
  }
  EXPECT_LE(g.Moves(), gomoku::kSize * gomoku::kSize);
}

// A robot that sees a five for the opponent at the end of an open four
// blocks it; when the player then fills the other end, the player wins.
TEST(GomokuRobot, AnOpenFourCannotBeHeld) {
  Game g = PlayOut(Stones(5, 5, 1, 0, 3), {{9, 9}, {9, 10}});
  ASSERT_EQ(g.Play(Stone::kWhite, 12, 0), Refusal::kNone);
  ASSERT_EQ(g.Play(Stone::kBlack, 8, 5), Refusal::kNone);  // open four 5..8
  const Point block = gomoku::RobotMove(g, Stone::kWhite);
  EXPECT_TRUE((block == Point{4, 5}) || (block == Point{9, 5}));
  ASSERT_EQ(g.Play(Stone::kWhite, block.x, block.y), Refusal::kNone);
  const int other = block.x == 4 ? 9 : 4;
  ASSERT_EQ(g.Play(Stone::kBlack, other, 5), Refusal::kNone);
  EXPECT_EQ(g.Result(), Outcome::kBlackWins);
}

}  // namespace
