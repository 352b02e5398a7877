// A bare Lua state for tests (no standard library, as in the client).
#pragma once
extern "C" {
#include <lua.h>
}
#include <string>
#include <string_view>

namespace testsupport {

class LuaState {
 public:
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;
  lua_State* get() const { return L_; }
  operator lua_State*() const { return L_; }
  // Runs source text and returns the error text ("" on success).
  std::string Run(std::string_view source);
  // Global as text / number ("" / 0 when absent).
  std::string GlobalText(const char* name);
  double GlobalNumber(const char* name);

 private:
  lua_State* L_;
};

}  // namespace testsupport
