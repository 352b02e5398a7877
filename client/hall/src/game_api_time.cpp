// GXGame: date arithmetic on date-time tables.
#include "hall/game_api_time.h"

#include "game_api_support.h"
#include "hall/game_api.h"

namespace {

// The eight values of a date-time table (raw reads: no metamethod runs).
std::optional<gxtime::DateTime> DateTimeArg(const ScriptArgs& args, int n) {
  if (!args.IsTable(n)) return std::nullopt;
  lua_State* L = args.State();
  gxtime::DateTime value;
  for (int i = 0; i < 8; ++i) {
    lua_rawgeti(L, args.Index(n), i + 1);
    value.fields[std::size_t(i)] = std::uint16_t(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  return value;
}

template <std::size_t N>
int PushIntegers(lua_State* L, const std::array<std::int64_t, N>& values) {
  for (std::int64_t v : values) lua_pushinteger(L, lua_Integer(v));
  return int(N);
}

// The fields of `time`'s local breakdown at `which`; zeros outside the representable range.
template <std::size_t N>
int PushBreakDown(lua_State* L, std::int64_t time, const std::array<int, N>& which) {
  std::optional<gxtime::DateTime> value = gxtime::BreakDown(time);
  std::array<std::int64_t, N> out{};
  for (std::size_t i = 0; i < N && value; ++i) out[i] = value->fields[std::size_t(which[i])];
  return PushIntegers(L, out);
}

}  // namespace

int GXGame_GetTimeValue(lua_State* L) {
  ScriptArgs args(L, 2);  // (A, B)
  return PushIntegers(L, gxtime::TimeValue(gxtime::ToTime(DateTimeArg(args, 1)), gxtime::ToTime(DateTimeArg(args, 2))));
}

int GXGame_GetNewSystemTime(lua_State* L) {
  ScriptArgs args(L, 1);
  return PushBreakDown(L, gxtime::ToTime(DateTimeArg(args, 1)) + 1, std::array<int, 8>{0, 1, 2, 3, 4, 5, 6, 7});
}

int GXGame_AddSysTimeDay(lua_State* L) {
  ScriptArgs args(L, 2);  // (date-time, days)
  const lua_Integer days = args.Integer(2);
  const std::int64_t span = gxtime::kLatestTime / 86400 + 1;  // beyond it no result is representable
  const std::int64_t time = days > span || days < -span ? -1 : gxtime::ToTime(DateTimeArg(args, 1)) + days * 86400;
  return PushBreakDown(L, time, std::array<int, 3>{0, 1, 3});
}
