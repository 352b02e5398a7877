#include "gomoku_robot.h"

#include <cstdlib>
#include <optional>

namespace gomoku {

namespace {

constexpr int kDirections[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

// The ends of the run through (x, y) along a direction that are open.
int OpenEnds(const Game& g, Stone who, int x, int y, int dx, int dy) {
  int ends = 0;
  for (int sign : {1, -1}) {
    int s = 1;
    while (g.At(x + sign * s * dx, y + sign * s * dy) == who) ++s;
    const int ex = x + sign * s * dx, ey = y + sign * s * dy;
    if (Game::OnBoard(ex, ey) && g.At(ex, ey) == Stone::kNone) ++ends;
  }
  return ends;
}

// What a stone of `who` at (x, y) is worth to `who`: longer runs and
// runs open at both ends count far more.
int LineValue(const Game& g, Stone who, int x, int y) {
  int value = 0;
  for (const auto& d : kDirections) {
    const int run = g.RunThrough(who, x, y, d[0], d[1]);
    const int ends = OpenEnds(g, who, x, y, d[0], d[1]);
    if (run >= 5 || ends == 0) continue;  // too long to win, or dead
    static constexpr int kWorth[5] = {0, 1, 10, 100, 1000};
    value += kWorth[run] * (ends == 2 ? 4 : 1);
  }
  return value;
}

bool NearStones(const Game& g, int x, int y) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (g.At(x + dx, y + dy) != Stone::kNone) return true;
  return false;
}

}  // namespace

Point RobotMove(const Game& game, Stone me) {
  const Stone other = Opponent(me);
  const int centre = kSize / 2;
  if (game.Moves() == 0) return {centre, centre};
  std::optional<Point> block, best, anyEmpty;
  int bestValue = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (game.At(x, y) != Stone::kNone) continue;
      if (game.FiveThrough(me, x, y)) return {x, y};
      if (!block && game.FiveThrough(other, x, y)) block = Point{x, y};
      if (!anyEmpty) anyEmpty = Point{x, y};
      if (!NearStones(game, x, y)) continue;
      // Own lines first; the opponent's a little less, so it attacks
      // rather than only answering.
      int value = LineValue(game, me, x, y) * 5 + LineValue(game, other, x, y) * 4;
      value = value * 32 - (std::abs(x - centre) + std::abs(y - centre));
      if (!best || value > bestValue) {
        bestValue = value;
        best = Point{x, y};
      }
    }
  }
  if (block) return *block;
  return best ? *best : anyEmpty.value_or(Point{centre, centre});
}

}  // namespace gomoku
