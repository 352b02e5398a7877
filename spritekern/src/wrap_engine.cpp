// The engine's script table `Spritekern` (spritekern/README.md lists it).
// Every function reads its arguments counting back from the last one and
// does nothing (no result) once the engine is gone.
#include <cstring>

#include "char_text.h"
#include "engine_impl.h"
#include "platform/codepage.h"
#include "script/script_args.h"
#include "spritekern/log_manager.h"
#include "spritekern/script_file.h"

namespace spritekern {

namespace {

// The registry name of the metatable that the links of one Lua state share.
constexpr const char* kLinkMeta = "spritekern.link";

// The link is the first upvalue of each closure made in RegisterScriptFunctions. The link can
// outlive the engine, so a null `engine` in it is a normal state that callers must test.
Engine* EngineOf(lua_State* L) {
  auto* link = static_cast<ScriptLink*>(lua_touserdata(L, lua_upvalueindex(1)));
  return link ? link->engine : nullptr;
}

// Runs when Lua collects the link. A living engine has to drop its pointer first, as Lua frees the
// memory afterwards; with `engine` already null there is nobody to tell.
int LinkGc(lua_State* L) {
  auto* link = static_cast<ScriptLink*>(lua_touserdata(L, 1));
  if (link && link->engine) link->engine->ForgetLink(link);
  if (link) link->engine = nullptr;
  return 0;
}

std::u16string Wide(const ScriptArgs& args, int n) { return platform::AnsiToWideLossy(args.TextView(n)); }

// A colour argument: a number 0xAARRGGBB or a colour text.
std::uint32_t Colour(const ScriptArgs& args, int n, std::uint32_t fallback) {
  // Both signs give the same bits: 4278190080 and -16777216 are both 0xFF000000. Negative values
  // go through a signed integer because converting a negative double straight to an unsigned type
  // is undefined.
  if (args.Type(n) == LUA_TNUMBER) {
    double v = args.Number(n);
    return v < 0 ? std::uint32_t(std::int32_t(v)) : std::uint32_t(std::uint64_t(v));
  }
  CGXColor c;
  // Whatever is neither a number nor a readable colour text ends in the fallback.
  if (args.IsString(n) && CGXScriptFile::GetColor(args.TextView(n), c)) return c.GetHWColor();
  return fallback;
}

float F(const ScriptArgs& args, int n) { return float(args.Number(n)); }

// Scripts give a width and a height, CGXRect takes the right and bottom edges: 10, 20, 30, 40
// becomes 10, 20, 40, 60.
CGXRect RectArgs(const ScriptArgs& args, int first) {
  float x = F(args, first), y = F(args, first + 1);
  return CGXRect(x, y, x + F(args, first + 2), y + F(args, first + 3));
}

// Declares `engine` in the calling function and returns from it with no results when there is
// none. It expands to two statements, so it cannot be the body of an unbraced `if`.
#define ENGINE_OR_NOTHING(L)    \
  Engine* engine = EngineOf(L); \
  if (!engine) return 0

int l_CreateSprite(lua_State* L) {  // (file, rect text) -> id
  ScriptArgs args(L, 2);
  ENGINE_OR_NOTHING(L);
  CGXRect r;
  CGXScriptFile::GetRect(args.TextView(2), r);
  ISprite* sprite = engine->CreateSprite(Wide(args, 1), r.left, r.top, r.GetWidth(), r.GetHeight());
  // The script gets an id, not a pointer; the other sprite functions look it up again on each call
  // and do nothing when the lookup gives null.
  lua_pushinteger(L, engine->AddScriptSprite(sprite));
  return 1;
}

int l_SetSpriteColor(lua_State* L) {  // (id, colour)
  ScriptArgs args(L, 2);
  ENGINE_OR_NOTHING(L);
  if (ISprite* s = engine->ScriptSprite(args.Int(1))) s->SetColor(Colour(args, 2, 0xFFFFFFFF), -1);
  return 0;
}

int l_SetSpriteAnchor(lua_State* L) {  // (id, x, y)
  ScriptArgs args(L, 3);
  ENGINE_OR_NOTHING(L);
  if (ISprite* s = engine->ScriptSprite(args.Int(1))) s->SetAnchor(F(args, 2), F(args, 3));
  return 0;
}

int l_DrawSprite(lua_State* L) {  // (id, x, y, rotation, scale)
  ScriptArgs args(L, 5);
  ENGINE_OR_NOTHING(L);
  if (ISprite* s = engine->ScriptSprite(args.Int(1))) {
    // Without a number here the sprite is drawn at scale 1; a given 0 is passed on as 0.
    float scale = args.Type(5) == LUA_TNUMBER ? F(args, 5) : 1.0f;
    engine->DrawSprite(s, F(args, 2), F(args, 3), F(args, 4), scale, 0.0f);
  }
  return 0;
}

int l_DrawImage(lua_State* L) {  // (file, x, y)
  ScriptArgs args(L, 3);
  ENGINE_OR_NOTHING(L);
  if (!args.IsString(1)) return 0;
  engine->DrawSprite(engine->ImageSprite(Wide(args, 1)), F(args, 2), F(args, 3), 0.0f, 1.0f, 0.0f);
  return 0;
}

int l_DrawText(lua_State* L) {  // (text, x, y, size, colour)
  ScriptArgs args(L, 5);
  ENGINE_OR_NOTHING(L);
  // Zero and negative sizes become 14. l_TextWidth uses the same default, so a measured width
  // belongs to the text as drawn; change both together.
  int size = args.Int(4) > 0 ? args.Int(4) : 14;
  engine->DrawText(Wide(args, 1), F(args, 2), F(args, 3), size, Colour(args, 5, 0xFFFFFFFF));
  return 0;
}

int l_TextWidth(lua_State* L) {  // (text, size) -> pixels
  ScriptArgs args(L, 2);
  ENGINE_OR_NOTHING(L);
  lua_pushinteger(L, engine->TextWidth(Wide(args, 1), args.Int(2) > 0 ? args.Int(2) : 14));
  return 1;
}

int l_FillRect(lua_State* L) {  // (x, y, w, h, colour)
  ScriptArgs args(L, 5);
  ENGINE_OR_NOTHING(L);
  engine->FillRect(RectArgs(args, 1), Colour(args, 5, 0xFFFFFFFF));
  return 0;
}

int l_DrawRect(lua_State* L) {  // (x, y, w, h, colour)
  ScriptArgs args(L, 5);
  ENGINE_OR_NOTHING(L);
  engine->DrawRect(RectArgs(args, 1), Colour(args, 5, 0xFFFFFFFF));
  return 0;
}

int l_CreateButton(lua_State* L) {  // (value, x, y, w, h, caption) -> id
  ScriptArgs args(L, 6);
  ENGINE_OR_NOTHING(L);
  // One value is pushed in either case, nil standing in for a missing one, so CreateButton meets
  // the same stack layout each time.
  if (args.Present(1))
    lua_pushvalue(L, args.Index(1));
  else
    lua_pushnil(L);
  Button* b = engine->Gui().CreateButton(L, RectArgs(args, 2), Wide(args, 6));
  lua_pushinteger(L, b->Id());
  return 1;
}

int l_SetButtonImage(lua_State* L) {  // (id, file)
  ScriptArgs args(L, 2);
  ENGINE_OR_NOTHING(L);
  if (Button* b = engine->Gui().Find(args.Int(1))) {
    // Anything but a text takes the image away. A file that cannot be loaded still gives a
    // texture, one without an image, so `strip` is null only when no name was given.
    b->strip = args.IsString(2) ? engine->Textures().Get(Wide(args, 2)) : nullptr;
  }
  return 0;
}

int l_SetElementText(lua_State* L) {  // (id, caption)
  ScriptArgs args(L, 2);
  ENGINE_OR_NOTHING(L);
  if (Button* b = engine->Gui().Find(args.Int(1))) b->caption = Wide(args, 2);
  return 0;
}

int l_MoveElement(lua_State* L) {  // (id, x, y, w, h)
  ScriptArgs args(L, 5);
  ENGINE_OR_NOTHING(L);
  // The whole rectangle is replaced, so a script that only moves the element must pass its width
  // and height again.
  if (Button* b = engine->Gui().Find(args.Int(1))) b->rect = RectArgs(args, 2);
  return 0;
}

int l_ShowElement(lua_State* L) {  // (id, shown)
  ScriptArgs args(L, 2);
  ENGINE_OR_NOTHING(L);
  if (Button* b = engine->Gui().Find(args.Int(1))) b->visible = args.Bool(2);
  return 0;
}

int l_EnableElement(lua_State* L) {  // (id, enabled)
  ScriptArgs args(L, 2);
  ENGINE_OR_NOTHING(L);
  if (Button* b = engine->Gui().Find(args.Int(1))) b->enabled = args.Bool(2);
  return 0;
}

int l_RemoveElement(lua_State* L) {  // (id) -> true when it existed
  ScriptArgs args(L, 1);
  ENGINE_OR_NOTHING(L);
  // False tells the script that the id named no element.
  lua_pushboolean(L, engine->Gui().Remove(args.Int(1)));
  return 1;
}

int l_GetTime(lua_State* L) {  // () -> milliseconds, last frame step in ms
  ENGINE_OR_NOTHING(L);
  lua_pushnumber(L, engine->Time());
  lua_pushnumber(L, engine->FrameDelta());
  // Lua hands over the top two values in the order pushed, so the time comes first.
  return 2;
}

int l_GetScreenSize(lua_State* L) {  // () -> width, height
  ENGINE_OR_NOTHING(L);
  lua_pushinteger(L, engine->Width());
  lua_pushinteger(L, engine->Height());
  return 2;
}

int l_Log(lua_State* L) {  // (text, level)
  ScriptArgs args(L, 2);
  ENGINE_OR_NOTHING(L);
  // Levels outside 1 to 3 become LML_NORMAL before the cast to the enum.
  int level = args.Int(2) >= 1 && args.Int(2) <= 3 ? args.Int(2) : LML_NORMAL;
  CGXLogManager::GetSingletonPtr()->LogScriptMessage(Wide(args, 1), LogMessageLevel(level));
  return 0;
}

// Works without the engine too: it only converts.
int l_CharText(lua_State* L) {  // (code) -> ANSI text, "" when it has none
  ScriptArgs args(L, 1);
  const std::string text = CharText(args.Integer(1));
  // Pushed with its length, so a zero byte in the text would not cut it short.
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// Script names and their functions; RegisterScriptFunctions walks this table, so a new function
// needs only an entry here to be reachable.
const luaL_Reg kFunctions[] = {
    {"CreateSprite", l_CreateSprite},
    {"SetSpriteColor", l_SetSpriteColor},
    {"SetSpriteAnchor", l_SetSpriteAnchor},
    {"DrawSprite", l_DrawSprite},
    {"DrawImage", l_DrawImage},
    {"DrawText", l_DrawText},
    {"TextWidth", l_TextWidth},
    {"FillRect", l_FillRect},
    {"DrawRect", l_DrawRect},
    {"CreateButton", l_CreateButton},
    {"SetButtonImage", l_SetButtonImage},
    {"SetElementText", l_SetElementText},
    {"MoveElement", l_MoveElement},
    {"ShowElement", l_ShowElement},
    {"EnableElement", l_EnableElement},
    {"RemoveElement", l_RemoveElement},
    {"GetTime", l_GetTime},
    {"GetScreenSize", l_GetScreenSize},
    {"Log", l_Log},
    {"CharText", l_CharText},
};

}  // namespace

// Gives a Lua state its own link to this engine and a global table of closures that share it. The
// stack is left as it was found.
void Engine::RegisterScriptFunctions(lua_State* L) {
  if (!L) return;
  auto* link = static_cast<ScriptLink*>(lua_newuserdata(L, sizeof(ScriptLink)));
  // Both fields are set before the metatable is attached: new userdata is not cleared, and LinkGc
  // would otherwise read a stray pointer.
  link->engine = this;
  // The coroutines of one Lua state share its registry, so this address identifies the state
  // whichever of them `L` is.
  link->registry = lua_topointer(L, LUA_REGISTRYINDEX);
  // The metatable is on the stack whether it was just made or existed from an earlier
  // registration; only a new one needs its `__gc`.
  if (luaL_newmetatable(L, kLinkMeta)) {
    lua_pushcfunction(L, LinkGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  AddLink(link);

  lua_newtable(L);
  for (const luaL_Reg& reg : kFunctions) {
    // With the link below the new table, -2 is the link. The closure takes up the pushed copy, and
    // -2 in the setfield is then the table.
    lua_pushvalue(L, -2);  // the link as upvalue
    lua_pushcclosure(L, reg.func, 1);
    lua_setfield(L, -2, reg.name);
  }
  lua_setglobal(L, "Spritekern");
  lua_pop(L, 1);  // the link; the closures keep it alive
}

}  // namespace spritekern
