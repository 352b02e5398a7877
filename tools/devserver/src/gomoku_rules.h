// The demo game's rules (五子棋): a 15 x 15 board, black moves first, and
// the first line of exactly five stones of one colour in a row, column or
// diagonal wins. A longer line (six or more) does not win, as the game's
// rules text says; a full board without a five is a draw. Pure, so the
// game server, the robot and the tests share one judge.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace gomoku {

constexpr int kSize = 15;

enum class Stone : std::uint8_t { kNone = 0, kBlack = 1, kWhite = 2 };
constexpr Stone Opponent(Stone s) { return s == Stone::kBlack ? Stone::kWhite : Stone::kBlack; }

// Why a move is refused; the numbers go on the wire (docs/developing.md).
enum class Refusal : std::uint8_t {
  kNone = 0,
  kOffBoard = 1,
  kOccupied = 2,
  kOutOfTurn = 3,
  kGameOver = 4,
  kNotSeated = 5
};
// The text a player is shown, UTF-8.
const char* RefusalText(Refusal r);
// A short English word for the platform's record.
const char* RefusalWord(Refusal r);

enum class Outcome : std::uint8_t { kPlaying = 0, kBlackWins = 1, kWhiteWins = 2, kDraw = 3 };

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
// The two end stones of the winning five.
struct Line {
  Point from, to;
};

class Game {
 public:
  Stone At(int x, int y) const;
  static bool OnBoard(int x, int y) { return x >= 0 && x < kSize && y >= 0 && y < kSize; }
  Stone ToMove() const { return toMove_; }
  Outcome Result() const { return outcome_; }
  int Moves() const { return moves_; }
  std::optional<Point> LastMove() const { return last_; }
  const std::optional<Line>& WinningLine() const { return line_; }

  // Places `who`'s stone; kNone when it stands, else why not (the board is
  // left as it was).
  Refusal Play(Stone who, int x, int y);
  // `loser` leaves or drops: the other colour wins; nothing after the end.
  void Forfeit(Stone loser);

  // The exactly-five line a stone of `who` at (x, y) would make, without
  // placing it (the cell must be empty and on the board).
  std::optional<Line> FiveThrough(Stone who, int x, int y) const;
  // How many stones of `who` run through (x, y) along (dx, dy), counting
  // (x, y) itself as `who`'s.
  int RunThrough(Stone who, int x, int y, int dx, int dy) const;

 private:
  std::array<Stone, kSize * kSize> cells_{};
  Stone toMove_ = Stone::kBlack;
  Outcome outcome_ = Outcome::kPlaying;
  int moves_ = 0;
  std::optional<Point> last_;
  std::optional<Line> line_;
};

}  // namespace gomoku
