// GXGeometry: the script side of geometry.h.
#include <array>

#include "media/geometry.h"
#include "media/script_tables.h"
#include "script/script_args.h"
#include "script_table.h"

namespace {

// x1, y1, x2, y2, x3, y3, x4, y4 from the top eight places of the stack.
std::array<geometry::Point, 4> ReadPoints(lua_State* L) {
  ScriptArgs args(L, 8);
  std::array<geometry::Point, 4> p;
  for (int i = 0; i < 4; ++i) {
    p[i].x = geometry::TruncateToInt32(args.Number(2 * i + 1));
    p[i].y = geometry::TruncateToInt32(args.Number(2 * i + 2));
  }
  return p;
}

int l_Intersect(lua_State* L) {
  auto p = ReadPoints(L);
  lua_pushboolean(L, geometry::Intersect(p[0], p[1], p[2], p[3]));
  return 1;
}

int l_LineInterPoint(lua_State* L) {
  auto p = ReadPoints(L);
  geometry::Point c = geometry::LineInterPoint(p[0], p[1], p[2], p[3]);
  lua_pushinteger(L, c.x);
  lua_pushinteger(L, c.y);
  return 2;
}

const luaL_Reg kGeometryFunctions[] = {
    {"Intersect", l_Intersect},
    {"LineInterPoint", l_LineInterPoint},
    {nullptr, nullptr},
};

}  // namespace

void RegisterGXGeometry(lua_State* L) { media_detail::RegisterTable(L, "GXGeometry", kGeometryFunctions); }
