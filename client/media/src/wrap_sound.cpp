// SHMusic: the script side of sound.h. Ids are integers; 0, a missing or a
// non-numeric id does nothing.
#include "common/text.h"
#include "media/script_tables.h"
#include "media/sound.h"
#include "script/script_args.h"
#include "script_table.h"

namespace {

// The manager and the id of a call taking (id), or null.
SoundManager* ManagerForId(lua_State* L, std::int32_t& id) {
  ScriptArgs args(L, 1);
  // Written before the manager is looked up, so the caller can read id even when null comes back.
  // Negative ids pass, unlike in the particle functions.
  id = static_cast<std::int32_t>(args.Integer(1));
  return id != 0 ? SoundManager::Current() : nullptr;
}

int l_Create(lua_State* L) {
  ScriptArgs args(L, 1);
  std::optional<std::string> path = args.OptionalText(1);
  SoundManager* sounds = SoundManager::Current();
  // Failure returns no value at all, which a script's assignment sees as nil; AddPS of SHParticle
  // gives -1 instead.
  if (!path || !sounds) return 0;
  std::optional<std::int32_t> id = sounds->Create(ToWide(*path));
  if (!id) return 0;
  lua_pushinteger(L, *id);
  return 1;
}

int l_Play(lua_State* L) {
  // Has no value until ManagerForId sets it, so that call must come before any use.
  std::int32_t id;
  if (SoundManager* sounds = ManagerForId(L, id)) sounds->Play(id);
  return 0;
}

int l_LoopPlay(lua_State* L) {
  std::int32_t id;
  if (SoundManager* sounds = ManagerForId(L, id)) sounds->LoopPlay(id);
  return 0;
}

int l_Stop(lua_State* L) {
  std::int32_t id;
  if (SoundManager* sounds = ManagerForId(L, id)) sounds->Stop(id);
  return 0;
}

int l_IsPlaying(lua_State* L) {
  std::int32_t id;
  SoundManager* sounds = ManagerForId(L, id);
  // Tests the id, not the pointer, because null has two causes: id 0 gives the script no result,
  // while a real id without a manager gives false.
  if (id == 0) return 0;
  lua_pushboolean(L, sounds && sounds->IsPlaying(id));
  return 1;
}

// PlayGroudMusic and PlayAll.
int l_PlayLooping(lua_State* L) {
  // Takes a flag instead of an id, so it asks for the manager directly.
  ScriptArgs args(L, 1);
  if (SoundManager* sounds = SoundManager::Current()) sounds->PlayLooping(args.Bool(1));
  return 0;
}

int l_Remove(lua_State* L) {
  std::int32_t id;
  if (SoundManager* sounds = ManagerForId(L, id)) sounds->Remove(id);
  return 0;
}

int l_Clear(lua_State*) {
  if (SoundManager* sounds = SoundManager::Current()) sounds->Clear();
  return 0;
}

// Scripts call these functions by the exact strings here, "PlayGroudMusic" included, so correcting
// a spelling would break them. The null pair marks the end and must stay last.
const luaL_Reg kMusicFunctions[] = {
    {"Create", l_Create},       {"Play", l_Play},           {"LoopPlay", l_LoopPlay},
    {"Stop", l_Stop},           {"IsPlaying", l_IsPlaying}, {"PlayGroudMusic", l_PlayLooping},
    {"PlayAll", l_PlayLooping}, {"Remove", l_Remove},       {"Clear", l_Clear},
    {nullptr, nullptr},
};

}  // namespace

void RegisterSHMusic(lua_State* L) { media_detail::RegisterTable(L, "SHMusic", kMusicFunctions); }
