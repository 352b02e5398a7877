// The platform's robot player: simple, but not foolish. It wins when one
// stone makes its five; else it takes the cell where the opponent would
// make five (so an open four is answered, even if it cannot be held);
// else it builds, taking the cell that lengthens its own lines most and
// cuts the opponent's, near the stones already played.
#pragma once
#include "gomoku_rules.h"

namespace gomoku {

// The robot's move for `me` (the game must be running and the board not
// full). Deterministic: the same board gives the same move.
Point RobotMove(const Game& game, Stone me);

}  // namespace gomoku
