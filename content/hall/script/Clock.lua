-- The platform's clock: the server time of the login (player record),
-- advanced one second at a time with GXGame.GetNewSystemTime, and how long
-- the user has been in the hall (GXGame.GetTimeValue).
Clock = {}

function Clock.Start(player, now)
  Clock.login = { player.SysTimeYear, player.SysTimeMonth, player.SysTimeDayOfWeek, player.SysTimeDay,
                  player.SysTimeHour, player.SysTimeMinute, player.SysTimeSecond, 0 }
  Clock.time = Clock.login
  Clock.next = now + 1000
end

function Clock.Update(now)
  while Clock.time ~= nil and now >= Clock.next do
    Clock.time = { GXGame.GetNewSystemTime(Clock.time) }
    Clock.next = Clock.next + 1000
  end
end

function Clock.Text()
  local t = Clock.time
  if t == nil then return "" end
  return t[1] .. "-" .. Util.Two(t[2]) .. "-" .. Util.Two(t[4]) .. " " ..
         Util.Two(t[5]) .. ":" .. Util.Two(t[6]) .. ":" .. Util.Two(t[7])
end

-- "在线 HH:MM:SS" since the login.
function Clock.OnlineText()
  if Clock.time == nil then return "" end
  local _, days, hours, minutes, seconds = GXGame.GetTimeValue(Clock.time, Clock.login)
  return "在线 " .. Util.Two(days * 24 + hours) .. ":" .. Util.Two(minutes) .. ":" .. Util.Two(seconds)
end
