// The script tables of sound, particles and geometry. The hall window's
// RegisterAPI calls them, in this order, on every state it creates.
#pragma once

struct lua_State;

// SHMusic: plays through SoundManager::Current() (none: every call does nothing).
void RegisterSHMusic(lua_State* L);
// SHParticle: works on ParticleManager::Current() (none: every call does nothing).
void RegisterSHParticle(lua_State* L);
// GXGeometry: Intersect, LineInterPoint.
void RegisterGXGeometry(lua_State* L);
