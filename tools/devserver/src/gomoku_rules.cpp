/*
 * Holds the board and turn order of one game and judges its moves. Play is the way a stone gets
 * onto the board: it goes through the refusals, asks FiveThrough whether the stone wins, then
 * updates cells, turn and outcome together. Once the outcome leaves kPlaying, neither Play nor
 * Forfeit changes anything.
 */
#include "gomoku_rules.h"

#include <iterator>

namespace gomoku {

namespace {

constexpr int kDirections[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

}  // namespace

namespace {

struct RefusalNames {
  const char* text;  // shown to the player
  const char* word;  // in the platform's record
};
// Indexed by Refusal.
constexpr RefusalNames kRefusals[] = {{"", "none"},
                                      {"落子超出棋盘", "off-board"},
                                      {"此处已有棋子", "occupied"},
                                      {"还没轮到你", "out-of-turn"},
                                      {"对局已结束", "game-over"},
                                      {"你不在对局中", "not-seated"}};

const RefusalNames& NamesOf(Refusal r) {
  // A value past the table gets the entry of kNone, so a bad number never reads out of bounds.
  const auto i = std::size_t(r);
  return i < std::size(kRefusals) ? kRefusals[i] : kRefusals[0];
}

}  // namespace

const char* RefusalText(Refusal r) { return NamesOf(r).text; }
const char* RefusalWord(Refusal r) { return NamesOf(r).word; }

Stone Game::At(int x, int y) const { return OnBoard(x, y) ? cells_[y * kSize + x] : Stone::kNone; }

// The cell (x, y) itself is not read, so a move can be tried before it is played.
int Game::RunThrough(Stone who, int x, int y, int dx, int dy) const {
  int run = 1;
  // At() is kNone off the board, so a run stops at the edge.
  for (int s = 1; At(x + s * dx, y + s * dy) == who; ++s) ++run;
  for (int s = 1; At(x - s * dx, y - s * dy) == who; ++s) ++run;
  return run;
}

std::optional<Line> Game::FiveThrough(Stone who, int x, int y) const {
  for (const auto& d : kDirections) {
    // Skips six or more as well as four or fewer: filling the gap between three and two stones
    // gives 1 + 3 + 2 = 6. The other directions are still tried, so a five there wins.
    if (RunThrough(who, x, y, d[0], d[1]) != 5) continue;
    int back = 0, ahead = 0;
    while (At(x - (back + 1) * d[0], y - (back + 1) * d[1]) == who) ++back;
    while (At(x + (ahead + 1) * d[0], y + (ahead + 1) * d[1]) == who) ++ahead;
    return Line{{x - back * d[0], y - back * d[1]}, {x + ahead * d[0], y + ahead * d[1]}};
  }
  return std::nullopt;
}

Refusal Game::Play(Stone who, int x, int y) {
  if (outcome_ != Outcome::kPlaying) return Refusal::kGameOver;
  if (who != toMove_) return Refusal::kOutOfTurn;
  if (!OnBoard(x, y)) return Refusal::kOffBoard;
  if (At(x, y) != Stone::kNone) return Refusal::kOccupied;
  line_ = FiveThrough(who, x, y);
  cells_[y * kSize + x] = who;
  ++moves_;
  last_ = Point{x, y};
  toMove_ = Opponent(who);
  // Tested before the full board, so a five made by the 225th stone wins instead of drawing.
  if (line_)
    outcome_ = who == Stone::kBlack ? Outcome::kBlackWins : Outcome::kWhiteWins;
  else if (moves_ == kSize * kSize)
    outcome_ = Outcome::kDraw;
  return Refusal::kNone;
}

void Game::Forfeit(Stone loser) {
  if (outcome_ != Outcome::kPlaying) return;
  outcome_ = loser == Stone::kBlack ? Outcome::kWhiteWins : Outcome::kBlackWins;
}

}  // namespace gomoku
