-- The demo game's packets (docs/developing.md, "The demo game"). The hall
-- asks the hall server for the game's address (1007, 1008); everything
-- else goes over the game connection. Every reader checks the body's
-- length first and gives nil for a body too short.
--
--   2001 -> join a table: UINT32 room id
--   2002 <- seated: UINT32 room id, UINT16 table
--   2003 <- start: UINT8 your colour, WCHAR black's name (13), WCHAR white's (13)
--   2004 -> move: UINT8 x, UINT8 y
--   2005 <- stone placed: UINT8 colour, UINT8 x, UINT8 y, UINT16 move number
--   2006 <- refused: UINT8 reason, WCHAR reason text (16)
--   2007 <- game over: UINT8 result, UINT8 cause, UINT8 x1, y1, x2, y2
--   2008 -> leave the table (empty)
GomokuPackets = {
  ENTER_ROOM = 1007, GAME_ADDRESS = 1008,
  JOIN = 2001, SEATED = 2002, START = 2003, MOVE = 2004, MOVED = 2005, REFUSED = 2006, OVER = 2007, LEAVE = 2008,
  -- Results and causes of OVER.
  BLACK_WINS = 1, WHITE_WINS = 2, DRAW = 3,
  FIVE = 1, FULL_BOARD = 2, OPPONENT_LEFT = 3,
  NO_POINT = 255,
}
local P = GomokuPackets

local function Left(packet)
  return GXPacket.Size(packet) - GXPacket.Rpos(packet)
end

local function U8(packet) return GXPacket.Read(packet, GXPacket.UINT8, 0) end

function P.IsGamePacket(type)
  return type >= P.JOIN and type <= P.LEAVE
end

function P.EnterRoom(room)
  return GXSocket.SendHall(P.ENTER_ROOM, 0, { { T = "UINT32", V = room } })
end

-- The game server's address: room, port, host; nil for a short body. The
-- host is a 16-byte field: the zero bytes after its end stay in the text,
-- and GXGame.ConnectServer reads it up to the first of them.
function P.ReadAddress(packet)
  if Left(packet) < 4 + 2 + 16 then return nil end
  local room = GXPacket.Read(packet, GXPacket.UINT32, 0)
  local port = GXPacket.Read(packet, GXPacket.UINT16, 0)
  return { room = room, port = port, host = GXPacket.Read(packet, GXPacket.ACHAR, 16) }
end

function P.Join(room)
  return GXSocket.SendGame(P.JOIN, 0, { { T = "UINT32", V = room } })
end

function P.Move(x, y)
  return GXSocket.SendGame(P.MOVE, 0, { { T = "UINT8", V = x }, { T = "UINT8", V = y } })
end

function P.Leave()
  return GXSocket.SendGame(P.LEAVE, 0, {})
end

function P.ReadSeated(packet)
  if Left(packet) < 6 then return nil end
  local room = GXPacket.Read(packet, GXPacket.UINT32, 0)
  return { room = room, table = GXPacket.Read(packet, GXPacket.UINT16, 0) }
end

function P.ReadStart(packet)
  if Left(packet) < 1 + 2 * 13 * 2 then return nil end
  local colour = U8(packet)
  -- Fixed fields of 13 units each (a name of 13 has no zero unit).
  local black = GXPacket.Read(packet, GXPacket.WCHAR, 13)
  local white = GXPacket.Read(packet, GXPacket.WCHAR, 13)
  return { colour = colour, black = black, white = white }
end

function P.ReadMoved(packet)
  if Left(packet) < 5 then return nil end
  local colour, x, y = U8(packet), U8(packet), U8(packet)
  return { colour = colour, x = x, y = y, n = GXPacket.Read(packet, GXPacket.UINT16, 0) }
end

function P.ReadRefused(packet)
  if Left(packet) < 1 + 16 * 2 then return nil end
  local reason = U8(packet)
  return { reason = reason, text = GXPacket.Read(packet, GXPacket.WCHAR, 16) }
end

function P.ReadOver(packet)
  if Left(packet) < 6 then return nil end
  local over = { result = U8(packet), cause = U8(packet) }
  local x1, y1, x2, y2 = U8(packet), U8(packet), U8(packet), U8(packet)
  if x1 ~= P.NO_POINT then over.line = { x1, y1, x2, y2 } end
  return over
end
