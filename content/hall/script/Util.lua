-- Helpers for the hall. The hall state has no standard Lua library: only
-- the client's tables (GXGame, GXSocket, GXPacket, GXXml, GXGeometry,
-- SHMusic, SHParticle) and the engine's Spritekern, so the few helpers the
-- hall needs are written here with the language alone.
Util = {}

-- Unit i of a text. GXGame.StringSub removes nothing at the front when the
-- start is not below the length, so the text gets one more unit first.
function Util.At(text, i)
  return GXGame.StringSub(text .. " ", i, i)
end

function Util.Floor(x)
  return x - x % 1
end

function Util.Two(n)
  if n < 10 then return "0" .. n end
  return "" .. n
end

-- An ini value of the hall's own settings file, as a number.
function Util.IniNumber(section, key, default)
  local text = GXGame.ReadIniFile(section, key, GXGame.GetAppPath() .. "Hall\\hall.ini")
  if text == nil or text == "" then return default end
  local n = 0
  for i = 1, GXGame.GetStrLen(text) do
    local c = Util.At(text, i)
    local d = -1
    for k = 0, 9 do
      if c == "" .. k then d = k end
    end
    if d < 0 then return default end
    n = n * 10 + d
  end
  return n
end

function Util.IniText(section, key, default)
  local text = GXGame.ReadIniFile(section, key, GXGame.GetAppPath() .. "Hall\\hall.ini")
  if text == nil or text == "" then return default end
  return text
end

-- One line in the engine log (log.txt), where tests and developers read
-- what the hall did.
function Util.Log(text)
  Spritekern.Log("hall: " .. text, 2)
end
