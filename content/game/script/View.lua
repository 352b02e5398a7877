-- The demo game's view: the 五子棋 board the hall switches to once it has
-- the game server's address, and back from when the player leaves.
--
-- The hall opens it with GAME_VIEW.Open(options) and, while it is open,
-- hands it the window's callbacks: Update (every frame), Draw (in
-- lf_BeginRender), Mouse, Gui, Connection (CODE_CONNECTION of the game
-- connection) and Packet (the game's packets). The view connects the game
-- connection, joins a table (2001, repeated until seated: the server
-- ignores it until the client has identified), shows the stones the server
-- announces, sends the player's clicks as moves and shows the server's
-- refusals and the result. Leaving (返回大厅) sends 2008, closes the game
-- connection and calls options.onClose.
--
-- options: room (id), address ({ port =, host = }), auto ({ moves = { {x, y}, … },
-- play = boolean, delay = ms, shotAtMove = n, shotResult = boolean }),
-- onOver(over), onClose().
GAME_VIEW = { open = false }
local V = GAME_VIEW
local R, P, B = GomokuRules, GomokuPackets, GAME_BOARD

-- The buttons of the open view; a reload (development mode's F5) runs this
-- file again, and the old buttons go first.
GAME_BUTTONS = GAME_BUTTONS or {}

local RESULTS = { "黑方胜", "白方胜", "和棋" }
local CAUSES = { "五子连珠", "棋盘已满", "对手已离开" }
local COLOURS = { "黑方", "白方" }

local s = {}  -- the state of the open view

local function Log(text)
  Spritekern.Log("game: " .. text, 2)
end

local function Floor(x)
  return x - x % 1
end

local function Clock(ms)
  local seconds = Floor(ms / 1000)
  local minutes = Floor(seconds / 60)
  seconds = seconds - minutes * 60
  if seconds < 10 then return minutes .. ":0" .. seconds end
  return minutes .. ":" .. seconds
end

-- The centre of point (x, y) in the window.
local function Centre(x, y)
  return B.x + B.margin + x * B.spacing, B.y + B.margin + y * B.spacing
end

-- The point under (px, py), or nil.
local function PointAt(px, py)
  local x = Floor((px - B.x - B.margin + B.spacing / 2) / B.spacing)
  local y = Floor((py - B.y - B.margin + B.spacing / 2) / B.spacing)
  if not R.OnBoard(x, y) then return nil end
  return x, y
end

local function PlaySound(name)
  if GAME_SOUNDS == nil or GAME_SOUNDS[name] == nil then return end
  local id = SHMusic.Create(GXGame.GetAppPath() .. GAME_SOUNDS[name])
  if id ~= nil then SHMusic.Play(id) end
end

local function Screenshot(name)
  local width, height = Spritekern.GetScreenSize()
  local file = GXGame.InterctBitMap(name, 0, 0, width, height)
  if file ~= nil and file ~= "" then Log("screenshot " .. file) end
end

local function RemoveButtons()
  for i = 1, #GAME_BUTTONS do Spritekern.RemoveElement(GAME_BUTTONS[i]) end
  GAME_BUTTONS = {}
end

local function MakeButtons()
  RemoveButtons()
  for i = 1, #B.buttons do
    local b = B.buttons[i]
    local id = Spritekern.CreateButton(b.value, b.x, b.y, b.w, b.h, b.caption)
    Spritekern.SetButtonImage(id, B.images.button)
    GAME_BUTTONS[i] = id
    if b.value == "game_again" then s.againButton = id end
  end
  Spritekern.ShowElement(s.againButton, false)
end

-- Fires a burst of sparks on each stone of the winning five.
local function Burst(line)
  local x, y = line[1], line[2]
  local dx, dy = 0, 0
  if line[3] > x then dx = 1 elseif line[3] < x then dx = -1 end
  if line[4] > y then dy = 1 elseif line[4] < y then dy = -1 end
  for i = 0, 4 do
    local cx, cy = Centre(x + i * dx, y + i * dy)
    local id = SHParticle.AddPS(B.burst.file, B.burst.texture, B.burst.rect, 16, 16)
    if id ~= nil and id > 0 then SHParticle.FireAt(id, cx, cy) end
  end
end

local function Join(now)
  P.Join(s.room)
  s.joinDue = now + 1000
end

function V.Open(options)
  s = {
    room = options.room, auto = options.auto or {}, onOver = options.onOver, onClose = options.onClose,
    phase = "connecting", status = "正在连接游戏服务器……",
    board = R.NewBoard(), used = { 0, 0 }, nextAuto = 1,
  }
  V.open = true
  MakeButtons()
  Log("open room " .. s.room .. " port " .. options.address.port)
  if not GXGame.ConnectServer(4, GXSocket.SOCKET_GAME, options.address.port, options.address.host) then
    s.status = "无法连接游戏服务器"
  end
end

function V.Close()
  if not V.open then return end
  Log("leave")
  P.Leave()
  GXSocket.CloseSocket(GXSocket.SOCKET_GAME)
  RemoveButtons()
  V.open = false
  if s.onClose ~= nil then s.onClose() end
end

function V.Again(now)
  Log("again")
  s.phase = "joining"
  s.status = "正在等待下一局……"
  s.over = nil
  Spritekern.ShowElement(s.againButton, false)
  Join(now)
end

-- The automatic player's next move: the next listed one, else (when it
-- plays by itself) the one it chooses.
local function AutoMove()
  local moves = s.auto.moves or {}
  if s.nextAuto <= #moves then
    local m = moves[s.nextAuto]
    s.nextAuto = s.nextAuto + 1
    return m[1], m[2]
  end
  if s.auto.play then return R.Choose(s.board, s.colour) end
  return nil
end

function V.Update(now)
  if not V.open then return end
  if s.phase == "joining" and now >= s.joinDue then Join(now) end
  if s.phase == "playing" and s.turn == s.colour and not s.pending and now >= s.turnStart + (s.auto.delay or 500) then
    local x, y = AutoMove()
    if x ~= nil then
      Log("send " .. x .. " " .. y)
      s.pending = P.Move(x, y)
    end
  end
  if s.shotAt ~= nil and now >= s.shotAt then
    s.shotAt = nil
    Screenshot("五子棋对局")
  end
  if s.over ~= nil and s.auto.shotResult and not s.over.shot and now >= s.over.at + 600 then
    s.over.shot = true
    Screenshot("五子棋结果")
  end
  if s.refusal ~= nil and now >= s.refusal.endsAt then s.refusal = nil end
end

local function Name(colour)
  if s.names == nil then return "" end
  return s.names[colour] or ""
end

local function DrawPanel(now)
  local x, y = B.panel.x, B.panel.y
  local text = 0xFFF5E6C8
  if s.table ~= nil then Spritekern.DrawText("房间 " .. s.room .. " · 第 " .. s.table .. " 桌", x, y, 16, text) end
  for colour = 1, 2 do
    local row = y + 40 + (colour - 1) * 44
    Spritekern.DrawImage(B.images[colour == 1 and "black" or "white"], x, row)
    local line = COLOURS[colour] .. "：" .. Name(colour)
    if colour == s.colour then line = line .. "（你）" end
    Spritekern.DrawText(line, x + 44, row + 2, 16, text)
    local used = s.used[colour]
    if s.phase == "playing" and s.turn == colour then used = used + now - s.turnStart end
    Spritekern.DrawText("用时 " .. Clock(used), x + 44, row + 22, 12, 0xFFD8C8A8)
  end
  local row = y + 150
  if s.phase == "playing" then
    local who = "轮到" .. COLOURS[s.turn]
    if s.turn == s.colour then who = "轮到你了（" .. COLOURS[s.turn] .. "）" end
    Spritekern.DrawText(who, x, row, 20, 0xFFFFE080)
    Spritekern.DrawText("本步用时 " .. Clock(now - s.turnStart) .. "   第 " .. (s.board.moves + 1) .. " 手", x, row + 30,
                        14, text)
  elseif s.over == nil then
    Spritekern.DrawText(s.status, x, row, 16, text)
  end
  if s.refusal ~= nil then
    Spritekern.DrawText("落子无效：" .. s.refusal.text, x, row + 64, 16, 0xFFFF7060)
  end
  if s.over ~= nil then
    local o = s.over
    Spritekern.FillRect(x - 6, y + 240, 330, 170, 0xC0201008)
    Spritekern.DrawRect(x - 6, y + 240, 330, 170, 0xFFFFC040)
    local title = RESULTS[o.result] or "对局结束"
    Spritekern.DrawText(title, x + 16, y + 256, 40, 0xFFFFD040)
    Spritekern.DrawText(CAUSES[o.cause] or "", x + 16, y + 312, 18, text)
    local mine = "平局"
    if o.result == s.colour then mine = "你赢了！" elseif o.result ~= P.DRAW then mine = "你输了" end
    Spritekern.DrawText(mine .. "   共 " .. s.board.moves .. " 手", x + 16, y + 344, 18, text)
  end
end

function V.Draw(now)
  if not V.open then return end
  Spritekern.DrawImage(B.images.background, 0, 0)
  Spritekern.DrawImage(B.images.board, B.x, B.y)
  for y = 0, R.SIZE - 1 do
    for x = 0, R.SIZE - 1 do
      local c = R.At(s.board, x, y)
      if c > 0 then
        local cx, cy = Centre(x, y)
        Spritekern.DrawImage(B.images[c == 1 and "black" or "white"], cx - 17, cy - 17)
      end
    end
  end
  if s.last ~= nil then
    local cx, cy = Centre(s.last[1], s.last[2])
    Spritekern.DrawImage(B.images.last, cx - 6, cy - 6)
  end
  if s.over ~= nil and s.over.line ~= nil then
    local l = s.over.line
    local dx, dy = 0, 0
    if l[3] > l[1] then dx = 1 elseif l[3] < l[1] then dx = -1 end
    if l[4] > l[2] then dy = 1 elseif l[4] < l[2] then dy = -1 end
    for i = 0, 4 do
      local cx, cy = Centre(l[1] + i * dx, l[2] + i * dy)
      Spritekern.DrawImage(B.images.five, cx - 20, cy - 20)
    end
  end
  DrawPanel(now)
end

function V.Mouse(code, px, py)
  if not V.open then return false end
  -- LMOUSE_PRESSED_DOWN places a stone; the second press of a double
  -- click comes as LMOUSE_DBCLICK instead, so quick clicks count as well.
  if code ~= 0 and code ~= 6 then return true end
  local x, y = PointAt(px, py)
  if x == nil or s.phase ~= "playing" then return true end
  -- The server judges every move: one out of turn or on a stone comes
  -- back refused, with its reason.
  Log("send " .. x .. " " .. y)
  P.Move(x, y)
  return true
end

function V.Gui(code, element, now)
  if not V.open or code ~= 6 then return false end  -- BUTTON_LUP: a click
  if element == "game_again" then
    V.Again(now)
  elseif element == "game_back" then
    V.Close()
  else
    return false
  end
  return true
end

local CONNECTION = { "已连接游戏服务器，正在入座……", "无法连接游戏服务器", "与游戏服务器的连接已断开" }

function V.Connection(connState, now)
  if not V.open then return false end
  Log("connection " .. connState)
  s.status = CONNECTION[connState] or s.status
  if connState == 1 then
    s.phase = "joining"
    s.joinDue = now + 300
  elseif s.phase ~= "over" then
    s.phase = "lost"
  end
  return true
end

local function Moved(m, now)
  R.Put(s.board, m.colour, m.x, m.y)
  s.last = { m.x, m.y }
  s.used[m.colour] = s.used[m.colour] + now - s.turnStart
  s.turn = R.Other(m.colour)
  s.turnStart = now
  s.pending = false
  PlaySound("stone")
  Log("move n=" .. m.n .. " colour=" .. m.colour .. " x=" .. m.x .. " y=" .. m.y)
  -- The picture is taken from a frame that shows the stone: a little later.
  if s.auto.shotAtMove ~= nil and m.n == s.auto.shotAtMove then s.shotAt = now + 200 end
end

local function Over(o, now)
  s.over = o
  o.at = now
  s.phase = "over"
  local line = ""
  if o.line ~= nil then
    line = " line=" .. o.line[1] .. "," .. o.line[2] .. "-" .. o.line[3] .. "," .. o.line[4]
    Burst(o.line)
  end
  if o.result ~= P.DRAW then PlaySound("win") end
  Log("over result=" .. o.result .. " " .. (RESULTS[o.result] or "?") .. " cause=" .. o.cause .. line ..
      " moves=" .. s.board.moves)
  Log("board " .. R.Text(s.board))
  Spritekern.ShowElement(s.againButton, true)
  if s.onOver ~= nil then s.onOver(o) end
end

function V.Packet(type, packet, now)
  if not V.open then return false end
  if type == P.SEATED then
    local seated = P.ReadSeated(packet)
    if seated == nil or s.phase ~= "joining" then return true end
    s.table = seated.table
    s.phase = "waiting"
    s.status = "已入座，等待对手……"
    Log("seated table " .. seated.table)
  elseif type == P.START then
    local start = P.ReadStart(packet)
    if start == nil then return true end
    s.colour = start.colour
    s.names = { start.black, start.white }
    s.board = R.NewBoard()
    s.last, s.over, s.refusal, s.pending = nil, nil, nil, false
    s.used = { 0, 0 }
    s.turn = R.BLACK
    s.turnStart = now
    s.phase = "playing"
    Spritekern.ShowElement(s.againButton, false)
    Log("start colour " .. start.colour .. " black " .. start.black .. " white " .. start.white)
  elseif type == P.MOVED then
    local m = P.ReadMoved(packet)
    -- Only a stone of a colour on a point of the board: the packet is the
    -- server's word, and a damaged one must not stop the view.
    if m ~= nil and s.phase == "playing" and (m.colour == R.BLACK or m.colour == R.WHITE) and R.OnBoard(m.x, m.y) then
      Moved(m, now)
    end
  elseif type == P.REFUSED then
    local r = P.ReadRefused(packet)
    if r == nil then return true end
    s.refusal = { text = r.text, endsAt = now + 3000 }
    s.pending = false
    Log("refused " .. r.reason .. " " .. r.text)
  elseif type == P.OVER then
    local o = P.ReadOver(packet)
    if o ~= nil and s.phase ~= "over" then Over(o, now) end
  else
    return false
  end
  return true
end
