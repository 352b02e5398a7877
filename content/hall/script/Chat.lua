-- The chat room: the last lines received and the line being typed.
Chat = { lines = {}, input = "", max = 16 }

-- Words the hall does not send as they are (replaced by asterisks).
local BLOCKED = { "笨蛋", "傻瓜" }

function Chat.Add(nickname, text)
  local lines = Chat.lines
  if #lines >= Chat.max then
    for i = 1, #lines - 1 do lines[i] = lines[i + 1] end
    lines[#lines] = nil
  end
  lines[#lines + 1] = { nickname = nickname, text = text }
end

function Chat.Send(text)
  if text == nil or GXGame.GetStrLen(text) == 0 then return false end
  for i = 1, #BLOCKED do text = GXGame.StringExchange(text, BLOCKED[i]) end
  -- At most 63 characters fit into the packet.
  if GXGame.GetStrLen(text) > 63 then text = GXGame.StringSub(text, 1, 63) end
  return Net.SendChat(text)
end

function Chat.Type(key, value)
  if key == 13 then
    if Chat.Send(Chat.input) then Chat.input = "" end
  elseif key == 8 then
    local n = GXGame.GetStrLen(Chat.input)
    if n > 0 then Chat.input = GXGame.StringSub(Chat.input, 1, n - 1) end
  elseif GXGame.GetStrLen(Chat.input) < 40 then
    -- Typed keys and input-method characters alike: the engine turns the
    -- character code into text of the client's code page ("" for none).
    Chat.input = Chat.input .. Spritekern.CharText(value)
  end
end

function Chat.Draw(now)
  local l = HALL_LAYOUT.chat
  for i = 1, #Chat.lines do
    local line = Chat.lines[i]
    local y = l.y + (i - 1) * l.lineH
    local who = line.nickname .. "："
    Spritekern.DrawText(who, l.x, y, 15, 0xFFFFD060)
    Spritekern.DrawText(line.text, l.x + Spritekern.TextWidth(who, 15), y, 15, 0xFFFFFFFF)
  end
  local caret = ""
  if Util.Floor(now / 500) % 2 == 0 then caret = "_" end
  Spritekern.DrawText(Chat.input .. caret, HALL_LAYOUT.input.x, HALL_LAYOUT.input.y, 16, 0xFFFFFFFF)
end
