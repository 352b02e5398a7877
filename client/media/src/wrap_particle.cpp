// SHParticle: the script side of particles.h. Ids of 0 or less, unknown ids
// and values of the wrong type do nothing.
#include "common/text.h"
#include "media/geometry.h"
#include "media/particles.h"
#include "media/script_tables.h"
#include "script/script_args.h"
#include "script_table.h"
#include "spritekern/script_file.h"

namespace {

// The system whose id is argument `n`, or null.
ParticleSystem* SystemAt(const ScriptArgs& args, int n) {
  ParticleManager* manager = ParticleManager::Current();
  lua_Integer id = args.Integer(n);
  // The range is tested on the wide lua_Integer, before the cast: 4294967297 narrowed to 32 bits
  // would be 1 and would find system 1. Callers get the same null for no manager, a refused id and
  // an id that Find does not know, so one test of the pointer covers all three.
  if (!manager || id <= 0 || id > INT32_MAX) return nullptr;
  return manager->Find(static_cast<int>(id));
}

// An "integer" argument turned into a float.
float IntegerAsFloat(const ScriptArgs& args, int n) { return static_cast<float>(args.Int(n)); }

// Pushes one integer in every case: what the manager's AddPS gives, or -1 when the description,
// the texture or the manager is missing. A script may pass that -1 on to the other functions,
// since SystemAt refuses it.
int l_AddPS(lua_State* L) {
  ScriptArgs args(L, 5);  // (description, texture, rectangle, anchor x, anchor y)
  CGXRect rect;
  CGXScriptFile::GetRect(args.TextView(3), rect);
  std::optional<std::string> description = args.OptionalText(1);
  std::optional<std::string> texture = args.OptionalText(2);
  ParticleManager* manager = ParticleManager::Current();
  int id = -1;
  if (description && texture && manager) {
    id = manager->AddPS(ToWide(*description), ToWide(*texture), rect, static_cast<float>(args.Number(4)),
                        static_cast<float>(args.Number(5)));
  }
  lua_pushinteger(L, id);
  return 1;
}

int l_FireAt(lua_State* L) {
  ScriptArgs args(L, 3);
  ParticleSystem* ps = SystemAt(args, 1);
  // Both coordinates must be numbers, or nothing is fired. They pass through Int on the way to
  // float, unlike the values of l_SetFloat, which are read with Number.
  if (ps && args.IsNumber(2) && args.IsNumber(3)) ps->FireAt(IntegerAsFloat(args, 2), IntegerAsFloat(args, 3));
  return 0;
}

int l_Fire(lua_State* L) {
  if (ParticleSystem* ps = SystemAt(ScriptArgs(L, 1), 1)) ps->Fire();
  return 0;
}

int l_Move(lua_State* L) {
  ScriptArgs args(L, 3);
  ParticleSystem* ps = SystemAt(args, 1);
  if (ps && args.IsNumber(2) && args.IsNumber(3)) ps->Move(IntegerAsFloat(args, 2), IntegerAsFloat(args, 3));
  return 0;
}

int l_MoveTo(lua_State* L) {
  ScriptArgs args(L, 4);
  ParticleSystem* ps = SystemAt(args, 1);
  if (ps && args.IsNumber(2) && args.IsNumber(3)) {
    // Only the id and the two coordinates decide whether the move happens; the fourth argument is
    // handed on as a flag without a type test.
    ps->MoveTo(IntegerAsFloat(args, 2), IntegerAsFloat(args, 3), args.Bool(4));
  }
  return 0;
}

int l_Stop(lua_State* L) {
  if (ParticleSystem* ps = SystemAt(ScriptArgs(L, 1), 1)) ps->Stop();
  return 0;
}

int l_SetAmount(lua_State* L) {
  ScriptArgs args(L, 2);
  ParticleSystem* ps = SystemAt(args, 1);
  // Writes straight into the system's info and calls no method of the system, so the amount counts
  // from whenever info is next read. No range is applied here.
  if (ps && args.IsNumber(2)) ps->info.emission = args.Int(2);
  return 0;
}

// SetStartColor, SetEndColor: the text is read even when the id is unknown.
template <CGXColor ParticleDescription::*Field>
int l_SetColor(lua_State* L) {
  ScriptArgs args(L, 2);
  // The text is read into a local first, so text that cannot be read leaves the system's colour as
  // it was.
  CGXColor color;
  bool read = CGXScriptFile::GetColor(args.TextView(2), color);
  ParticleSystem* ps = SystemAt(args, 1);
  if (ps && read) ps->info.*Field = color;
  return 0;
}

// The setters of one float of the description.
template <float ParticleDescription::*Field>
int l_SetFloat(lua_State* L) {
  // Field is fixed at compile time, so each instance is a plain function that fits a luaL_Reg
  // entry. SetSpread with (7, 0.5) runs l_SetFloat<&D::spread> and stores 0.5 in info.spread of
  // system 7.
  ScriptArgs args(L, 2);
  ParticleSystem* ps = SystemAt(args, 1);
  if (ps && args.IsNumber(2)) ps->info.*Field = static_cast<float>(args.Number(2));
  return 0;
}

int l_SetRelative(lua_State* L) {
  ScriptArgs args(L, 2);
  if (ParticleSystem* ps = SystemAt(args, 1)) ps->info.relative = args.Bool(2) ? 1 : 0;
  return 0;
}

// Pushes two integers even when no system is found, then taken from a default CGXVector, so a
// script cannot tell an unknown id by the number of results.
int l_GetVecLocation(lua_State* L) {
  ParticleSystem* ps = SystemAt(ScriptArgs(L, 1), 1);
  CGXVector at = ps ? ps->location : CGXVector();
  lua_pushinteger(L, geometry::TruncateToInt32(at.x));
  lua_pushinteger(L, geometry::TruncateToInt32(at.y));
  return 2;
}

using D = ParticleDescription;
const luaL_Reg kParticleFunctions[] = {
    {"AddPS", l_AddPS},
    {"FireAt", l_FireAt},
    {"Fire", l_Fire},
    {"Move", l_Move},
    {"MoveTo", l_MoveTo},
    {"Stop", l_Stop},
    {"SetAmount", l_SetAmount},
    {"SetStartColor", l_SetColor<&D::colorStart>},
    {"SetEndColor", l_SetColor<&D::colorEnd>},
    {"SetColorVar", l_SetFloat<&D::colorVar>},
    {"SetAlphaVar", l_SetFloat<&D::alphaVar>},
    {"SetGravityMax", l_SetFloat<&D::gravityMax>},
    {"SetGravityMin", l_SetFloat<&D::gravityMin>},
    {"SetDirection", l_SetFloat<&D::direction>},
    {"SetSpread", l_SetFloat<&D::spread>},
    {"SetSizeStart", l_SetFloat<&D::sizeStart>},
    {"SetSizeEnd", l_SetFloat<&D::sizeEnd>},
    {"SetSizeVar", l_SetFloat<&D::sizeVar>},
    {"SetLifetime", l_SetFloat<&D::lifetime>},
    {"SetParticleLifeMin", l_SetFloat<&D::particleLifeMin>},
    {"SetParticleLifeMax", l_SetFloat<&D::particleLifeMax>},
    {"SetSpeedMin", l_SetFloat<&D::speedMin>},
    {"SetSpeedMax", l_SetFloat<&D::speedMax>},
    {"SetRadialAccelMin", l_SetFloat<&D::radialAccelMin>},
    {"SetRadialAccelMax", l_SetFloat<&D::radialAccelMax>},
    {"SetSpinStart", l_SetFloat<&D::spinStart>},
    {"SetSpinEnd", l_SetFloat<&D::spinEnd>},
    {"SetSpinVar", l_SetFloat<&D::spinVar>},
    {"SetTangentialAccelMin", l_SetFloat<&D::tangentialAccelMin>},
    {"SetTangentialAccelMax", l_SetFloat<&D::tangentialAccelMax>},
    {"SetRelative", l_SetRelative},
    {"GetVecLocation", l_GetVecLocation},
    {nullptr, nullptr},
};
// Adding or removing a function means changing this count as well: 32 names plus the null pair
// make 33.
static_assert(std::size(kParticleFunctions) == 33, "32 functions and the end mark");

}  // namespace

void RegisterSHParticle(lua_State* L) { media_detail::RegisterTable(L, "SHParticle", kParticleFunctions); }
