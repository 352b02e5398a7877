-- The room cards: diamonds laid out from the UI archive's layout. A click
-- is hit-tested against the diamond's edges with GXGeometry (a ray from
-- the point crosses an odd number of edges when the point is inside), and
-- the card's centre is where its diagonals cross (LineInterPoint).
Rooms = { list = {}, selected = 0, hovered = 0, animated = 0 }

local function Corners(i)
  local l = HALL_LAYOUT.rooms
  local col = (i - 1) % l.cols
  local row = Util.Floor((i - 1) / l.cols)
  local x = l.x + col * l.dx
  local y = l.y + row * l.dy
  local s = l.size
  return { { x + s / 2, y }, { x + s, y + s / 2 }, { x + s / 2, y + s }, { x, y + s / 2 } }, x, y
end

-- How many cards can show: the rows that start above the window's bottom.
-- A list may hold thousands of rooms; those below are never drawn or hit,
-- so a long list costs a frame no more than a full window of cards.
function Rooms.Shown()
  local l = HALL_LAYOUT.rooms
  local _, height = Spritekern.GetScreenSize()
  local rows = 0
  if height > l.y then rows = Util.Floor((height - l.y + l.dy - 1) / l.dy) end
  if #Rooms.list < rows * l.cols then return #Rooms.list end
  return rows * l.cols
end

function Rooms.Set(list)
  Rooms.list = list
  if Rooms.selected > #list then Rooms.selected = 0 end
end

function Rooms.Centre(i)
  local c = Corners(i)
  return GXGeometry.LineInterPoint(c[1][1], c[1][2], c[3][1], c[3][2], c[2][1], c[2][2], c[4][1], c[4][2])
end

function Rooms.HitTest(px, py)
  for i = 1, Rooms.Shown() do
    local c = Corners(i)
    local crossings = 0
    for e = 1, 4 do
      local a, b = c[e], c[e % 4 + 1]
      -- The ray is tilted a little so that it never runs through a corner.
      if GXGeometry.Intersect(px, py, px + 4000, py + 7, a[1], a[2], b[1], b[2]) then
        crossings = crossings + 1
      end
    end
    if crossings % 2 == 1 then return i end
  end
  return 0
end

-- How far the animated card has bobbed: up and down by eight pixels, one a frame.
local function Bob(now)
  local k = Util.Floor(now / 40) % 16
  if k > 8 then k = 16 - k end
  return k
end

function Rooms.Draw(now)
  local s = HALL_LAYOUT.rooms.size
  for i = 1, Rooms.Shown() do
    local room = Rooms.list[i]
    local _, x, y = Corners(i)
    if i == Rooms.animated then y = y - Bob(now) end
    if i == Rooms.selected then
      Spritekern.FillRect(x - 4, y - 4, s + 8, s + 8, 0x40FFFFFF)
    elseif i == Rooms.hovered then
      Spritekern.DrawRect(x - 4, y - 4, s + 8, s + 8, 0xA0FFFFFF)
    end
    Spritekern.DrawImage("Hall\\Image\\room_card.png", x, y)
    local w = Spritekern.TextWidth(room.name, 15)
    Spritekern.DrawText(room.name, x + (s - w) / 2, y + s / 2 - 18, 15, 0xFF3A1A00)
    local count = room.players .. "人"
    w = Spritekern.TextWidth(count, 13)
    Spritekern.DrawText(count, x + (s - w) / 2, y + s / 2 + 2, 13, 0xFF3A1A00)
  end
  if #Rooms.list == 0 then
    Spritekern.DrawText("正在读取房间列表……", HALL_LAYOUT.rooms.x, HALL_LAYOUT.rooms.y, 16, 0xFFDDE8FF)
  end
end
