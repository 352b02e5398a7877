-- The hall's side of its game: it runs the game's scripts (entries of the
-- game archives, which the client mounts after the hall's), asks the hall
-- server for the game server of the chosen room (1007, answered by 1008)
-- and opens the game's view, GAME_VIEW, with that address; while the view
-- is open the hall hands it the window's callbacks (HallWnd.lua), and its
-- own buttons are hidden. The view calls back when the player returns.
--
-- Unattended runs ([Game] in Hall\hall.ini): AutoEnter enters the game's
-- room that many seconds after the start; AutoPlay lets the view choose
-- the moves, after the listed ones of Moves ("7,7 8,7 …"); MoveDelay
-- (ms) between the turn and the move; ShotAtMove, ShotResult: screenshots
-- of the board; AutoAgain plays that many more games (再来一局, a second
-- after each result); then AutoBack returns to the hall (返回大厅) and
-- QuitAfterGame ends the client, each that many seconds after the result.
GameLink = { loaded = false, entering = nil, enterDue = 0, enterTries = 0, quitAt = 0, backAt = 0, againAt = 0, autoEnterAt = 0 }

function GameLink.Load()
  if not GXGame.DoGXPScript("Game\\Script\\GameInfo.luac") or GAME_INFO == nil then
    Util.Log("no game installed")
    return
  end
  local scripts = GAME_INFO.scripts or {}
  for i = 1, #scripts do
    if not GXGame.DoGXPScript(scripts[i]) then Util.Log("game script " .. scripts[i] .. " did not run") end
  end
  GameLink.loaded = GAME_VIEW ~= nil
  Util.Log("game " .. GAME_INFO.name .. " loaded " .. #scripts .. " scripts")
end

function GameLink.Active()
  return GAME_VIEW ~= nil and GAME_VIEW.open
end

function GameLink.HasGame(room)
  return GameLink.loaded and room ~= nil and room.name == GAME_INFO.name
end

-- The rooms' list holds the game's room: its index, or 0.
function GameLink.GameRoom()
  for i = 1, #Rooms.list do
    if GameLink.HasGame(Rooms.list[i]) then return i end
  end
  return 0
end

-- Moves "x,y x,y …" as { {x, y}, … }.
local function Moves(text)
  local moves, numbers, n, digits = {}, {}, 0, false
  for i = 1, GXGame.GetStrLen(text) + 1 do
    local c = Util.At(text, i)
    local d = -1
    for k = 0, 9 do
      if c == "" .. k then d = k end
    end
    if d >= 0 then
      n = n * 10 + d
      digits = true
    else
      if digits then numbers[#numbers + 1] = n end
      n, digits = 0, false
      if c ~= "," and #numbers == 2 then
        moves[#moves + 1] = { numbers[1], numbers[2] }
        numbers = {}
      end
    end
  end
  return moves
end

function GameLink.Start(now)
  local enter = Util.IniNumber("Game", "AutoEnter", 0)
  if enter > 0 then GameLink.autoEnterAt = now + enter * 1000 end
  GameLink.auto = {
    play = Util.IniNumber("Game", "AutoPlay", 0) == 1,
    moves = Moves(Util.IniText("Game", "Moves", "")),
    delay = Util.IniNumber("Game", "MoveDelay", 500),
    shotAtMove = Util.IniNumber("Game", "ShotAtMove", 0),
    shotResult = Util.IniNumber("Game", "ShotResult", 0) == 1,
  }
  GameLink.quitAfter = Util.IniNumber("Game", "QuitAfterGame", 0)
  GameLink.backAfter = Util.IniNumber("Game", "AutoBack", 0)
  GameLink.againLeft = Util.IniNumber("Game", "AutoAgain", 0)
end

-- "进入": the chosen room's game server, from the hall server.
function GameLink.Enter(room, now)
  if not GameLink.HasGame(room) then return false end
  GameLink.entering = room
  GameLink.enterDue = now
  GameLink.enterTries = 0
  return true
end

local function ShowHall(shown)
  for i = 1, #HALL_BUTTONS do Spritekern.ShowElement(HALL_BUTTONS[i], shown) end
end

-- Every frame: the hall's requests for the address, the unattended
-- entry, the end after a game.
function GameLink.Update(now)
  if GameLink.autoEnterAt > 0 and now >= GameLink.autoEnterAt and #Rooms.list > 0 then
    GameLink.autoEnterAt = 0
    local i = GameLink.GameRoom()
    if i > 0 then
      Rooms.selected = i
      GameLink.Enter(Rooms.list[i], now)
    end
  end
  local room = GameLink.entering
  if room ~= nil and now >= GameLink.enterDue and GameLink.enterTries < 10 then
    Util.Log("enter room " .. room.id)
    GomokuPackets.EnterRoom(room.id)
    GameLink.enterDue = now + 2000
    GameLink.enterTries = GameLink.enterTries + 1
  end
  if GameLink.Active() then GAME_VIEW.Update(now) end
  if GameLink.againAt > 0 and now >= GameLink.againAt then
    GameLink.againAt = 0
    if GameLink.Active() then GAME_VIEW.Again(now) end
  end
  if GameLink.backAt > 0 and now >= GameLink.backAt then
    GameLink.backAt = 0
    if GameLink.Active() then GAME_VIEW.Close() end
  end
  if GameLink.quitAt > 0 and now >= GameLink.quitAt then
    GameLink.quitAt = 0
    Util.Log("quit after the game")
    GXGame.MainMessage(0, 1, 0, 0, "")
  end
end

-- The hall server's answer to "进入": the view opens on that address.
function GameLink.OnAddress(packet, now)
  local address = GomokuPackets.ReadAddress(packet)
  local room = GameLink.entering
  if address == nil or room == nil or address.room ~= room.id then return end
  GameLink.entering = nil
  ShowHall(false)
  Util.Log("game address port " .. address.port)
  GAME_VIEW.Open({
    room = room.id, address = address, auto = GameLink.auto,
    onOver = function(over)
      local now = Spritekern.GetTime()
      if GameLink.againLeft > 0 then
        GameLink.againLeft = GameLink.againLeft - 1
        GameLink.againAt = now + 1000
        return
      end
      if GameLink.quitAfter > 0 then GameLink.quitAt = now + GameLink.quitAfter * 1000 end
      if GameLink.backAfter > 0 then GameLink.backAt = now + GameLink.backAfter * 1000 end
    end,
    onClose = function()
      ShowHall(true)
      Util.Log("back in the hall")
    end,
  })
end
