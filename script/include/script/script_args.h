// The one argument reader of every script table.
//
// Script functions read their arguments counting back from the last one on
// the stack: a function of three arguments reads positions -3, -2 and -1, so
// extra leading arguments (the table itself in a method call) are ignored and
// a call with too few arguments shifts the reading. A position below the
// bottom of the stack reads as absent: 0, the empty text, false or nil.
//
//   static int l_Send(lua_State* L) {
//     ScriptArgs args(L, 2);          // (kind, handle)
//     int kind = args.Int(1);
//     ...
//   }
#pragma once
extern "C" {
#include <lua.h>
#include <lauxlib.h>
}
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

class ScriptArgs {
 public:
  // `count` is the number of arguments the function takes.
  ScriptArgs(lua_State* L, int count) : L_(L), count_(count), top_(lua_gettop(L)) {}

  lua_State* State() const { return L_; }
  int Count() const { return count_; }
  // Values on the stack when the function was called.
  int Given() const { return top_; }

  // Absolute stack index of argument `n` (1-based), 0 when it lies below the stack.
  int Index(int n) const {
    int index = top_ - count_ + n;
    return index >= 1 && index <= top_ ? index : 0;
  }
  bool Present(int n) const { return Index(n) != 0; }
  int Type(int n) const { return Present(n) ? lua_type(L_, Index(n)) : LUA_TNONE; }
  bool IsNumber(int n) const { return Present(n) && lua_isnumber(L_, Index(n)); }
  // A text as Lua 5.1's lua_isstring sees it: a string or a number (which
  // TextView gives as its decimal text). Every binding decides it here.
  bool IsString(int n) const { return Present(n) && lua_isstring(L_, Index(n)); }
  bool IsTable(int n) const { return Type(n) == LUA_TTABLE; }

  // Lua's integer conversion: a non-number reads as 0.
  // Lua's own conversion truncates toward zero; it is done here so that NaN
  // and numbers beyond the integer range (undefined in C++) read as 0 and as
  // the nearest end of the range instead.
  lua_Integer Integer(int n) const {
    if (!Present(n) || !lua_isnumber(L_, Index(n))) return 0;
    double d = lua_tonumber(L_, Index(n));
    if (!(d == d)) return 0;
    constexpr double kLimit = 9223372036854775807.0;  // 2^63
    if (d >= kLimit) return std::numeric_limits<lua_Integer>::max();
    if (d <= -kLimit) return std::numeric_limits<lua_Integer>::min();
    return static_cast<lua_Integer>(d);
  }
  int Int(int n) const { return static_cast<int>(Integer(n)); }
  double Number(int n) const { return Present(n) ? lua_tonumber(L_, Index(n)) : 0.0; }
  // Lua's truth: nil and false are false.
  bool Bool(int n) const { return Present(n) && lua_toboolean(L_, Index(n)); }
  // Narrow (ANSI) bytes of a string or number; anything else is the empty text.
  std::string Text(int n) const {
    std::string_view v = TextView(n);
    return std::string(v);
  }
  std::string_view TextView(int n) const {
    if (!Present(n) || !lua_isstring(L_, Index(n))) return {};
    std::size_t len = 0;
    const char* s = lua_tolstring(L_, Index(n), &len);
    return s ? std::string_view(s, len) : std::string_view();
  }
  // Text only when the argument is present and a string or number.
  std::optional<std::string> OptionalText(int n) const {
    if (!Present(n) || !lua_isstring(L_, Index(n))) return std::nullopt;
    return Text(n);
  }

 private:
  lua_State* L_;
  int count_;
  int top_;
};
