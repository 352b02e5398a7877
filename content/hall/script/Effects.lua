-- Background music and sound effects (SHMusic) and fireworks (SHParticle).
-- The sound files are named by the sound archive's list (SOUND_LIST); the
-- media player reads them from the installation folder.
-- A reload (development mode's F5) runs this file again: the music already
-- playing is kept, not started a second time.
local playing = Effects ~= nil and Effects.music or nil
Effects = { music = playing, fireworks = {} }

local function SoundPath(name)
  if SOUND_LIST == nil or SOUND_LIST[name] == nil then return nil end
  return GXGame.GetAppPath() .. SOUND_LIST[name]
end

function Effects.StartMusic()
  local path = SoundPath("music")
  if path == nil then return end
  if Effects.music == nil then Effects.music = SHMusic.Create(path) end
  if Effects.music ~= nil then SHMusic.LoopPlay(Effects.music) end
end

-- Switches the music and keeps the choice in the options (info.db); the
-- looping sound may only play while bBkSound is on.
function Effects.ToggleMusic()
  local options = GXGame.OpationInfo()
  local playing = Effects.music ~= nil and SHMusic.IsPlaying(Effects.music)
  options.bBkSound = not playing
  GXGame.SaveOpation(options)
  if playing then SHMusic.Stop(Effects.music) else Effects.StartMusic() end
end

-- A one-shot effect: opened, played, and dropped by the client at its end.
function Effects.Play(name)
  local path = SoundPath(name)
  if path == nil then return end
  local id = SHMusic.Create(path)
  if id ~= nil then SHMusic.Play(id) end
end

-- A burst of sparks at (x, y) for `seconds`; the system is dropped by the
-- client once it has stopped and its last particle has died.
function Effects.Firework(x, y, colour, now, seconds)
  local id = SHParticle.AddPS("Hall\\Prop\\firework.psi", "Hall\\Prop\\particles.png", "32,0,32,32", 16, 16)
  if id == nil or id < 0 then return end
  SHParticle.FireAt(id, x, y)
  if colour ~= nil then SHParticle.SetStartColor(id, colour) end
  Effects.fireworks[#Effects.fireworks + 1] = { id = id, stopAt = now + seconds * 1000 }
end

function Effects.Update(now)
  local kept = {}
  for i = 1, #Effects.fireworks do
    local f = Effects.fireworks[i]
    if now >= f.stopAt then SHParticle.Stop(f.id) else kept[#kept + 1] = f end
  end
  Effects.fireworks = kept
end
