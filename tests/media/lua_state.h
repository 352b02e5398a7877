// A Lua state for the script tests: the base library (assert, select,
// pcall) and the media tables.
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <string>

#include "media/script_tables.h"

namespace mediatest {

class LuaState {
 public:
  LuaState() : L_(luaL_newstate()) {
    lua_pushcfunction(L_, luaopen_base);
    lua_call(L_, 0, 0);
    RegisterSHMusic(L_);
    RegisterSHParticle(L_);
    RegisterGXGeometry(L_);
  }
  ~LuaState() { lua_close(L_); }
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* get() const { return L_; }

  // Runs a chunk; the empty text on success, else the error message.
  std::string Run(const std::string& chunk) {
    if (luaL_loadbuffer(L_, chunk.data(), chunk.size(), "test") != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
      std::string error = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "error";
      lua_pop(L_, 1);
      return error;
    }
    return {};
  }
  // A global as a number (after a chunk set it).
  double Number(const char* name) {
    lua_getglobal(L_, name);
    double v = lua_tonumber(L_, -1);
    lua_pop(L_, 1);
    return v;
  }

 private:
  lua_State* L_;
};

}  // namespace mediatest
