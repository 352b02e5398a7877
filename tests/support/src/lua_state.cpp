/*
 * Owns a Lua state without the standard libraries, runs source text in it and reads globals back;
 * each call leaves the stack as it found it.
 */
#include "support/lua_state.h"

extern "C" {
#include <lauxlib.h>
}

namespace testsupport {

LuaState::LuaState() : L_(luaL_newstate()) {}
LuaState::~LuaState() { lua_close(L_); }

std::string LuaState::Run(std::string_view source) {
  std::string error;
  // A failed load skips the call; either failure leaves one error value to pop.
  if (luaL_loadbuffer(L_, source.data(), source.size(), "test") != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
    error = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "error";
    lua_pop(L_, 1);
  }
  return error;
}

std::string LuaState::GlobalText(const char* name) {
  lua_getglobal(L_, name);
  std::string text = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "";
  lua_pop(L_, 1);
  return text;
}

double LuaState::GlobalNumber(const char* name) {
  lua_getglobal(L_, name);
  double v = lua_tonumber(L_, -1);
  lua_pop(L_, 1);
  return v;
}

}  // namespace testsupport
