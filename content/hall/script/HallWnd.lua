-- The demo hall: the window callbacks on l_GameWnd.
--
-- At start it reads the player record, the options, its layout (UI
-- archive) and sound list (sound archive) and starts the music; at the
-- first frame it restarts the heartbeat timer with the period of
-- Hall\hall.ini. Once the hall connection is up it asks for the rooms and
-- the notice; when the rooms arrive (the hall server only answers
-- identified clients) it greets the room in the chat and asks the picture
-- server for the user's head picture. Unanswered requests are repeated
-- every two seconds. A room card then "进入" (or a double click on the
-- card) enters the game of that room: GameLink.lua finds its server and
-- opens the game's view, which then gets the window's callbacks.
HEARTBEAT_TIMER_ID = 0x3FFFFFFE

l_GameWnd = {}

local state = {
  status = "正在连接大厅服务器……",
  notice = nil,
  head = nil,
  roomsDue = nil, roomsTries = 0, roomsDone = false,  -- when to ask (again)
  headDue = nil, headTries = 0,
  greeted = false,
  shotAt = 0, quitAt = 0, lastShot = "",
  frameLog = 0, frames = 0, framesSince = 0,  -- the frame-rate report
}

-- The buttons made by lf_InitWindow. A reload (development mode's F5) runs
-- this file and lf_InitWindow again in the same state: the global keeps
-- the ids so the old buttons are removed first.
HALL_BUTTONS = HALL_BUTTONS or {}

local function Button(b)
  local id = Spritekern.CreateButton(b.value, b.x, b.y, b.w, b.h, b.caption)
  if b.image ~= nil then Spritekern.SetButtonImage(id, b.image) end
  return id
end

function l_GameWnd:lf_InitWindow()
  GXGame.DoGXPScript("Hall\\UI\\Layout.luac")
  GXGame.DoGXPScript("Hall\\Sound\\SoundList.luac")
  self.player = GXGame.LocalPlayer()
  self.options = GXGame.OpationInfo()
  self.width, self.height = Spritekern.GetScreenSize()
  for i = 1, #HALL_BUTTONS do Spritekern.RemoveElement(HALL_BUTTONS[i]) end
  HALL_BUTTONS = {}
  for i = 1, #HALL_LAYOUT.buttons do HALL_BUTTONS[i] = Button(HALL_LAYOUT.buttons[i]) end

  local period = Util.IniNumber("Hall", "Heartbeat", 15000)
  state.heartbeat = period
  local now = Spritekern.GetTime()
  Clock.Start(self.player, now)
  local shot = Util.IniNumber("Demo", "AutoShot", 0)
  if shot > 0 then state.shotAt = now + shot * 1000 end
  local quit = Util.IniNumber("Demo", "AutoQuit", 0)
  if quit > 0 then state.quitAt = now + quit * 1000 end
  -- A demonstration: the room card of this number bobs up and down.
  Rooms.animated = Util.IniNumber("Demo", "AnimateCard", 0)
  state.frameLog = Util.IniNumber("Demo", "FrameLog", 0) * 1000
  state.framesSince = now

  GameLink.Load()
  GameLink.Start(now)

  if self.options.bBkSound then Effects.StartMusic() end
  Effects.Play("welcome")
  Util.Log("version " .. HALL_VERSION .. " client " .. GXGame.GetAppVersion() .. " player " .. self.player.SYLID ..
           " " .. self.player.NickName .. " heartbeat " .. period)
end

-- Requests that wait for the connection or for an answer.
local function Requests(now)
  if state.roomsDue ~= nil and now >= state.roomsDue and not state.roomsDone and state.roomsTries < 10 then
    Net.RequestRooms()
    Net.RequestNotice()
    state.roomsDue = now + 2000
    state.roomsTries = state.roomsTries + 1
  end
  if state.headDue ~= nil and now >= state.headDue and state.head == nil and state.headTries < 10 then
    Net.RequestHead(l_GameWnd.player.Head)
    state.headDue = now + 2000
    state.headTries = state.headTries + 1
  end
end

local function Screenshot(name)
  local file = GXGame.InterctBitMap(name, 0, 0, l_GameWnd.width, l_GameWnd.height)
  if file ~= nil and file ~= "" then
    state.lastShot = file
    state.status = "截图已保存：" .. file
    Util.Log("screenshot " .. file)
  end
end

function l_GameWnd:lf_FrameUpdate()
  local now = Spritekern.GetTime()
  -- The client starts its own 15-second heartbeat timer after lf_InitWindow;
  -- at the first frame the hall restarts it with its own period.
  if state.heartbeat ~= nil then
    GXGame.StartTimer(HEARTBEAT_TIMER_ID, state.heartbeat, HEARTBEAT_TIMER_ID)
    state.heartbeat = nil
    Util.Log("first frame")
  end
  if state.frameLog > 0 then
    state.frames = state.frames + 1
    if now - state.framesSince >= state.frameLog then
      Util.Log("frames " .. state.frames .. " in " .. (now - state.framesSince) .. " ms")
      state.frames = 0
      state.framesSince = now
    end
  end
  Clock.Update(now)
  Effects.Update(now)
  Requests(now)
  GameLink.Update(now)
  if state.shotAt > 0 and now >= state.shotAt then
    state.shotAt = 0
    Screenshot("大厅")
  end
  if state.quitAt > 0 and now >= state.quitAt then
    state.quitAt = 0
    Util.Log("quit")
    GXGame.MainMessage(0, 1, 0, 0, "")
  end
  return true
end

function l_GameWnd:lf_BeginRender()
  local now = Spritekern.GetTime()
  if GameLink.Active() then
    GAME_VIEW.Draw(now)
    return true
  end
  local p = self.player
  Spritekern.DrawImage("Hall\\Image\\hall_bg.png", 0, 0)
  Spritekern.DrawText("欢迎您，" .. p.NickName .. "（" .. p.SYLName .. "）", 200, 10, 18, 0xFFFFFFFF)
  Spritekern.DrawText("等级 " .. p.Level .. "   金币 " .. p.Money .. "   " .. Clock.OnlineText(), 200, 32, 14, 0xFFFFE080)
  Spritekern.DrawText(Clock.Text(), self.width - 330, 10, 14, 0xFFDDE8FF)
  Spritekern.DrawText("大厅 " .. HALL_VERSION .. " · 客户端 " .. GXGame.GetAppVersion(), self.width - 330, 32, 12, 0xFF9FB8E0)
  if state.head ~= nil then
    Spritekern.DrawImage(state.head, 22, 62)
    Spritekern.DrawImage("Hall\\Image\\head_frame.png", 18, 58)
  end
  if state.notice ~= nil then
    local n = state.notice
    Spritekern.DrawText(n.title or "", 110, 70, 16, 0xFFFFD060)
    local items = n.items or {}
    for i = 1, #items do Spritekern.DrawText(items[i], 110 + 20, 70 + 22 * i, 14, 0xFFFFFFFF) end
  end
  Rooms.Draw(now)
  Chat.Draw(now)
  Spritekern.DrawText(state.status, 20, self.height - 30, 14, 0xFFDDE8FF)
  return true
end

function l_GameWnd:lf_EndRender()
  return true
end

-- Enters the game of the chosen room.
local function Enter(i)
  local room = Rooms.list[i]
  if room == nil then
    state.status = "请先选择房间"
  elseif GameLink.Enter(room, Spritekern.GetTime()) then
    state.status = "正在进入房间：" .. room.name
  else
    state.status = "房间“" .. room.name .. "”的游戏尚未安装"
  end
end

function l_GameWnd:lf_GUIEvent(code, element)
  if GameLink.Active() then return GAME_VIEW.Gui(code, element, Spritekern.GetTime()) end
  if code ~= 6 then return false end  -- BUTTON_LUP: a click
  Effects.Play("click")
  if element == "back" then
    Util.Log("return to login")
    GXGame.MainMessage(0, 3, 0, 0, "")  -- CODE_RETURN_TO_LOGIN
  elseif element == "shot" then
    Screenshot("大厅")
  elseif element == "send" then
    if Chat.Send(Chat.input) then Chat.input = "" end
  elseif element == "rooms" then
    Net.RequestRooms()
  elseif element == "music" then
    Effects.ToggleMusic()
  elseif element == "hello" then
    Chat.Send("大家好！")
  elseif element == "play" then
    Chat.Send("有人来一局吗？")
  elseif element == "auto" then
    local on = not GXGame.IsAutoLogin()
    GXGame.SetAutoLogin(on)
    if on then state.status = "下次启动时自动登录" else state.status = "已取消自动登录" end
  elseif element == "reconnect" then
    GXSocket.ReConnectHall()
  elseif element == "enter" then
    Enter(Rooms.selected)
  else
    return false
  end
  return true
end

function l_GameWnd:lf_MouseEvent(code, x, y)
  if GameLink.Active() then return GAME_VIEW.Mouse(code, x, y) end
  if code == 6 and Rooms.HitTest(x, y) > 0 then  -- LMOUSE_DBCLICK on a card
    Enter(Rooms.HitTest(x, y))
    return true
  end
  if code == 8 then  -- MOUSE_MOVED
    Rooms.hovered = Rooms.HitTest(x, y)
    return true
  end
  if code ~= 0 then return false end  -- LMOUSE_PRESSED_DOWN
  if x >= 18 and x < 90 and y >= 58 and y < 130 then
    -- The head picture: the next of eight heads, kept in the player record
    -- and fetched from the picture server.
    local head = self.player.Head % 8 + 1
    GXGame.UpdatePlayer("Head", "" .. head)
    self.player = GXGame.LocalPlayer()
    state.head = nil
    state.headDue = Spritekern.GetTime()
    state.headTries = 0
    return true
  end
  local i = Rooms.HitTest(x, y)
  if i == 0 then return false end
  Rooms.selected = i
  local cx, cy = Rooms.Centre(i)
  Effects.Firework(cx, cy, "#FFFFD040", Spritekern.GetTime(), 1)
  Effects.Play("click")
  state.status = "已选择房间：" .. Rooms.list[i].name
  return true
end

function l_GameWnd:lf_KeyEvent(key, value, pressed)
  if pressed ~= 1 or GameLink.Active() then return false end
  Chat.Type(key, value)
  return true
end

local STATES = { "已连接", "连接失败", "连接已断开" }

function l_GameWnd:lf_SystemMessage(payload, code, kind, connState, text)
  if code ~= Net.CODE_CONNECTION then return false end
  Util.Log("connection " .. kind .. " " .. connState)
  if kind == GXSocket.SOCKET_GAME and GameLink.Active() then
    return GAME_VIEW.Connection(connState, Spritekern.GetTime())
  end
  local name = "大厅服务器"
  if kind == GXSocket.SOCKET_GAME then name = "游戏服务器" end
  state.status = name .. (STATES[connState] or ("状态 " .. connState))
  if kind == GXSocket.SOCKET_HALL and connState == Net.CONNECTED then
    -- Asked shortly after the connection (the server wants the identify
    -- request first) and again until answered.
    state.roomsDue = Spritekern.GetTime() + 300
    state.roomsDone = false
    state.roomsTries = 0
  end
  return true
end

function l_GameWnd:lf_PacketMessage(type, packet)
  local now = Spritekern.GetTime()
  if type == Net.ROOM_LIST then
    Rooms.Set(Net.ReadRooms(packet))
    state.roomsDone = true
    Util.Log("rooms " .. #Rooms.list)
    state.status = "大厅服务器已连接，共 " .. #Rooms.list .. " 个房间"
    if not state.greeted then
      state.greeted = true
      Chat.Send(Util.IniText("Hall", "Greeting", "大家好！"))
      state.headDue = now
    end
  elseif type == Net.CHAT_BROADCAST then
    local nickname, text = Net.ReadChat(packet)
    if nickname == nil or text == nil then
      Util.Log("chat line too short, dropped")
    else
      Chat.Add(nickname, text)
      Effects.Play("chat")
      Util.Log("chat " .. nickname .. ": " .. text)
    end
  elseif type == Net.NOTICE then
    local notice = Net.ReadNotice(packet)
    if notice == nil then
      Util.Log("notice damaged, dropped")
    else
      state.notice = notice
      Util.Log("notice " .. (notice.title or ""))
    end
  elseif type == Net.GAME_ADDRESS then
    GameLink.OnAddress(packet, now)
  elseif GameLink.loaded and GomokuPackets.IsGamePacket(type) then
    if GameLink.Active() then return GAME_VIEW.Packet(type, packet, now) end
  elseif type == Net.HEAD then
    state.head = Net.SaveHead(packet)
    if state.head ~= nil then Util.Log("head " .. state.head) end
  else
    return false
  end
  return true
end
