-- The board as the game view keeps it, and the moves its automatic player
-- chooses. The server owns the real board and judges every move; this copy
-- only follows the stones it announces. Colours: 0 empty, 1 black, 2 white;
-- points 0 to 14.
GomokuRules = { SIZE = 15, EMPTY = 0, BLACK = 1, WHITE = 2 }

local SIZE = GomokuRules.SIZE
local DIRECTIONS = { { 1, 0 }, { 0, 1 }, { 1, 1 }, { 1, -1 } }

function GomokuRules.NewBoard()
  local cells = {}
  for i = 1, SIZE * SIZE do cells[i] = 0 end
  return { cells = cells, moves = 0 }
end

function GomokuRules.OnBoard(x, y)
  return x >= 0 and x < SIZE and y >= 0 and y < SIZE
end

function GomokuRules.At(board, x, y)
  if not GomokuRules.OnBoard(x, y) then return -1 end
  return board.cells[y * SIZE + x + 1]
end

function GomokuRules.Put(board, colour, x, y)
  if not GomokuRules.OnBoard(x, y) then return end
  board.cells[y * SIZE + x + 1] = colour
  board.moves = board.moves + 1
end

function GomokuRules.Other(colour)
  if colour == GomokuRules.BLACK then return GomokuRules.WHITE end
  return GomokuRules.BLACK
end

-- The board as one line of 225 characters (. x o), row by row: what the
-- logs show, so that two players' boards can be compared.
function GomokuRules.Text(board)
  local marks = { [0] = ".", "x", "o" }
  local text = ""
  for i = 1, SIZE * SIZE do text = text .. marks[board.cells[i]] end
  return text
end

-- Stones of `colour` in a row through (x, y) along (dx, dy), counting
-- (x, y) itself as one of them, and how many of the two ends are open.
local function Run(board, colour, x, y, dx, dy)
  local run, open = 1, 0
  for sign = -1, 1, 2 do
    local s = 1
    while GomokuRules.At(board, x + sign * s * dx, y + sign * s * dy) == colour do s = s + 1 end
    if GomokuRules.At(board, x + sign * s * dx, y + sign * s * dy) == 0 then open = open + 1 end
    run = run + s - 1
  end
  return run, open
end

-- Whether a stone of `colour` on the empty point (x, y) makes exactly five
-- (six or more in a row does not win).
function GomokuRules.MakesFive(board, colour, x, y)
  for d = 1, 4 do
    local run = Run(board, colour, x, y, DIRECTIONS[d][1], DIRECTIONS[d][2])
    if run == 5 then return true end
  end
  return false
end

-- What a stone of `colour` at (x, y) is worth to it: longer rows, and
-- rows open at both ends, far more.
local WORTH = { 1, 8, 100, 1500 }
local function Worth(board, colour, x, y)
  local value = 0
  for d = 1, 4 do
    local run, open = Run(board, colour, x, y, DIRECTIONS[d][1], DIRECTIONS[d][2])
    if run < 5 and open > 0 then
      local w = WORTH[run]
      if open == 2 then w = w * 4 end
      value = value + w
    end
  end
  return value
end

local function NearStones(board, x, y)
  for dy = -2, 2 do
    for dx = -2, 2 do
      if GomokuRules.At(board, x + dx, y + dy) > 0 then return true end
    end
  end
  return false
end

local function Distance(a)
  if a < 0 then return -a end
  return a
end

-- The empty points where `colour` now makes five, among those on the four
-- lines through (x, y) (where a stone was just put): at most `limit`.
local function FivePointsThrough(board, colour, x, y, limit)
  local points = {}
  for d = 1, 4 do
    for k = -4, 4 do
      local px, py = x + k * DIRECTIONS[d][1], y + k * DIRECTIONS[d][2]
      if k ~= 0 and GomokuRules.At(board, px, py) == 0 and GomokuRules.MakesFive(board, colour, px, py) then
        local known = false
        for i = 1, #points do
          if points[i][1] == px and points[i][2] == py then known = true end
        end
        if not known then points[#points + 1] = { px, py } end
        if #points >= limit then return points end
      end
    end
  end
  return points
end

local function Take(board, x, y)
  board.cells[y * SIZE + x + 1] = 0
  board.moves = board.moves - 1
end

-- A win by fours: a stone that leaves two points of five (the opponent
-- can take only one), or one that leaves a single point of five, which the
-- opponent must take, after which the same holds again, up to `depth`
-- times. The first stone of such a win, or nil. The opponent has no point
-- of five when this is asked; an answer that gives it one ends the search.
local function WinByFours(board, colour, depth)
  local other = GomokuRules.Other(colour)
  for y = 0, SIZE - 1 do
    for x = 0, SIZE - 1 do
      if GomokuRules.At(board, x, y) == 0 and NearStones(board, x, y) then
        GomokuRules.Put(board, colour, x, y)
        local fives = FivePointsThrough(board, colour, x, y, 2)
        local wins = #fives >= 2
        if #fives == 1 and depth > 0 then
          local bx, by = fives[1][1], fives[1][2]
          GomokuRules.Put(board, other, bx, by)
          if #FivePointsThrough(board, other, bx, by, 1) == 0 then wins = WinByFours(board, colour, depth - 1) ~= nil end
          Take(board, bx, by)
        end
        Take(board, x, y)
        if wins then return x, y end
      end
    end
  end
  return nil
end

-- Whether a stone of `colour` on the line `d` through (x, y) (where a
-- stone was just put) would leave two points of five on that line: an open
-- four, which cannot be held.
local function OpenFourOnLine(board, colour, x, y, d)
  local dx, dy = DIRECTIONS[d][1], DIRECTIONS[d][2]
  for k = -4, 4 do
    local qx, qy = x + k * dx, y + k * dy
    if k ~= 0 and GomokuRules.At(board, qx, qy) == 0 then
      GomokuRules.Put(board, colour, qx, qy)
      local fives = 0
      for j = -4, 4 do
        local fx, fy = qx + j * dx, qy + j * dy
        if j ~= 0 and GomokuRules.At(board, fx, fy) == 0 and GomokuRules.MakesFive(board, colour, fx, fy) then
          fives = fives + 1
        end
      end
      Take(board, qx, qy)
      if fives >= 2 then return true end
    end
  end
  return false
end

-- A point where a stone of `colour` makes two open threes at once (each
-- can become an open four; the opponent can stop only one), or nil.
local function DoubleThree(board, colour)
  for y = 0, SIZE - 1 do
    for x = 0, SIZE - 1 do
      if GomokuRules.At(board, x, y) == 0 and NearStones(board, x, y) then
        GomokuRules.Put(board, colour, x, y)
        local lines = 0
        for d = 1, 4 do
          if lines < 2 and OpenFourOnLine(board, colour, x, y, d) then lines = lines + 1 end
        end
        Take(board, x, y)
        if lines >= 2 then return x, y end
      end
    end
  end
  return nil
end

-- The automatic player's move for `colour`: its own five; else the point
-- where the opponent would make five; else a win by fours; else its own
-- double three, else the opponent's; else the point that builds its own
-- rows most and cuts the opponent's, near the stones on the board. The centre on an empty board. Nil on a full board.
function GomokuRules.Choose(board, colour)
  local other = GomokuRules.Other(colour)
  local centre = (SIZE - 1) / 2
  if board.moves == 0 then return centre, centre end
  local blockX, blockY, bestX, bestY, best
  for y = 0, SIZE - 1 do
    for x = 0, SIZE - 1 do
      if GomokuRules.At(board, x, y) == 0 then
        if GomokuRules.MakesFive(board, colour, x, y) then return x, y end
        if blockX == nil and GomokuRules.MakesFive(board, other, x, y) then blockX, blockY = x, y end
        if NearStones(board, x, y) then
          local value = (Worth(board, colour, x, y) * 10 + Worth(board, other, x, y) * 3) * 32
                        - Distance(x - centre) - Distance(y - centre)
          if best == nil or value > best then best, bestX, bestY = value, x, y end
        end
      end
    end
  end
  if blockX ~= nil then return blockX, blockY end
  local fx, fy = WinByFours(board, colour, 4)
  if fx == nil then fx, fy = DoubleThree(board, colour) end
  if fx == nil then fx, fy = DoubleThree(board, other) end
  if fx ~= nil then return fx, fy end
  return bestX, bestY
end
